#include "platform/rtl/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

constexpr std::string_view kPrefix = ".vzz-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;
constexpr int kNameAttempts = 100;

// The process a named temporary belongs to, or 0 when the name is not one of ours.
pid_t OwnerOf(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return 0;
    }
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != kRandomLength) {
        return 0;
    }
    for (const char c : name.substr(dash + 1)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            return 0;
        }
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) {
        return 0;
    }
    return pid;
}

// The target's directory, with its trailing '/' ("./" for a bare name).
std::string DirectoryOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
}

// A fresh name for a named temporary in directory.
std::string TemporaryName(const std::string& directory) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = directory;
    name += kPrefix;
    name += std::to_string(::getpid());
    name += '-';
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        name += kChars[pick(random)];
    }
    name += kSuffix;
    return name;
}

// Named temporaries of processes that are gone (killed before they could remove them), once per
// directory and process. A temporary is taken only when its process does not run here and nobody
// holds its lock (its writer on another host of a shared directory would).
void RemoveLeftovers(const std::string& directory) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(directory).second) {
            return;
        }
    }
    // Closed on every path, as the directory search's iterator is.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), &::closedir);
    if (dir == nullptr) {
        return;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const pid_t owner = OwnerOf(entry->d_name);
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno == EPERM) {
            continue;
        }
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
}

// The new file while it is being written: closed, and removed when it has a name, on every path.
struct NewFile {
    int fd = -1;
    std::string name;  // empty while the file has none (or once it has taken the target's place)
    ~NewFile() {
        if (!name.empty()) {
            ::unlink(name.c_str());
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool UnnamedFilesUnsupported(int error) {
    // EISDIR: a kernel that does not know O_TMPFILE sees O_DIRECTORY on a directory.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool DirectoryRefused(int error) {
    return error == EACCES || error == EPERM;
}

// Opens the new file; false (errno set) when the directory takes none.
bool Create(const std::string& directory, mode_t mode, bool named, NewFile& file) {
    if (!named) {
        file.fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (file.fd < 0 && !UnnamedFilesUnsupported(errno)) {
            return false;
        }
    }
    for (int attempt = 0; file.fd < 0 && attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryName(directory);
        file.fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (file.fd >= 0) {
            file.name = std::move(name);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (file.fd < 0) {
        return false;
    }
    // Leftover removal passes over a file whose lock is held.
    (void)::flock(file.fd, LOCK_EX);
    return true;
}

void WriteAll(int fd, std::string_view bytes, const std::string& target) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EWriteError("Cannot write \"" + target +
                              "\": " + (n < 0 ? SysErrorMessage(errno) : std::string("short write")));
        }
        done += static_cast<std::size_t>(n);
    }
}

void SyncIfAsked(int fd, const TReplaceOptions& options, const std::string& target) {
    if (options.Sync && ::fdatasync(fd) != 0) {
        throw EWriteError("Cannot write \"" + target + "\": " + SysErrorMessage(errno));
    }
}

// Gives the unnamed file the name path; false (errno set) when that fails.
bool Link(int fd, const std::string& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    // Linking by the descriptor itself takes a privilege; its /proc name takes none.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Puts the written file in the target's place; false (errno set) when that fails.
bool Publish(NewFile& file, const std::string& directory, const std::string& target, bool targetExists) {
    if (file.name.empty()) {
        if (!targetExists) {
            if (Link(file.fd, target)) {
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        // A link cannot replace a file: the new one takes a temporary name, then the target's.
        for (int attempt = 0; file.name.empty() && attempt < kNameAttempts; ++attempt) {
            std::string name = TemporaryName(directory);
            if (Link(file.fd, name)) {
                file.name = std::move(name);
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (file.name.empty()) {
            return false;
        }
    }
    if (::rename(file.name.c_str(), target.c_str()) != 0) {
        return false;
    }
    file.name.clear();
    return true;
}

void WriteInPlace(const std::string& target, std::string_view bytes, const TReplaceOptions& options) {
    NewFile file;
    file.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (file.fd < 0) {
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(errno));
    }
    WriteAll(file.fd, bytes, target);
    if (::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0) {
        throw EWriteError("Cannot write \"" + target + "\": " + SysErrorMessage(errno));
    }
    SyncIfAsked(file.fd, options, target);
}

bool MayWriteInPlace(const std::string& target, bool targetExists, const TReplaceOptions& options,
                     int error) {
    return options.InPlaceWhenDirectoryRefuses && targetExists && DirectoryRefused(error) &&
           ::access(target.c_str(), W_OK) == 0;
}

}  // namespace

bool IsReplacingTemporaryName(std::string_view name) {
    return OwnerOf(name) != 0;
}

void WriteFileReplacing(const std::string& target, std::string_view bytes, const TReplaceOptions& options) {
    const std::string directory = DirectoryOf(target);
    RemoveLeftovers(directory);
    struct stat st {};
    const bool targetExists = ::stat(target.c_str(), &st) == 0;
    // The new file takes the old one's permissions; a new one the usual ones (the umask applies).
    const bool keepMode = targetExists && S_ISREG(st.st_mode);
    const mode_t mode = keepMode ? (st.st_mode & 07777) : 0666;

    NewFile file;
    if (!Create(directory, mode, options.NamedTemporary, file)) {
        const int error = errno;
        if (MayWriteInPlace(target, targetExists, options, error)) {
            WriteInPlace(target, bytes, options);
            return;
        }
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(error));
    }
    if (keepMode) {
        (void)::fchmod(file.fd, mode);
    }
    WriteAll(file.fd, bytes, target);
    SyncIfAsked(file.fd, options, target);
    if (!Publish(file, directory, target, targetExists)) {
        const int error = errno;
        if (MayWriteInPlace(target, targetExists, options, error)) {
            WriteInPlace(target, bytes, options);
            return;
        }
        throw EInOutError("Cannot write \"" + target + "\": " + SysErrorMessage(error));
    }
}

}  // namespace rtl
