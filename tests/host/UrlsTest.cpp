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
    for (const char* server :
         {"PostgreSQL postgresql 5432", "MariaDB mysql 3306", "Firebird firebird 3050"}) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), server), offered.end()) << server;
    }
    for (const std::string& e : offered) {
        EXPECT_FALSE(e.starts_with("SQLite")) << e;
    }
    // An engine reached through a data source, with no port of its own.
    const std::vector<ServerEngine> engines = ServerEngines();
    const auto odbc =
        std::find_if(engines.begin(), engines.end(), [](const ServerEngine& e) { return e.dataSource; });
    ASSERT_NE(odbc, engines.end());
    EXPECT_EQ(odbc->name + " " + odbc->scheme + " " + std::to_string(odbc->port), "ODBC odbc 0");
}

// A data source's fields: its pairs as typed, the user and password as pairs of their own, in braces
// where a ';' or a brace would end them early.
TEST(ServerUrls, DataSourceFieldsMakeAUrlOfPairs) {
    const ServerFields braced{"odbc", "", 0, "", "ann", "p;w}d", " DSN=rb; "};
    EXPECT_EQ(ServerUrl(braced), "odbc:DSN=rb;UID=ann;PWD={p;w}}d}");
    const ServerFields plain{"odbc", "", 0, "", "", "", "Driver=/usr/lib/x.so;Server=h;Database=explorer"};
    EXPECT_EQ(ServerUrl(plain), "odbc:Driver=/usr/lib/x.so;Server=h;Database=explorer");
    EXPECT_THROW((void)ServerUrl({"odbc", "h", 0, "explorer", "ann", "pw", " "}), rtl::EArgumentError);
}

TEST(ServerUrls, ARememberedDataSourceLosesItsPasswordAndTakesItBack) {
    const std::string url = "odbc:DSN=rb;UID=ann;PWD={p;w}}d};Server=x";
    const std::string kept = UrlWithoutPassword(url);
    EXPECT_EQ(kept, "odbc:DSN=rb;UID=ann;PWD=;Server=x");
    EXPECT_EQ(ShownUrl(kept), kept) << "nothing left to hide";
    EXPECT_TRUE(AsksForPassword(kept));
    EXPECT_FALSE(AsksForPassword(url));
    EXPECT_EQ(UrlWithPassword(kept, "p;w}d"), url);
    // A data source whose password is its own (in its DSN) asks for none.
    EXPECT_FALSE(AsksForPassword("odbc:DSN=rb;UID=ann"));
    EXPECT_EQ(UrlWithoutPassword("odbc:DSN=rb;UID=ann"), "odbc:DSN=rb;UID=ann");
}

TEST(ServerUrls, FieldsMakeAUrlWhosePartsMeanWhatWasTyped) {
    const struct {
        ServerFields fields;
        const char* url;
    } cases[] = {
        {{"mysql", "db.example", 3307, "explorer", "ann", "secret", ""},
         "mysql://ann:secret@db.example:3307/explorer"},
        {{"mysql", " db.example ", 0, "ex plorer", "a@b", "p@ss:w/d?#", ""},
         "mysql://a%40b:p%40ss%3Aw%2Fd%3F%23@db.example/ex%20plorer"},
        {{"postgresql", "::1", 5432, "explorer", "", "", ""}, "postgresql://[::1]:5432/explorer"},
        {{"postgresql", "h", 5432, "explorer", "ann", "", ""}, "postgresql://ann@h:5432/explorer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerUrl(c.fields), c.url);
    }
    // The MariaDB driver reads the parts back as they were typed.
    const ado::mariadb::TServerAddress back = ado::mariadb::ParseServerUrl(ServerUrl(cases[1].fields));
    EXPECT_EQ(back.User, "a@b");
    EXPECT_EQ(back.Password, "p@ss:w/d?#");
    EXPECT_EQ(back.Database, "ex plorer");
    EXPECT_THROW((void)ServerUrl({"mysql", " ", 0, "explorer", "", "", ""}), rtl::EArgumentError);
    EXPECT_THROW((void)ServerUrl({"mysql", "h", 0, "", "", "", ""}), rtl::EArgumentError);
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

// An engine that takes both a local file and a server (Firebird): a window names the file by its
// path, the server by its URL without the password; the server's fields make a URL of its own form.
TEST(ServerUrls, AFileAndAServerOfOneEngineAreNamedEachItsWay) {
    EXPECT_EQ(DatabaseTitle("firebird:/srv/explorer.fdb"), "/srv/explorer.fdb");
    EXPECT_EQ(DatabaseTitle("firebird://sysdba:s3cret@db.example:3050//srv/explorer.fdb"),
              "firebird://sysdba:***@db.example:3050//srv/explorer.fdb");
    ServerFields fields;
    fields.scheme = "firebird";
    fields.host = "db.example";
    fields.database = "/srv/explorer.fdb";
    fields.user = "sysdba";
    fields.password = "p@ss";
    const std::string url = ServerUrl(fields);
    EXPECT_EQ(url, "firebird://sysdba:p%40ss@db.example//srv/explorer.fdb");
    EXPECT_EQ(UrlWithoutPassword(url), "firebird://sysdba@db.example//srv/explorer.fdb");
    EXPECT_FALSE(AsksForPassword("firebird:/srv/a:b@c.fdb"));
}

TEST(ServerUrls, TheFieldsOfTheTestServerOpenItsDatabase) {
    if (testing::ServerMissing(testing::Engine::MariaDB)) {
        GTEST_SKIP() << testing::NoServerMessage(testing::Engine::MariaDB);
    }
    testing::TestDatabase db(testing::Engine::MariaDB);
    const ado::mariadb::TServerAddress a = ado::mariadb::ParseServerUrl(db.Url());
    const std::string url = ServerUrl({"mysql", a.Host, a.Port, a.Database, a.User, a.Password, ""});
    ado::TADOConnection connection(UrlWithPassword(UrlWithoutPassword(url), a.Password));
    EXPECT_EQ(connection.Execute("CREATE TABLE T (A INT)"), 0);
}

TEST(ServerUrls, TheFieldsOfAnOdbcDataSourceOpenIt) {
    if (testing::ServerMissing(testing::Engine::OdbcPostgreSQL)) {
        GTEST_SKIP() << testing::NoServerMessage(testing::Engine::OdbcPostgreSQL);
    }
    const testing::ServerUrl server = testing::PartsOf(testing::PostgresUrl());
    const std::string url =
        ServerUrl({"odbc", "", 0, "", server.user, server.password,
                   "Driver=" + testing::OdbcDriverOf(testing::Engine::OdbcPostgreSQL) +
                       ";Server=" + server.host + ";Port=" + server.port + ";Database=" + server.database});
    ado::TADOConnection connection(UrlWithPassword(UrlWithoutPassword(url), server.password));
    EXPECT_NO_THROW(connection.Open());
    EXPECT_TRUE(connection.Connected());
}

}  // namespace
}  // namespace vuzazuz::host
