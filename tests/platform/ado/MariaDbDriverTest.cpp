// The MariaDB driver against the throwaway server that CTest starts (tests/support/mariadb-server.sh):
// its connection strings, values both ways, long data, transactions, the key lock, busy answers,
// names and the catalog.
#include <gtest/gtest.h>

#include <algorithm>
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

// The tables `init` makes, as the driver writes them.
TTableSpec ExplorerItems() {
    return {"RBITEM",
            "RBITEM",
            {{"ItemId", "ItemId", TColumnKind::Key},
             {"FolderId", "FolderId", TColumnKind::Integer},
             {"Name", "Name", TColumnKind::Name},
             {"Modified", "Modified", TColumnKind::DateTime},
             {"Template", "Template", TColumnKind::Blob}}};
}

TEST_F(MariaDbDriverTest, InitMakesTheTypesOfTheEnginesExplorerUsersAndNamesKeepEveryByte) {
    for (const std::string& sql : D().CreateTableStatements(ExplorerItems())) {
        Exec(sql);
    }
    std::vector<std::string> declared;
    for (const TCatalogColumn& c : D().Columns("RBITEM")) {
        declared.push_back(c.Name + " " + c.DeclaredType);
    }
    EXPECT_EQ(declared, (std::vector<std::string>{"ItemId int(11)", "FolderId int(11)", "Name varchar(255)",
                                                  "Modified double", "Template longblob"}));
    EXPECT_EQ(One("SELECT CONCAT(ENGINE, ' ', TABLE_COLLATION) FROM information_schema.TABLES WHERE "
                  "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'RBITEM'")
                  .AsString(),
              "InnoDB latin1_nopad_bin");
    EXPECT_EQ(D().PrimaryKey("RBITEM"), std::vector<std::string>{"ItemId"});
    // Every byte of an 8-bit name comes back as it went, the five that Windows-1252 leaves out too;
    // names differing in letter case or in a trailing blank alone are different names.
    const std::string name = "\xC9t\xE9 \x81\x8D\x8F\x90\x9D \xC3\xA9";
    for (const std::string& n : {name, std::string("Sales"), std::string("sales"), std::string("sales ")}) {
        Exec("INSERT INTO RBITEM (FolderId, Name) VALUES (1, :N)", {n});
    }
    EXPECT_EQ(One("SELECT Name FROM RBITEM WHERE ItemId = 1").AsString(), name);
    EXPECT_EQ(One("SELECT ItemId FROM RBITEM WHERE Name = :N", {name}).AsInteger(), 1);
    EXPECT_EQ(One("SELECT ItemId FROM RBITEM WHERE Name = :N", {"sales"}).AsInteger(), 3);
    EXPECT_EQ(One("SELECT ItemId FROM RBITEM WHERE Name = :N", {"sales "}).AsInteger(), 4);
    // Ids are the server's, one after the other.
    EXPECT_EQ(One("SELECT MAX(ItemId) FROM RBITEM").AsInteger(), 4);
    // A name too long for its column is refused, never cut.
    EXPECT_THROW(Exec("INSERT INTO RBITEM (FolderId, Name) VALUES (1, :N)", {std::string(256, 'n')}),
                 EDatabaseError);
    EXPECT_EQ(One("SELECT COUNT(*) FROM RBITEM").AsInteger(), 4);
}

TEST_F(MariaDbDriverTest, AUtf8ColumnRefusesBytesThatAreNoUtf8RatherThanChangeThem) {
    Exec("CREATE TABLE U (Name VARCHAR(20) CHARACTER SET utf8mb4)");
    Exec("INSERT INTO U VALUES (:N)", {"\xC3\xA9t\xC3\xA9"});
    EXPECT_EQ(One("SELECT Name FROM U").AsString(), "\xC3\xA9t\xC3\xA9");
    try {
        Exec("INSERT INTO U VALUES (:N)", {"\xE9t\xE9"});
        ADD_FAILURE() << "an 8-bit name went into a UTF-8 column";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Incorrect string value"), std::string::npos) << e.what();
    }
    EXPECT_EQ(One("SELECT COUNT(*) FROM U").AsInteger(), 1);
}

TEST_F(MariaDbDriverTest, TheCatalogSeesTablesByTheirExactNames) {
    EXPECT_EQ(D().IdentifierCase(), TIdentifierCase::Sensitive);
    Exec("CREATE TABLE Mixed (A INT PRIMARY KEY, B VARCHAR(40), C INT, D VARCHAR(40))");
    Exec("CREATE TABLE mixed (Z INT)");
    Exec("CREATE UNIQUE INDEX Mixed_B ON Mixed (B(10))");
    Exec("CREATE UNIQUE INDEX Mixed_CD ON Mixed (C, D)");
    Exec("CREATE INDEX Mixed_D ON Mixed (D)");
    Exec("CREATE VIEW V AS SELECT A FROM Mixed");
    std::vector<std::string> tables = D().Tables();
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"Mixed", "V", "mixed"}));
    ASSERT_EQ(D().Columns("mixed").size(), 1u);
    EXPECT_EQ(D().Columns("mixed")[0].Name, "Z");
    EXPECT_EQ(D().Columns("Mixed").size(), 4u);
    EXPECT_EQ(D().Columns("V").size(), 1u);
    EXPECT_TRUE(D().Columns("MIXED").empty());
    EXPECT_TRUE(D().Indexes("NoSuchTable").empty());
    EXPECT_TRUE(D().PrimaryKey("mixed").empty());
    const std::vector<TCatalogIndex> indexes = D().Indexes("Mixed");
    ASSERT_EQ(indexes.size(), 4u);
    const auto find = [&](const std::string& name) {
        for (const TCatalogIndex& index : indexes) {
            if (index.Name == name) {
                return index;
            }
        }
        ADD_FAILURE() << "no index " << name;
        return TCatalogIndex{};
    };
    EXPECT_TRUE(find("PRIMARY").Unique);
    EXPECT_FALSE(find("Mixed_B").Unique) << "unique on the first bytes only";
    EXPECT_EQ(find("Mixed_CD").Columns, (std::vector<std::string>{"C", "D"}));
    EXPECT_TRUE(find("Mixed_CD").Unique);
    EXPECT_EQ(find("Mixed_CD").KeyColumns, 2u);
    EXPECT_FALSE(find("Mixed_D").Unique);
}

TEST_F(MariaDbDriverTest, NamesAreQuotedInBackQuotesAndDoubleQuotesNameToo) {
    const std::string odd = "Odd `Name`";
    EXPECT_EQ(D().QuoteIdentifier(odd), "`Odd ``Name```");
    Exec("CREATE TABLE " + D().QuoteIdentifier(odd) + " (" + D().QuoteIdentifier("select") + " INT)");
    Exec("INSERT INTO " + D().QuoteIdentifier(odd) + " VALUES (7)");
    // Standard SQL's double quotes name, as the explorer's settings write quoted names.
    EXPECT_EQ(One("SELECT \"select\" FROM " + D().QuoteIdentifier(odd)).AsInteger(), 7);
    EXPECT_EQ(D().Tables(), std::vector<std::string>{odd});
    for (const char* word : {"select", "Rank", "INTERVAL", "key"}) {
        EXPECT_TRUE(D().IsReservedWord(word)) << word;
    }
    for (const char* word : {"FolderId", "Name", "Template", "Size"}) {
        EXPECT_FALSE(D().IsReservedWord(word)) << word;
    }
    // Standard string literals, and || joins text.
    EXPECT_EQ(One("SELECT 'a\\b' || 'c'").AsString(), "a\\bc");
}

TEST_F(MariaDbDriverTest, UpdatesCountTheRowsTheyMatchAndInsertsReturnTheirKeys) {
    Exec("CREATE TABLE R (Id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, N INT)");
    Exec("INSERT INTO R (N) VALUES (1), (1)");
    // A row left as it was is still a row the update reached, as on the other engines.
    EXPECT_EQ(Exec("UPDATE R SET N = 1 WHERE N = :N", {std::int32_t{1}}), 2);
    ASSERT_TRUE(D().InsertReturns());
    TADOQuery q(&C());
    q.SQL().Add("INSERT INTO R (N) VALUES (:N) RETURNING Id");
    q.ParamByName("N").Value = std::int32_t{5};
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsInteger(), 3);
}

// A write transaction's statements see what other writers committed before each of them (READ
// COMMITTED): a look-up after the key lock was granted finds what the lock's last holder made.
TEST_F(MariaDbDriverTest, AWriteTransactionSeesWhatOthersCommittedBeforeEachStatement) {
    Exec("CREATE TABLE W (N INT)");
    TADOConnection other(db_->Url());
    C().BeginTrans();
    EXPECT_EQ(One("SELECT COUNT(*) FROM W").AsInteger(), 0);
    Exec(other, "INSERT INTO W VALUES (1)");
    EXPECT_EQ(One("SELECT COUNT(*) FROM W").AsInteger(), 1);
    C().CommitTrans();
    // A snapshot keeps the moment of its first statement.
    C().BeginTrans(TTransactionKind::tkSnapshot);
    EXPECT_EQ(One("SELECT COUNT(*) FROM W").AsInteger(), 1);
    Exec(other, "INSERT INTO W VALUES (2)");
    EXPECT_EQ(One("SELECT COUNT(*) FROM W").AsInteger(), 1);
    C().CommitTrans();
    EXPECT_EQ(One("SELECT COUNT(*) FROM W").AsInteger(), 2);
}

// A write transaction's start waits past plain reads for its first write or lock: whatever the
// reads before it, the writes are the transaction's, and a select that locks rows starts it.
TEST_F(MariaDbDriverTest, AWriteTransactionStartedAfterItsReadsHoldsItsWritesAndRowLocks) {
    Exec("CREATE TABLE S (Id INT PRIMARY KEY, N INT) ENGINE=InnoDB");
    Exec("INSERT INTO S VALUES (1, 0)");
    C().BeginTrans();
    EXPECT_EQ(One("SELECT N FROM S WHERE Id = 1").AsInteger(), 0);
    Exec("UPDATE S SET N = 1 WHERE Id = 1");
    C().RollbackTrans();
    EXPECT_EQ(One("SELECT N FROM S WHERE Id = 1").AsInteger(), 0);

    TADOConnection other(db_->Url());
    Exec(other, "SET SESSION innodb_lock_wait_timeout = 1");
    for (const std::string locking : {" FOR UPDATE", " LOCK IN SHARE MODE", "\n  for\tupdate"}) {
        C().BeginTrans();
        EXPECT_EQ(One("SELECT N FROM S WHERE Id = 1" + locking).AsInteger(), 0);
        other.BeginTrans();
        EXPECT_THROW(Exec(other, "UPDATE S SET N = 2 WHERE Id = 1"), EDatabaseBusy) << locking;
        other.RollbackTrans();
        C().CommitTrans();
    }
}

TEST_F(MariaDbDriverTest, KeyLocksAreTheDatabasesAndGoWithTheTransactionHoweverOftenTaken) {
    TADOConnection other(db_->Url());
    Exec(other, "SET SESSION innodb_lock_wait_timeout = 1");
    C().BeginTrans();
    C().LockKey("folder 0 Sales");
    C().LockKey("folder 0 Sales");
    // The same key of another database on the same server is another lock.
    MariaDbDatabase elsewhere;
    TADOConnection stranger(elsewhere.Url());
    stranger.BeginTrans();
    EXPECT_NO_THROW(stranger.LockKey("folder 0 Sales"));
    stranger.CommitTrans();
    // Held: the other session waits its lock wait timeout and is told to run again.
    other.BeginTrans();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(other.LockKey("folder 0 Sales"), EDatabaseBusy);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    other.RollbackTrans();
    // Taken twice, released wholly with the transaction's end.
    C().CommitTrans();
    other.BeginTrans();
    EXPECT_NO_THROW(other.LockKey("folder 0 Sales"));
    other.RollbackTrans();
    // A rollback releases as a commit does.
    C().BeginTrans();
    C().LockKey("folder 0 Sales");
    C().RollbackTrans();
    other.BeginTrans();
    EXPECT_NO_THROW(other.LockKey("folder 0 Sales"));
    other.CommitTrans();
}

TEST_F(MariaDbDriverTest, LockWaitTimeoutsAndDeadlocksAreBusy) {
    Exec("CREATE TABLE L (Id INT PRIMARY KEY, N INT) ENGINE=InnoDB");
    Exec("INSERT INTO L VALUES (1, 0), (2, 0)");
    TADOConnection other(db_->Url());
    Exec(other, "SET SESSION innodb_lock_wait_timeout = 1");
    C().BeginTrans();
    Exec("UPDATE L SET N = 1 WHERE Id = 1");
    other.BeginTrans();
    EXPECT_THROW(Exec(other, "UPDATE L SET N = 2 WHERE Id = 1"), EDatabaseBusy);
    other.RollbackTrans();
    // Each holds one row and wants the other's: the server picks a victim.
    other.BeginTrans();
    Exec(other, "UPDATE L SET N = 2 WHERE Id = 2");
    std::promise<int> outcome;  // 0 done, 1 busy, 2 other error
    std::thread waiter([&] {
        try {
            Exec(other, "UPDATE L SET N = 2 WHERE Id = 1");
            outcome.set_value(0);
        } catch (const EDatabaseBusy&) {
            outcome.set_value(1);
        } catch (...) {
            outcome.set_value(2);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int mine = 0;
    try {
        Exec("UPDATE L SET N = 1 WHERE Id = 2");
    } catch (const EDatabaseBusy&) {
        mine = 1;
    } catch (...) {
        mine = 2;
    }
    if (mine != 1) {
        C().RollbackTrans();  // the other side may go on
    }
    waiter.join();
    const int theirs = outcome.get_future().get();
    EXPECT_TRUE((mine == 1) != (theirs == 1)) << "mine " << mine << ", theirs " << theirs;
    EXPECT_NE(mine, 2);
    EXPECT_NE(theirs, 2);
    if (mine == 1) {
        C().RollbackTrans();
    }
    other.RollbackTrans();
}

}  // namespace
}  // namespace ado::mariadb
