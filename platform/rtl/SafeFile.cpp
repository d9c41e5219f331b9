#include "platform/rtl/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

struct TemporaryFile {
    std::string path;
    bool keep = false;
    ~TemporaryFile() {
        if (!keep && !path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

// An empty file beside the target, with the target's permissions (or the usual ones for a new
// file); answers its descriptor.
int CreateTemporary(const std::string& target, TemporaryFile& temporary) {
    std::string pattern = ExtractFilePath(target) + "." + ExtractFileName(target) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    }
    temporary.path = pattern;
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode();
    ::fchmod(fd, mode);
    return fd;
}

void MoveIntoPlace(TemporaryFile& temporary, const std::string& target) {
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        throw EInOutError("Cannot write \"" + target + "\": " + SysErrorMessage(errno));
    }
    temporary.keep = true;
}

}  // namespace

bool WriteFileReplacing(const std::string& target, const std::function<bool(const std::string&)>& writer) {
    TemporaryFile temporary;
    ::close(CreateTemporary(target, temporary));
    if (!writer(temporary.path)) {
        return false;
    }
    MoveIntoPlace(temporary, target);
    return true;
}

bool WriteFileReplacingOpen(const std::string& target,
                            const std::function<bool(std::unique_ptr<TFileStream>)>& writer) {
    TemporaryFile temporary;
    const int fd = CreateTemporary(target, temporary);
    if (!writer(std::make_unique<TFileStream>(temporary.path, TFileStream::Descriptor{fd}))) {
        return false;
    }
    MoveIntoPlace(temporary, target);
    return true;
}

}  // namespace rtl
