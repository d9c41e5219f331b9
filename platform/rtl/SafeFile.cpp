#include "platform/rtl/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <ctime>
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
// As many links as the kernel follows in one path: a longer chain is a loop or as good as one.
constexpr int kMaxLinks = 40;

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

// The target as messages show it: the name the caller gave, and the file it stands for where that
// is another (the end of a link chain).
std::string Shown(const std::string& target, const std::string& file) {
    return file == target ? "\"" + target + "\"" : "\"" + target + "\" (a link to \"" + file + "\")";
}

// The file that target finally names: target itself, or where it is a symbolic link the end of its
// chain, which need not exist (a dangling link names the file to create). A link's relative text
// is read from the link's own directory, as the kernel reads it.
std::string FinalFile(const std::string& target) {
    std::string path = target;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        if (links == kMaxLinks) {
            throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(ELOOP));
        }
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) == text.size()) {
            // Gone or changed since lstat: the name is taken as it stands, as a plain write would.
            return path;
        }
        text.resize(static_cast<std::size_t>(n));
        path = text.starts_with('/') ? text : DirectoryOf(path) + text;
    }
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

// From the descriptor's offset on (its start: every caller has just opened it), so that it works
// on a FIFO or a device as on a file. shown is the target as messages name it.
void WriteAll(int fd, std::string_view bytes, const std::string& shown) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EWriteError("Cannot write " + shown + ": " +
                              (n < 0 ? SysErrorMessage(errno) : std::string("short write")));
        }
        done += static_cast<std::size_t>(n);
    }
}

void SyncIfAsked(int fd, const TReplaceOptions& options, const std::string& shown) {
    if (options.Sync && ::fdatasync(fd) != 0) {
        throw EWriteError("Cannot write " + shown + ": " + SysErrorMessage(errno));
    }
}

// While it lives, a write to a FIFO whose reader has gone fails with EPIPE instead of ending the
// process with SIGPIPE: a library write must not take its host down. The calling thread's signal
// mask comes back as it was, and a SIGPIPE that its writes raised is taken off again.
class PipeSignalHeld {
  public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~PipeSignalHeld() {
        if (!held_) {
            return;
        }
        if (!wasPending_) {
            const timespec none{};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
    bool held_ = false;
};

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

void WriteInPlace(const std::string& file, const std::string& shown, std::string_view bytes,
                  const TReplaceOptions& options) {
    NewFile out;
    out.fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) {
        throw EFCreateError("Cannot create file " + shown + ". " + SysErrorMessage(errno));
    }
    WriteAll(out.fd, bytes, shown);
    if (::ftruncate(out.fd, static_cast<off_t>(bytes.size())) != 0) {
        throw EWriteError("Cannot write " + shown + ": " + SysErrorMessage(errno));
    }
    SyncIfAsked(out.fd, options, shown);
}

// A target that is no file of its own (a FIFO, a character or block device) takes the bytes as
// they are written; putting a new file in its place would replace the node itself (a FIFO's reader
// would get nothing, and /dev/null would become a file for the whole system). Opening a FIFO waits
// for its reader, as any writer of one does.
void WriteThrough(const std::string& file, const std::string& shown, std::string_view bytes,
                  const TReplaceOptions& options) {
    NewFile out;
    do {
        out.fd = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (out.fd < 0 && errno == EINTR);
    if (out.fd < 0) {
        throw EFCreateError("Cannot create file " + shown + ". " + SysErrorMessage(errno));
    }
    const PipeSignalHeld held;
    WriteAll(out.fd, bytes, shown);
    // A FIFO or a character device has nothing to bring to a disk (EINVAL); a block device has.
    if (options.Sync && ::fdatasync(out.fd) != 0 && errno != EINVAL) {
        throw EWriteError("Cannot write " + shown + ": " + SysErrorMessage(errno));
    }
}

bool MayWriteInPlace(const std::string& file, bool exists, const TReplaceOptions& options, int error) {
    return options.InPlaceWhenDirectoryRefuses && exists && DirectoryRefused(error) &&
           ::access(file.c_str(), W_OK) == 0;
}

}  // namespace

bool IsReplacingTemporaryName(std::string_view name) {
    return OwnerOf(name) != 0;
}

void WriteFileReplacing(const std::string& target, std::string_view bytes, const TReplaceOptions& options) {
    // A link stays a link: the file at the end of its chain is the one replaced.
    const std::string file = FinalFile(target);
    const std::string shown = Shown(target, file);
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        throw EInOutError("Cannot write " + shown + ": " + SysErrorMessage(EISDIR));
    }
    if (exists && !S_ISREG(st.st_mode)) {
        WriteThrough(file, shown, bytes, options);
        return;
    }
    const std::string directory = DirectoryOf(file);
    RemoveLeftovers(directory);
    // The new file takes the old one's permissions; a new one the usual ones (the umask applies).
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;

    NewFile created;
    if (!Create(directory, mode, options.NamedTemporary, created)) {
        const int error = errno;
        if (MayWriteInPlace(file, exists, options, error)) {
            WriteInPlace(file, shown, bytes, options);
            return;
        }
        throw EFCreateError("Cannot create file " + shown + ". " + SysErrorMessage(error));
    }
    if (exists) {
        (void)::fchmod(created.fd, mode);
    }
    WriteAll(created.fd, bytes, shown);
    SyncIfAsked(created.fd, options, shown);
    if (!Publish(created, directory, file, exists)) {
        const int error = errno;
        if (MayWriteInPlace(file, exists, options, error)) {
            WriteInPlace(file, shown, bytes, options);
            return;
        }
        throw EInOutError("Cannot write " + shown + ": " + SysErrorMessage(error));
    }
}

}  // namespace rtl
