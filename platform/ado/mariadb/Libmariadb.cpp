#include "platform/ado/mariadb/Libmariadb.h"

#include <dlfcn.h>

#include "platform/ado/DataSet.h"

namespace ado::mariadb {

namespace {

constexpr const char* kSoname = "libmariadb.so.3";

}  // namespace

TLibmariadb LoadLibmariadb(const std::string& soname) {
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        throw EDatabaseError("MariaDB client library " + soname + " cannot be loaded (" +
                             (why != nullptr ? why : "unknown reason") +
                             "); the package libmariadb3 installs it");
    }
    TLibmariadb my;
#define VUZAZUZ_LIBMARIADB_RESOLVE(name)                                    \
    my.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (my.name == nullptr) {                                               \
        ::dlclose(library);                                                 \
        throw EDatabaseError("MariaDB client library " + soname +           \
                             " has no " #name " (libmariadb 3 is needed)"); \
    }
    VUZAZUZ_LIBMARIADB_FUNCTIONS(VUZAZUZ_LIBMARIADB_RESOLVE)
#undef VUZAZUZ_LIBMARIADB_RESOLVE
    return my;
}

const TLibmariadb& Libmariadb() {
    // Loaded once; a failed load raises and is tried again by the next open. The library's own
    // set-up runs here, once, rather than inside the first mysql_init, which two threads could
    // enter at once.
    static const TLibmariadb my = [] {
        TLibmariadb loaded = LoadLibmariadb(kSoname);
        if (loaded.mysql_server_init(0, nullptr, nullptr) != 0) {
            throw EDatabaseError("MariaDB client library " + std::string(kSoname) + " failed to initialise");
        }
        return loaded;
    }();
    return my;
}

}  // namespace ado::mariadb
