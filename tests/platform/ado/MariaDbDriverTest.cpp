// The MariaDB driver against the throwaway server that CTest starts (tests/support/mariadb-server.sh):
// its connection strings, values both ways, long data, transactions, the key lock, busy answers,
// names and the catalog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/Driver.h"
#include "platform/ado/mariadb/Libmariadb.h"
#include "platform/ado/mariadb/MariaDbDriver.h"
#include "platform/rtl/DateUtils.h"
#include "support/TestDatabase.h"

namespace ado::mariadb {
namespace {

using vuzazuz::testing::MariaDbDatabase;
using vuzazuz::testing::MariaDbUrl;

// ---- connection strings (no server needed) ----

TEST(MariaDbUrl, TheFormsDecodeToTheirParts) {
    const struct {
        const char* url;
        const char* host;
        unsigned port;
        const char* socket;
        const char* user;
        const char* password;
        const char* database;
    } cases[] = {
        {"mysql://ann:secret@db.example:3307/explorer", "db.example", 3307, "", "ann", "secret", "explorer"},
        {"MariaDB://ann@db.example/explorer", "db.example", 3306, "", "ann", "", "explorer"},
        {"mysql://ann:p%40ss%3Aw%2Fd@10.0.0.1/ex%20plorer", "10.0.0.1", 3306, "", "ann", "p@ss:w/d",
         "ex plorer"},
        {"mysql://ann:pw@[::1]:3310/explorer", "::1", 3310, "", "ann", "pw", "explorer"},
        {"mysql://ann:pw@localhost/explorer?socket=%2Frun%2Fmysqld%2Fmysqld.sock", "localhost", 3306,
         "/run/mysqld/mysqld.sock", "ann", "pw", "explorer"},
        {"mariadb://ann:pw@localhost/explorer?socket=/tmp/m.sock&connect_timeout=5", "localhost", 3306,
         "/tmp/m.sock", "ann", "pw", "explorer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const TServerAddress a = ParseServerUrl(c.url);
        EXPECT_EQ(a.Host, c.host);
        EXPECT_EQ(a.Port, c.port);
        EXPECT_EQ(a.Socket, c.socket);
        EXPECT_EQ(a.User, c.user);
        EXPECT_EQ(a.Password, c.password);
        EXPECT_EQ(a.Database, c.database);
    }
    EXPECT_EQ(ParseServerUrl("mariadb://ann:pw@localhost/explorer?socket=/tmp/m.sock&connect_timeout=5")
                  .ConnectTimeout,
              5u);
}

TEST(MariaDbUrl, FaultsAreNamedWithoutThePassword) {
    const struct {
        const char* url;
        const char* says;
    } cases[] = {
        {"mysql://ann:secret@db.example/", "names no database"},
        {"mysql://ann:secret@db.example", "names no database"},
        {"mysql://ann:secret@db.example:99999/explorer", "The port in"},
        {"mysql://ann:secret@db.example:33a/explorer", "The port in"},
        {"mysql://ann:se@cret@db.example/explorer", "has an '@': write it as %40"},
        {"mysql://ann:secret@[::1/explorer", "no closing ']'"},
        {"mysql://ann:secret@db.example/explorer?sslmode=require", "\"sslmode\", which is not known here"},
        {"mysql://ann:secret@db.example/a/b", "names no database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            (void)ParseServerUrl(c.url);
            ADD_FAILURE() << "taken";
        } catch (const EDatabaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
            EXPECT_EQ(message.find("cret"), std::string::npos) << message;
        }
    }
}

TEST(Libmariadb, LoadsEveryFunctionTheDriverCalls) {
    const TLibmariadb& my = Libmariadb();
#define VUZAZUZ_EXPECT_LOADED(name) EXPECT_NE(my.name, nullptr) << #name;
    VUZAZUZ_LIBMARIADB_FUNCTIONS(VUZAZUZ_EXPECT_LOADED)
#undef VUZAZUZ_EXPECT_LOADED
    EXPECT_EQ(&Libmariadb(), &my) << "loaded once";
}

TEST(Libmariadb, AMissingOrWrongLibraryIsNamedWithItsPackage) {
    const struct {
        const char* soname;
        const char* says;
    } cases[] = {
        {"libmariadb-not-installed.so.3",
         "MariaDB client library libmariadb-not-installed.so.3 cannot be loaded"},
        {"libsqlite3.so.0", "MariaDB client library libsqlite3.so.0 has no mysql_close"},
    };
    for (const auto& c : cases) {
        try {
            (void)LoadLibmariadb(c.soname);
            ADD_FAILURE() << c.soname << " was taken for libmariadb";
        } catch (const EDatabaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
    try {
        (void)LoadLibmariadb("libmariadb-not-installed.so.3");
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("the package libmariadb3 installs it"), std::string::npos)
            << e.what();
    }
}

// ---- against the server ----

class MariaDbDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (MariaDbUrl().empty()) {
            GTEST_SKIP() << vuzazuz::testing::NoServerMessage(vuzazuz::testing::Engine::MariaDB);
        }
        db_ = std::make_unique<MariaDbDatabase>();
        connection_ = std::make_unique<TADOConnection>(db_->Url());
    }

    TADOConnection& C() { return *connection_; }
    DriverConnection& D() { return connection_->Driver(); }

    // Runs a statement with its parameters set in order of their names' first appearance.
    static int Exec(TADOConnection& connection, const std::string& sql,
                    const std::vector<rtl::Variant>& values = {}, TFieldType type = TFieldType::ftUnknown) {
        TADOQuery q(&connection);
        q.SQL().Add(sql);
        for (int i = 0; i < q.Parameters().Count(); ++i) {
            q.Parameters()[i].Value = values.at(static_cast<std::size_t>(i));
            q.Parameters()[i].DataType = type;
        }
        return q.ExecSQL();
    }
    int Exec(const std::string& sql, const std::vector<rtl::Variant>& values = {},
             TFieldType type = TFieldType::ftUnknown) {
        return Exec(C(), sql, values, type);
    }
    // The first column of the only row of a select.
    static rtl::Variant One(TADOConnection& connection, const std::string& sql,
                            const std::vector<rtl::Variant>& values = {}) {
        TADOQuery q(&connection);
        q.SQL().Add(sql);
        for (int i = 0; i < q.Parameters().Count(); ++i) {
            q.Parameters()[i].Value = values.at(static_cast<std::size_t>(i));
        }
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1) << sql;
        return q.Eof() ? rtl::Variant() : q.Fields(0).Value();
    }
    rtl::Variant One(const std::string& sql, const std::vector<rtl::Variant>& values = {}) {
        return One(C(), sql, values);
    }

    std::unique_ptr<MariaDbDatabase> db_;
    std::unique_ptr<TADOConnection> connection_;
};

TEST_F(MariaDbDriverTest, AWrongPasswordIsRefusedWithoutShowingIt) {
    const std::string url = vuzazuz::testing::WithPassword(db_->Url(), "Wr0ngPassw0rd");
    TADOConnection wrong(url);
    try {
        wrong.Open();
        FAIL() << "connected with a wrong password";
    } catch (const EDatabaseError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Access denied"), std::string::npos) << message;
        EXPECT_EQ(message.find("Wr0ngPassw0rd"), std::string::npos) << message;
    }
}

TEST_F(MariaDbDriverTest, TheSocketFormReachesTheSameServer) {
    const std::string socket = std::string(VUZAZUZ_TEST_MARIADB_URL_FILE);
    const std::string dir = socket.substr(0, socket.rfind('/'));
    const std::string url = db_->Url();
    const std::string userInfo = url.substr(8, url.find('@') - 8);
    TADOConnection viaSocket("mariadb://" + userInfo + "@localhost/" + db_->Name() + "?socket=" + dir +
                             "/mysqld.sock");
    Exec("CREATE TABLE T (A INT)");
    Exec("INSERT INTO T VALUES (42)");
    EXPECT_EQ(One(viaSocket, "SELECT A FROM T").AsInteger(), 42);
}

TEST_F(MariaDbDriverTest, ValuesReadBackInTheKindsOfTheirColumns) {
    Exec(
        "CREATE TABLE V (I INT, U INT UNSIGNED, B BIGINT, S SMALLINT, D DOUBLE, F FLOAT, N DECIMAL(10,3), "
        "VC VARCHAR(20), C CHAR(8), VB VARBINARY(8), LB LONGBLOB, T TEXT, DT DATETIME(3), DA DATE, TI TIME, "
        "TS TIMESTAMP(3) NULL) CHARACTER SET latin1");
    const double when = rtl::EncodeDateTime({2024, 5, 17, 13, 45, 10, 250});
    const double day = rtl::EncodeDateTime({2024, 5, 17});
    Exec(
        "INSERT INTO V (I, U, B, S, D, F, N, VC, C, VB, LB, T, DT, DA, TI, TS) "
        "VALUES (:I, :U, :B, :S, :D, :F, :N, :VC, :C, :VB, :LB, :T, :DT, :DA, :TI, :TS)",
        {std::int32_t{-7}, std::int64_t{4000000000}, std::int64_t{1} << 40, std::int32_t{12}, 0.1, 2.5, 1.25,
         "name", "ab", rtl::Variant::FromBytes(std::string("\0\xff", 2)),
         rtl::Variant::FromBytes(std::string("TPF0\0\x01", 6)), "text", rtl::Variant::FromDateTime(when),
         rtl::Variant::FromDateTime(day), rtl::Variant::FromDateTime(0.5), rtl::Variant::FromDateTime(when)});
    TADOQuery q(&C());
    q.SQL().Add("SELECT * FROM V");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const struct {
        const char* column;
        TFieldType type;
        rtl::TVarType kind;
        rtl::Variant value;
    } cases[] = {
        {"I", TFieldType::ftInteger, rtl::TVarType::varInteger, std::int32_t{-7}},
        {"U", TFieldType::ftLargeint, rtl::TVarType::varInt64, std::int64_t{4000000000}},
        {"B", TFieldType::ftLargeint, rtl::TVarType::varInt64, std::int64_t{1} << 40},
        {"S", TFieldType::ftSmallint, rtl::TVarType::varInteger, std::int32_t{12}},
        {"D", TFieldType::ftFloat, rtl::TVarType::varDouble, 0.1},
        {"F", TFieldType::ftFloat, rtl::TVarType::varDouble, 2.5},
        {"N", TFieldType::ftFloat, rtl::TVarType::varDouble, 1.25},
        {"VC", TFieldType::ftString, rtl::TVarType::varString, "name"},
        {"C", TFieldType::ftFixedChar, rtl::TVarType::varString, "ab"},
        {"VB", TFieldType::ftVarBytes, rtl::TVarType::varBytes,
         rtl::Variant::FromBytes(std::string("\0\xff", 2))},
        {"LB", TFieldType::ftBlob, rtl::TVarType::varBytes,
         rtl::Variant::FromBytes(std::string("TPF0\0\x01", 6))},
        {"T", TFieldType::ftMemo, rtl::TVarType::varString, "text"},
        {"DT", TFieldType::ftDateTime, rtl::TVarType::varDate, rtl::Variant::FromDateTime(when)},
        {"DA", TFieldType::ftDate, rtl::TVarType::varDate, rtl::Variant::FromDateTime(day)},
        {"TI", TFieldType::ftTime, rtl::TVarType::varDate, rtl::Variant::FromDateTime(0.5)},
        {"TS", TFieldType::ftDateTime, rtl::TVarType::varDate, rtl::Variant::FromDateTime(when)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TField& field = q.FieldByName(c.column);
        EXPECT_EQ(field.DataType(), c.type);
        const rtl::Variant value = field.Value();
        EXPECT_EQ(value.VarType(), c.kind);
        EXPECT_TRUE(value == c.value) << value.AsString() << " for " << c.value.AsString();
    }
    // The stored forms, as the server has them.
    EXPECT_EQ(One("SELECT CAST(DT AS CHAR) FROM V").AsString(), "2024-05-17 13:45:10.250");
    EXPECT_EQ(One("SELECT CAST(DA AS CHAR) FROM V").AsString(), "2024-05-17");
    EXPECT_EQ(One("SELECT CAST(TI AS CHAR) FROM V").AsString(), "12:00:00");
}

TEST_F(MariaDbDriverTest, DatesGoAsTheirColumnsHoldThemAndCompareSo) {
    // The explorer's own layout keeps day counts in DOUBLE columns; others keep DATETIME.
    Exec("CREATE TABLE D (Id INT, Days DOUBLE, At DATETIME)");
    const double when = rtl::EncodeDateTime({2023, 12, 31, 23, 59, 58, 0});
    Exec("INSERT INTO D (Id, Days, At) VALUES (1, :Days, :At)",
         {rtl::Variant::FromDateTime(when), rtl::Variant::FromDateTime(when)});
    EXPECT_EQ(One("SELECT Days FROM D").AsDouble(), when);
    EXPECT_EQ(One("SELECT CAST(At AS CHAR) FROM D").AsString(), "2023-12-31 23:59:58");
    // A double bound to the DATETIME column is a date-time there too, in a comparison as in an
    // assignment.
    EXPECT_EQ(One("SELECT Id FROM D WHERE At = :At", {when}).AsInteger(), 1);
    EXPECT_EQ(One("SELECT COUNT(*) FROM D WHERE :At > At", {when + 1.0}).AsInteger(), 1);
    Exec("UPDATE D SET At = :At WHERE Id = 1", {rtl::Variant::FromDateTime(when + 1.5)});
    EXPECT_EQ(One("SELECT CAST(At AS CHAR) FROM D").AsString(), "2024-01-02 11:59:58");
    // The zero date of a lenient server is no date.
    Exec("SET SESSION sql_mode = ''");
    Exec("INSERT INTO D (Id, At) VALUES (2, '0000-00-00 00:00:00')");
    EXPECT_TRUE(One("SELECT At FROM D WHERE Id = 2").IsNull());
}

TEST_F(MariaDbDriverTest, TemplatesOfSeveralMegabytesGoAndComeWhole) {
    Exec("CREATE TABLE B (Id INT, Template LONGBLOB)");
    std::string big(6 * kLongDataPiece + 12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) >> 3);
    }
    Exec("INSERT INTO B VALUES (1, :T)", {rtl::Variant::FromBytes(big)});
    Exec("INSERT INTO B VALUES (2, :T)", {big}, TFieldType::ftBlob);
    EXPECT_EQ(One("SELECT LENGTH(Template) FROM B WHERE Id = 1").AsInt64(),
              static_cast<std::int64_t>(big.size()));
    TADOQuery q(&C());
    q.SQL().Add("SELECT Template FROM B ORDER BY Id");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);  // read into memory, as a count before the end reads them
    EXPECT_TRUE(q.Fields(0).Value() == rtl::Variant::FromBytes(big));
    q.Next();
    rtl::TMemoryStream stream;
    stream.WriteString("head");
    q.Fields(0).SaveToStream(stream);
    EXPECT_TRUE(stream.View() == "head" + big);
    // Read as the server sends it, straight into the stream.
    TADOQuery walk(&C());
    walk.SQL().Add("SELECT Id, Template FROM B ORDER BY Id");
    walk.Open();
    rtl::TMemoryStream streamed;
    walk.FieldByName("Template").SaveToStream(streamed);
    EXPECT_TRUE(streamed.View() == big);
}

}  // namespace
}  // namespace ado::mariadb
