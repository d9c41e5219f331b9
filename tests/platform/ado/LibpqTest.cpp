// The PostgreSQL client library is loaded when the first server database is opened.
#include <gtest/gtest.h>

#include <string>

#include "platform/ado/DataSet.h"
#include "platform/ado/postgres/Libpq.h"

namespace ado::postgres {
namespace {

TEST(Libpq, LoadsEveryFunctionTheDriverCalls) {
    const TLibpq& pq = Libpq();
#define VUZAZUZ_EXPECT_LOADED(name) EXPECT_NE(pq.name, nullptr) << #name;
    VUZAZUZ_LIBPQ_FUNCTIONS(VUZAZUZ_EXPECT_LOADED)
#undef VUZAZUZ_EXPECT_LOADED
    EXPECT_EQ(&Libpq(), &pq) << "loaded once";
}

TEST(Libpq, AMissingOrWrongLibraryIsNamedWithItsPackage) {
    const struct {
        const char* soname;
        const char* says;
    } cases[] = {
        {"libpq-not-installed.so.5", "PostgreSQL client library libpq-not-installed.so.5 cannot be loaded"},
        // A library without libpq's functions.
        {"libsqlite3.so.0", "PostgreSQL client library libsqlite3.so.0 has no PQclear"},
    };
    for (const auto& c : cases) {
        try {
            (void)LoadLibpq(c.soname);
            ADD_FAILURE() << c.soname << " was taken for libpq";
        } catch (const EDatabaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
    try {
        (void)LoadLibpq("libpq-not-installed.so.5");
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("the package libpq5 installs it"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace ado::postgres
