// Writing a whole file so that no ending leaves half of it, loses the old one, or leaves a
// temporary file behind.
//
// WriteFileReplacing writes the bytes into a new file of the target's directory (so that it stays
// on the target's file system), then puts it in the target's place in one step. The new file is
// one without a name (O_TMPFILE) until it is linked in; where the file system has none, it is a
// named temporary of a short name (".vzz-PID-XXXXXX.tmp", so that a target name of up to 255 bytes
// still works), held under an exclusive lock while it is written. A process that dies at any point
// (killed with SIGKILL included) leaves no unnamed file, and at most such a named one; the first
// write of a process into a directory removes the named ones there whose process is gone and
// whose lock is free.
//
// What is replaced is the file the target names, not the name itself: a symbolic link stays, and
// the file at the end of its chain (relative links read from their own directory, at most 40 of
// them) is replaced in its own directory, or created there when the chain ends at nothing. A
// target that exists and is no regular file (a FIFO, a character or block device) is written into
// as it is, without a new file and without the all-or-nothing step, as a shell's redirection
// writes it; a FIFO's write waits for its reader, and one whose reader goes raises EWriteError
// (never SIGPIPE). A directory is refused.
//
// Errors name the target (and the file its link names), never the temporary: EFCreateError when
// the new file cannot be made (or the target's link chain is too long), EWriteError when writing
// it fails, EInOutError when it cannot take the target's place or the target is a directory. The
// target is then as it was. Any thread; two writers of one target race as renames do.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

struct TReplaceOptions {
    // Where the directory takes no new file but the target may be written (a directory its user
    // may not write into, or another user's file in a sticky one), the target is overwritten in
    // place instead. That write is no longer all-or-nothing, as writing a file in place never is.
    bool InPlaceWhenDirectoryRefuses = false;
    // The bytes reach the disk before the file takes the target's place.
    bool Sync = false;
    // Uses a named temporary as on a file system without O_TMPFILE.
    bool NamedTemporary = false;
};

void WriteFileReplacing(const std::string& target, std::string_view bytes,
                        const TReplaceOptions& options = {});

// Whether name (without a directory) is one that WriteFileReplacing gives its named temporaries.
[[nodiscard]] bool IsReplacingTemporaryName(std::string_view name);

}  // namespace rtl
