#include "platform/rtl/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

}  // namespace

bool WriteFileReplacing(const std::string& target, const std::function<bool(const std::string&)>& writer) {
    std::string dir = ExtractFilePath(target);
    const std::string name = ExtractFileName(target);
    std::string pattern = dir + "." + name + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    }
    TemporaryFile temporary{pattern};
    // An existing target keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode();
    ::fchmod(fd, mode);
    ::close(fd);

    if (!writer(temporary.path)) {
        return false;
    }
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        throw EInOutError("Cannot write \"" + target + "\": " + SysErrorMessage(errno));
    }
    temporary.keep = true;
    return true;
}

}  // namespace rtl
