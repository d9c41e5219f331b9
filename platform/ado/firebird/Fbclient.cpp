#include "platform/ado/firebird/Fbclient.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ado/DataSet.h"

namespace ado::firebird {

namespace {

constexpr const char* kSoname = "libfbclient.so.2";
// The configuration the system's packages install, which ours takes in before its own line.
constexpr const char* kSystemConfigs[] = {"/etc/firebird/3.0/firebird.conf", "/opt/firebird/firebird.conf"};

// A directory that only this user may write: made here, or one made before that still is so.
bool IsOwnPrivateDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0077) == 0;
}

std::string ConfigurationRoot() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string base = runtime != nullptr && *runtime == '/' ? runtime : "/tmp";
    const std::string root = base + "/vuzazuz-firebird-" + std::to_string(::geteuid());
    if (IsOwnPrivateDirectory(root)) {
        return root;
    }
    std::string unique = base + "/vuzazuz-firebird-XXXXXX";
    return ::mkdtemp(unique.data()) != nullptr ? unique : std::string();
}

// The embedded engine shares a local file between programs only in the SuperClassic (or Classic)
// server mode, and the packages' configuration says Super, under which the first program to open a
// file keeps every other out. The mode is read once per process, from firebird.conf in the root
// directory that FIREBIRD names: where the user set none, this process gets a root of its own whose
// firebird.conf takes in the system's and changes the mode alone. Lock files stay where the client
// library keeps them (FIREBIRD_LOCK, else /tmp/firebird), which every program that shares a file
// must have in common. A FIREBIRD of the user's is left as it is.
void PrepareEmbeddedEngine() {
    if (std::getenv("FIREBIRD") != nullptr) {
        return;
    }
    const std::string root = ConfigurationRoot();
    if (root.empty()) {
        return;  // the engine then runs as the system's configuration says
    }
    const std::string file = root + "/firebird.conf";
    const std::string written = file + ".new" + std::to_string(::getpid());
    {
        std::ofstream out(written, std::ios::trunc);
        out << "# Made by vuzazuz for its Firebird connections: the system's settings, and programs\n"
               "# sharing a database file through the embedded engine.\n";
        for (const char* system : kSystemConfigs) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(system, ec)) {
                out << "include " << system << "\n";
                break;
            }
        }
        out << "ServerMode = SuperClassic\n";
        if (!out) {
            std::remove(written.c_str());
            return;
        }
    }
    if (std::rename(written.c_str(), file.c_str()) != 0) {
        std::remove(written.c_str());
        return;
    }
    ::setenv("FIREBIRD", root.c_str(), 1);
}

}  // namespace

TFbclient LoadFbclient(const std::string& soname) {
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        throw EDatabaseError(
            "Firebird client library " + soname + " cannot be loaded (" +
            (why != nullptr ? why : "unknown reason") +
            "); the package libfbclient2 installs it (and firebird3.0-server-core the engine "
            "that opens firebird:PATH files)");
    }
    TFbclient fb;
#define VUZAZUZ_FBCLIENT_RESOLVE(name)                                                           \
    fb.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                      \
    if (fb.name == nullptr) {                                                                    \
        ::dlclose(library);                                                                      \
        throw EDatabaseError("Firebird client library " + soname +                               \
                             " has no " #name " (the client of Firebird 3 or later is needed)"); \
    }
    VUZAZUZ_FBCLIENT_FUNCTIONS(VUZAZUZ_FBCLIENT_RESOLVE)
#undef VUZAZUZ_FBCLIENT_RESOLVE
    return fb;
}

const TFbclient& Fbclient() {
    // Loaded once; a failed load raises and is tried again by the next open.
    static const TFbclient fb = [] {
        PrepareEmbeddedEngine();
        return LoadFbclient(kSoname);
    }();
    return fb;
}

}  // namespace ado::firebird
