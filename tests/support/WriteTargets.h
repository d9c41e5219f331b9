// The kinds of target a file write may be aimed at, made in a test's directory, and what a write
// into each must leave behind: the bytes in the file that the target finally names (or that a
// FIFO's reader got), and every link and node as it was made. For the tests of each writer: the
// commands that write files and the editors' saves.
//
// A WriteTarget owns what it made only as far as the test directory goes (the directory removes
// it); it holds the reading end of its FIFO, opened without waiting, so that a writer of fewer
// bytes than the pipe holds (64 KiB) never waits for the test. Main thread of a test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"

namespace vuzazuz::testing {

enum class TargetKind { RegularFile, LinkToFile, LinkChain, DanglingLink, Fifo, DeviceNode };

inline const std::vector<TargetKind>& AllTargetKinds() {
    static const std::vector<TargetKind> kinds{TargetKind::RegularFile, TargetKind::LinkToFile,
                                               TargetKind::LinkChain,   TargetKind::DanglingLink,
                                               TargetKind::Fifo,        TargetKind::DeviceNode};
    return kinds;
}

inline const char* TargetKindName(TargetKind kind) {
    switch (kind) {
        case TargetKind::RegularFile:
            return "a regular file";
        case TargetKind::LinkToFile:
            return "a link to a file";
        case TargetKind::LinkChain:
            return "a chain of links";
        case TargetKind::DanglingLink:
            return "a link to nothing";
        case TargetKind::Fifo:
            return "a FIFO";
        case TargetKind::DeviceNode:
            return "a device node";
    }
    return "?";
}

class WriteTarget {
  public:
    // Makes a target of that kind named name in the directory dir (which exists); where it ends at
    // a file, that file holds old (for a dangling link, no file is there).
    WriteTarget(TargetKind kind, const std::string& dir, const std::string& name, std::string old = "old")
        : kind_(kind), path_(dir + "/" + name), final_(path_), old_(std::move(old)) {
        namespace fs = std::filesystem;
        const std::string behind = dir + "/behind-" + name;
        switch (kind) {
            case TargetKind::RegularFile:
                MakeFile(path_);
                break;
            case TargetKind::LinkToFile:
                // An absolute link into a directory of its own.
                fs::create_directories(behind);
                final_ = behind + "/real";
                MakeFile(final_);
                Link(path_, final_);
                break;
            case TargetKind::LinkChain:
                // Relative, absolute, then relative to the second link's directory.
                fs::create_directories(behind + "/one");
                fs::create_directories(behind + "/two");
                final_ = behind + "/two/real";
                MakeFile(final_);
                Link(path_, "behind-" + name + "/one/hop");
                Link(behind + "/one/hop", behind + "/one/hop2");
                Link(behind + "/one/hop2", "../two/real");
                break;
            case TargetKind::DanglingLink:
                fs::create_directories(behind);
                final_ = behind + "/missing";
                Link(path_, "behind-" + name + "/missing");
                break;
            case TargetKind::Fifo:
                if (::mkfifo(path_.c_str(), 0644) != 0) {
                    skip_ = "mkfifo: " + std::string(std::strerror(errno));
                    break;
                }
                reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                break;
            case TargetKind::DeviceNode:
                // The null device's numbers: what is written goes nowhere, whoever runs the test.
                if (::geteuid() != 0) {
                    skip_ = "device nodes can be made by root only";
                } else if (::mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                    skip_ = "mknod: " + std::string(std::strerror(errno));
                }
                break;
        }
    }
    ~WriteTarget() {
        if (reader_ >= 0) {
            ::close(reader_);
        }
    }
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    // Why this kind cannot be made here, or empty.
    [[nodiscard]] const std::string& SkipReason() const { return skip_; }
    // The name to give the writer.
    [[nodiscard]] const std::string& Path() const { return path_; }
    // The file the target finally names (the target itself where it is no link).
    [[nodiscard]] const std::string& FinalFile() const { return final_; }

    // What the write left: the final file's bytes, or what the FIFO's reader got since the last
    // call; nothing for a device node, which keeps nothing.
    [[nodiscard]] std::optional<std::string> Written() {
        if (kind_ == TargetKind::DeviceNode) {
            return std::nullopt;
        }
        if (kind_ != TargetKind::Fifo) {
            return ReadBytes(final_);
        }
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(reader_, buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Empty when every link and node is as made and the final file is a regular file; otherwise
    // what changed.
    [[nodiscard]] std::string Changed() const {
        struct stat st {};
        switch (kind_) {
            case TargetKind::RegularFile:
                return IsFile(path_, true);
            case TargetKind::LinkToFile:
            case TargetKind::LinkChain:
                for (const auto& [link, text] : links_) {
                    std::error_code ec;
                    const auto now = std::filesystem::read_symlink(link, ec);
                    if (ec || now.string() != text) {
                        return link + " is no longer the link to " + text;
                    }
                }
                return IsFile(final_, true);
            case TargetKind::DanglingLink:
                if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path_))) {
                    return path_ + " is no longer a link";
                }
                return IsFile(final_, false);
            case TargetKind::Fifo:
                if (::lstat(path_.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
                    return path_ + " is no longer a FIFO";
                }
                return {};
            case TargetKind::DeviceNode:
                if (::lstat(path_.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, 3)) {
                    return path_ + " is no longer the device node";
                }
                return {};
        }
        return {};
    }

  private:
    static constexpr std::filesystem::perms kMode = std::filesystem::perms(0640);

    void MakeFile(const std::string& path) const {
        WriteBytes(path, old_);
        std::filesystem::permissions(path, kMode);
    }
    void Link(const std::string& link, const std::string& text) {
        std::filesystem::create_symlink(text, link);
        links_.emplace_back(link, text);
    }
    // Empty when path is a regular file (with the mode it was made with, where it was made).
    [[nodiscard]] static std::string IsFile(const std::string& path, bool made) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return path + " is no regular file";
        }
        if (made && std::filesystem::perms(st.st_mode & 07777) != kMode) {
            return path + " lost its permissions";
        }
        return {};
    }

    TargetKind kind_;
    std::string path_;
    std::string final_;
    std::string old_;
    std::vector<std::pair<std::string, std::string>> links_;  // each link and its text
    std::string skip_;
    int reader_ = -1;
};

}  // namespace vuzazuz::testing
