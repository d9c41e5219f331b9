// Server URLs as the front ends build them from fields and remember them: without their passwords,
// which are asked again when a remembered URL is opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/Urls.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/mariadb/MariaDbDriver.h"
#include "platform/rtl/Errors.h"
#include "support/TestDatabase.h"

namespace vuzazuz::host {
namespace {

TEST(ServerUrls, TheServerEnginesAreOfferedWithTheirUsualPorts) {
    std::vector<std::string> offered;
    for (const ServerEngine& e : ServerEngines()) {
        offered.push_back(e.name + " " + e.scheme + " " + std::to_string(e.port));
    }
    // The servers reached by a URL of those fields, and not the file engine.
    for (const char* server : {"PostgreSQL postgresql 5432", "MariaDB mysql 3306"}) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), server), offered.end()) << server;
    }
    for (const std::string& e : offered) {
        EXPECT_FALSE(e.starts_with("SQLite")) << e;
    }
}

TEST(ServerUrls, FieldsMakeAUrlWhosePartsMeanWhatWasTyped) {
    const struct {
        ServerFields fields;
        const char* url;
    } cases[] = {
        {{"mysql", "db.example", 3307, "explorer", "ann", "secret"},
         "mysql://ann:secret@db.example:3307/explorer"},
        {{"mysql", " db.example ", 0, "ex plorer", "a@b", "p@ss:w/d?#"},
         "mysql://a%40b:p%40ss%3Aw%2Fd%3F%23@db.example/ex%20plorer"},
        {{"postgresql", "::1", 5432, "explorer", "", ""}, "postgresql://[::1]:5432/explorer"},
        {{"postgresql", "h", 5432, "explorer", "ann", ""}, "postgresql://ann@h:5432/explorer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerUrl(c.fields), c.url);
    }
    // The MariaDB driver reads the parts back as they were typed.
    const ado::mariadb::TServerAddress back = ado::mariadb::ParseServerUrl(ServerUrl(cases[1].fields));
    EXPECT_EQ(back.User, "a@b");
    EXPECT_EQ(back.Password, "p@ss:w/d?#");
    EXPECT_EQ(back.Database, "ex plorer");
    EXPECT_THROW((void)ServerUrl({"mysql", " ", 0, "explorer", "", ""}), rtl::EArgumentError);
    EXPECT_THROW((void)ServerUrl({"mysql", "h", 0, "", "", ""}), rtl::EArgumentError);
}

TEST(ServerUrls, ARememberedUrlLosesItsPasswordAndTakesItBack) {
    const std::string url = "mysql://ann:p%40ss@db.example:3307/explorer";
    const std::string kept = UrlWithoutPassword(url);
    EXPECT_EQ(kept, "mysql://ann@db.example:3307/explorer");
    EXPECT_TRUE(AsksForPassword(kept));
    EXPECT_FALSE(AsksForPassword(url));
    EXPECT_EQ(UrlWithPassword(kept, "p@ss"), url);
    // Nothing to ask where there is no user, and nothing to take from what is no server's URL.
    EXPECT_FALSE(AsksForPassword("mysql://db.example/explorer"));
    for (const char* other : {"sqlite:/srv/a:b@c.db", "/srv/a:b@c.db", "host=h password=x dbname=d"}) {
        EXPECT_EQ(UrlWithoutPassword(other), other);
        EXPECT_FALSE(AsksForPassword(other));
    }
}

TEST(ServerUrls, TheFieldsOfTheTestServerOpenItsDatabase) {
    if (testing::ServerMissing(testing::Engine::MariaDB)) {
        GTEST_SKIP() << testing::NoServerMessage(testing::Engine::MariaDB);
    }
    testing::TestDatabase db(testing::Engine::MariaDB);
    const ado::mariadb::TServerAddress a = ado::mariadb::ParseServerUrl(db.Url());
    const std::string url = ServerUrl({"mysql", a.Host, a.Port, a.Database, a.User, a.Password});
    ado::TADOConnection connection(UrlWithPassword(UrlWithoutPassword(url), a.Password));
    EXPECT_EQ(connection.Execute("CREATE TABLE T (A INT)"), 0);
}

}  // namespace
}  // namespace vuzazuz::host
