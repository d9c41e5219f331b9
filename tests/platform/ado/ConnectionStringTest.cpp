// Connection strings: the engine and target each form names, how one is shown, and that no message
// about a connection, libpq's own included, shows its password.
#include "platform/ado/ConnectionString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/Driver.h"
#include "platform/ado/postgres/PostgresDriver.h"
#include "platform/ado/sqlite/SqliteDriver.h"

namespace ado {
namespace {

TEST(ConnectionString, EachFormNamesItsEngineAndTarget) {
    const struct {
        const char* text;
        const char* engine;
        const char* target;  // the file's path, or what libpq is given
    } cases[] = {
        {"sqlite:/data/explorer.db", "SQLite", "/data/explorer.db"},
        {"sqlite:///data/explorer.db", "SQLite", "/data/explorer.db"},
        {"SQLite:explorer.db", "SQLite", "explorer.db"},
        {"/data/explorer.db", "SQLite", "/data/explorer.db"},
        {"explorer.db", "SQLite", "explorer.db"},
        // '=' or '@' alone make no keyword string: the word before '=' must be a libpq keyword and
        // stand at the start or after a blank.
        {"data=1.db", "SQLite", "data=1.db"},
        {"/srv/a=b/host=x.db", "SQLite", "/srv/a=b/host=x.db"},
        {"./host=1.db", "SQLite", "./host=1.db"},
        {"/srv/ann@host/x.db", "SQLite", "/srv/ann@host/x.db"},
        {"my reports=old.db", "SQLite", "my reports=old.db"},
        {"sqlite:host=1.db", "SQLite", "host=1.db"},
        // A ':' after something that is no scheme leaves a path a path.
        {"./reports:2024.db", "SQLite", "./reports:2024.db"},
        {"reports/q1:2024.db", "SQLite", "reports/q1:2024.db"},
        {"host=db.example dbname=rb", "PostgreSQL", "host=db.example dbname=rb"},
        {"dbname = rb", "PostgreSQL", "dbname = rb"},
        {"port=5433", "PostgreSQL", "port=5433"},
        {"x=1 password=pw", "PostgreSQL", "x=1 password=pw"},
        {"host=h password=pw dbname", "PostgreSQL", "host=h password=pw dbname"},
        {"postgres:host=h port=5433", "PostgreSQL", "host=h port=5433"},
        {"postgres:", "PostgreSQL", ""},
        {"postgresql://ann@h/rb", "PostgreSQL", "postgresql://ann@h/rb"},
        {"postgres://h/rb", "PostgreSQL", "postgres://h/rb"},
        {"PostgreSQL://h/rb?sslmode=require", "PostgreSQL", "postgresql://h/rb?sslmode=require"},
    };
    for (const auto& c : cases) {
        const TEngine& engine = EngineOf(c.text);
        EXPECT_EQ(engine.Name, c.engine) << c.text;
        EXPECT_EQ(engine.Name == "SQLite" ? sqlite::DatabasePath(c.text) : postgres::Conninfo(c.text),
                  c.target)
            << c.text;
    }
}

TEST(ConnectionString, RefusedFormsSayWhyWithoutThePassword) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"", "names no database"},
        {"sqlite:", "names no database"},
        // A scheme that no engine takes is no file name.
        {"oracle://bob:S3cretPW@h/x", "\"oracle://bob:***@h/x\": no database engine here takes oracle:"},
        {"reports:2024.db", "a file whose name has a ':' is sqlite:NAME or ./NAME"},
        {"postgresql://ann:S3cret@PW@host/rb", "has an '@': write it as %40"},
    };
    for (const auto& c : cases) {
        try {
            (void)ConnectDriver(c.text, TOpenMode::omReadOnly);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.said), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("S3cret"), std::string::npos) << e.Message();
        }
    }
}

TEST(ConnectionString, PasswordsAreNotShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ann:s3cr3t@db.example:5432/rb", "postgresql://ann:***@db.example:5432/rb"},
        {"postgresql://ann@host/rb", "postgresql://ann@host/rb"},
        {"postgresql://host/rb?user=ann&password=pw&sslmode=require",
         "postgresql://host/rb?user=ann&password=***&sslmode=require"},
        {"host=h user=ann password=pw dbname=rb", "host=h user=ann password=*** dbname=rb"},
        {"sqlite:/data/explorer.db", "sqlite:/data/explorer.db"},
        {"postgresql://ann:p@ss@host/rb", "postgresql://ann:***@host/rb"},
        {"postgresql://ann:S3cret%40PW@h/rb", "postgresql://ann:***@h/rb"},
        {"postgresql://ann:pw@[::1]:5432/rb", "postgresql://ann:***@[::1]:5432/rb"},
        {"postgresql://[::1]:5432/rb", "postgresql://[::1]:5432/rb"},
        {"postgresql://h/rb?%70assword=pw&user=ann", "postgresql://h/rb?%70assword=***&user=ann"},
        {"postgresql://h/rb?sslpassword=k#x&sslmode=require",
         "postgresql://h/rb?sslpassword=***#x&sslmode=require"},
        {"host=h password='it\\'s a secret' dbname=rb", "host=h password=*** dbname=rb"},
        {"host=h password = pw dbname=rb", "host=h password = *** dbname=rb"},
        {"host=h PASSWORD=pw sslpassword=k", "host=h PASSWORD=*** sslpassword=***"},
        {"postgres:host=h password=pw", "postgres:host=h password=***"},
        {"host=h password=a\\ b dbname=rb", "host=h password=*** dbname=rb"},
        {"host=h dbname=rb", "host=h dbname=rb"},
        {"/data/my reports.db", "/data/my reports.db"},
        // ODBC: values run to ';', or are in braces with '}' doubled inside.
        {"odbc:Driver=x.so;UID=ann;PWD=s3cr3t;Server=h", "odbc:Driver=x.so;UID=ann;PWD=***;Server=h"},
        {"odbc:DSN=rb;pwd=my secret", "odbc:DSN=rb;pwd=***"},
        {"odbc:DSN=rb;PWD={a;b c}}d};UID=ann", "odbc:DSN=rb;PWD=***;UID=ann"},
        {"odbc:DSN=rb;PASSWORD=x y;UID=ann", "odbc:DSN=rb;PASSWORD=***;UID=ann"},
        {"odbc:DSN=rb;UID=ann", "odbc:DSN=rb;UID=ann"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(DescribeConnection(in), out) << in;
    }
}

TEST(ConnectionString, MessagesLoseThePasswordsTheyRepeat) {
    const struct {
        const char* message;
        const char* connection;
        const char* shown;
    } cases[] = {
        {"end of string reached in URI: \"postgresql://bob:S3cretPW@[x\"", "postgresql://bob:S3cretPW@[x",
         "end of string reached in URI: \"postgresql://bob:***@[x\""},
        // libpq repeats a value it cannot decode, and a decoded one may come back too.
        {"invalid percent-encoded token: \"S3cret%zzPW\"", "postgresql://bob:S3cret%zzPW@h/x",
         "invalid percent-encoded token: \"***\""},
        {"invalid percent-encoded token: \"S3c%zz\"", "postgresql://h/x?password=S3c%zz",
         "invalid percent-encoded token: \"***\""},
        {"no access for \"S3cret@PW\"", "postgresql://bob:S3cret%40PW@h/x", "no access for \"***\""},
        {"no access for \"it's a secret\"", "host=h password='it\\'s a secret'", "no access for \"***\""},
        // A password is replaced where it is a word of its own, not inside other words.
        {"role \"ann\" refused: an error", "host=h user=ann password=an", "role \"ann\" refused: *** error"},
        // Without the connection string, what has the shape of a password goes.
        {"The following argument was not expected: password=pw", "",
         "The following argument was not expected: password=***"},
        {"cannot reach \"postgres://u:pw@h\" now", "", "cannot reach \"postgres://u:***@h\" now"},
        {"connection to server at \"127.0.0.1\", port 1 failed", "host=127.0.0.1 port=1",
         "connection to server at \"127.0.0.1\", port 1 failed"},
        // An ODBC driver may repeat the password as it was written or as it is meant.
        {"login refused for a;b c}d", "odbc:DSN=rb;PWD={a;b c}}d}", "login refused for ***"},
        {"bad option PWD={x y};UID=ann", "", "bad option PWD=***;UID=ann"},
        {"bad option Pwd=x;UID=ann", "", "bad option Pwd=***;UID=ann"},
        // The message goes on after a password it shows: only the password goes.
        {"odbc:DSN=rb;PWD=pw: no such table", "odbc:DSN=rb;PWD=pw", "odbc:DSN=rb;PWD=***: no such table"},
        {"odbc:DSN=rb;PWD=***: no such table", "", "odbc:DSN=rb;PWD=***: no such table"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutPassword(c.message, c.connection), c.shown) << c.message;
    }
}

// ODBC's KEY=VALUE;... pairs: a value found by its key whatever the case, in braces where it must be.
TEST(ConnectionString, PairsAreFoundAndWrittenAsOdbcReadsThem) {
    const std::string pairs = "DSN=rb;pwd={a;b}}c};UID=ann;Server= h ";
    const auto value = [&](const char* key) {
        const std::optional<TPairValue> at = PairValue(pairs, key);
        return at ? pairs.substr(at->First, at->Last - at->First) : std::string("(none)");
    };
    EXPECT_EQ(value("PWD"), "{a;b}}c}");
    EXPECT_EQ(value("uid"), "ann");
    EXPECT_EQ(value("SERVER"), " h ");
    EXPECT_EQ(value("Database"), "(none)");
    EXPECT_EQ(value("b}}c}"), "(none)") << "a braced value's inside is no pair";
    EXPECT_EQ(PairMeaning("{a;b}}c}"), "a;b}c");
    EXPECT_EQ(PairMeaning("ann"), "ann");
    const std::pair<const char*, const char*> written[] = {
        {"ann", "ann"}, {"a;b}c", "{a;b}}c}"}, {" x", "{ x}"}, {"{x", "{{x}"}, {"", ""}};
    for (const auto& [meant, text] : written) {
        EXPECT_EQ(PairText(meant), text) << meant;
        EXPECT_EQ(PairMeaning(PairText(meant)), meant) << meant;
    }
}

// A password asked for goes into each engine's form, winning over one the string holds; engines
// that reach local files ask for none there.
TEST(ConnectionString, APasswordGoesInAsEachEngineTakesIt) {
    const std::pair<const char*, const char*> given[] = {
        {"mysql://ann@db.example/rb", "mysql://ann:p%40s%3As%20%C3%A9@db.example/rb"},
        {"mariadb://ann:old@[::1]:3307/rb?socket=/run/x.sock",
         "mariadb://ann:p%40s%3As%20%C3%A9@[::1]:3307/rb?socket=/run/x.sock"},
        {"mysql://db.example/rb", "mysql://:p%40s%3As%20%C3%A9@db.example/rb"},
        {"firebird://sysdba@fb.example:3051/data/rb.fdb",
         "firebird://sysdba:p%40s%3As%20%C3%A9@fb.example:3051/data/rb.fdb"},
        {"firebird://sysdba:a@b@fb.example/rb", "firebird://sysdba:p%40s%3As%20%C3%A9@fb.example/rb"},
        {"postgresql://ann@pg.example/rb", "postgresql://ann@pg.example/rb?password=p%40s%3As%20%C3%A9"},
    };
    for (const auto& [url, with] : given) {
        EXPECT_TRUE(TakesPassword(url)) << url;
        EXPECT_EQ(WithPassword(url, "p@s:s \xC3\xA9"), with) << url;
    }
    for (const char* url : {"firebird:/tmp/rb.fdb", "/tmp/rb.fdb", "sqlite:/tmp/rb.db", "/tmp/rb.db"}) {
        EXPECT_FALSE(TakesPassword(url)) << url;
    }
}

// libpq's own messages for the forms it repeats, a closed port and a host that does not exist:
// none reaches the caller with the password.
TEST(ConnectionString, FailedOpensDoNotShowThePassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://bob:S3cretPW@[x", "IPv6"},
        {"postgresql://bob:S3cret%zzPW@127.0.0.1:1/x", "percent-encoded"},
        {"postgresql://127.0.0.1:1/x?password=S3cret%zzPW", "percent-encoded"},
        {"host=127.0.0.1 port=1 password='S3cret PW' dbname=x connect_timeout=5", "127.0.0.1"},
        {"postgres:host=127.0.0.1 port=1 user=bob password=S3cretPW dbname", "dbname"},
        {"host=nowhere.invalid password=S3cretPW dbname=x connect_timeout=5", "nowhere.invalid"},
    };
    for (const auto& [text, said] : cases) {
        TADOConnection connection(text);
        try {
            connection.Open();
            ADD_FAILURE() << "opened " << text;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(said), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("S3cret"), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
}  // namespace ado
