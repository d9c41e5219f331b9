/*
 * Opens the client library at run time and fills a table with one function pointer per name in the
 * header's list. Libpq() shares one table across the process, while LoadLibpq builds a new one per
 * call.
 */
#include "platform/ado/postgres/Libpq.h"

#include <dlfcn.h>

#include "platform/ado/ADOConnection.h"

namespace ado::postgres {

namespace {

constexpr const char* kSoname = "libpq.so.5";

}  // namespace

TLibpq LoadLibpq(const std::string& soname) {
    // RTLD_NOW makes unresolved symbols fail here, not in a later call.
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror clears it, so the pointer is kept for both uses.
        const char* why = ::dlerror();
        throw EDatabaseError("PostgreSQL client library " + soname + " cannot be loaded (" +
                             (why != nullptr ? why : "unknown reason") + "); the package libpq5 installs it");
    }
    TLibpq pq;
// decltype takes the signature from libpq-fe.h without evaluating the name, so nothing links
// against libpq.
#define VUZAZUZ_LIBPQ_RESOLVE(name)                                                            \
    pq.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                    \
    if (pq.name == nullptr) {                                                                  \
        ::dlclose(library);                                                                    \
        throw EDatabaseError("PostgreSQL client library " + soname +                           \
                             " has no " #name " (libpq of PostgreSQL 14 or later is needed)"); \
    }
    // Success drops the handle without dlclose, which would leave these pointers dangling.
    VUZAZUZ_LIBPQ_FUNCTIONS(VUZAZUZ_LIBPQ_RESOLVE)
#undef VUZAZUZ_LIBPQ_RESOLVE
    return pq;
}

const TLibpq& Libpq() {
    // Loaded once; a failed load raises and is tried again by the next open.
    static const TLibpq pq = LoadLibpq(kSoname);
    return pq;
}

}  // namespace ado::postgres
