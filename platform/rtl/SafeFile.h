// Writing a file so that a failure never leaves half of it, and never loses the old one.
//
// WriteFileReplacing creates an empty temporary file beside the target (same directory, so the
// final rename stays on one file system), lets the caller write it by path, and moves it over the
// target only when the writer answers true. When the writer answers false or raises, the temporary
// file is removed and the target is as it was. Raises EFCreateError when the temporary file cannot
// be made and EInOutError when the rename fails; passes the writer's errors on. Any thread, but
// two writers of one target race as renames do.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace rtl {

// Answers what the writer answered.
bool WriteFileReplacing(const std::string& target,
                        const std::function<bool(const std::string& temporary)>& writer);

class TFileStream;

// The same, handing the writer the temporary file already open for reading and writing, so that it
// need not open it again; the writer owns the stream and must let it go before it returns.
bool WriteFileReplacingOpen(const std::string& target,
                            const std::function<bool(std::unique_ptr<TFileStream> temporary)>& writer);

}  // namespace rtl
