// The ODBC driver through three real ODBC drivers, each against a system the tests run anyway
// (psqlodbc against the PostgreSQL server, the SQLite ODBC driver on a file, Connector/ODBC against
// the MariaDB server): long values in pieces, the kinds of values the drivers report, dates both
// ways, the drivers' diagnostics in the messages, busy answers, isolation, the key locks (the
// system's own, shared with its native driver, and the lock table's), a result larger than its
// read-ahead, names and the catalog; and what a missing driver manager or ODBC driver says.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Driver.h"
#include "platform/ado/DriverSupport.h"
#include "platform/ado/odbc/OdbcApi.h"
#include "platform/ado/odbc/OdbcDbms.h"
#include "platform/ado/odbc/OdbcDriver.h"
#include "platform/ado/odbc/OdbcValues.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "support/TestDatabase.h"

namespace ado::odbc {
namespace {

using vuzazuz::testing::Engine;
using vuzazuz::testing::TestDatabase;

std::vector<Engine> OdbcEngines() {
    std::vector<Engine> engines;
    std::ranges::copy_if(vuzazuz::testing::AllEngines(), std::back_inserter(engines),
                         vuzazuz::testing::IsOdbc);
    return engines;
}

// Bytes of every value, NUL and 0xFF among them, the same for a given size every run.
std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) % 256);
    }
    return bytes;
}

std::string Text(std::size_t size) {
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return text;
}

class OdbcDriverTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (vuzazuz::testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << vuzazuz::testing::NoServerMessage(GetParam());
        }
        db_ = std::make_unique<TestDatabase>(GetParam());
        connection_ = std::make_unique<TADOConnection>(db_->Url());
        connection_->Open();
    }

    [[nodiscard]] Engine System() const { return vuzazuz::testing::SystemOf(GetParam()); }
    [[nodiscard]] const char* LongTextType() const {
        return System() == Engine::MariaDB ? "LONGTEXT" : "TEXT";
    }

    // Runs a statement with its values in marker order, each with the declared type ftUnknown but
    // for bytes (ftBlob); answers the rows it changed.
    int Exec(DriverConnection& driver, const std::string& sql,
             std::initializer_list<rtl::Variant> values = {}) {
        std::vector<BoundValue> bound;
        for (const rtl::Variant& value : values) {
            bound.push_back(
                {value.VarType() == rtl::TVarType::varBytes ? TFieldType::ftBlob : TFieldType::ftUnknown,
                 &value});
        }
        return static_cast<int>(driver.Execute(ParseSql(sql), bound));
    }
    int Exec(const std::string& sql, std::initializer_list<rtl::Variant> values = {}) {
        return Exec(connection_->Driver(), sql, values);
    }
    std::vector<std::vector<rtl::Variant>> Rows(const std::string& sql,
                                                std::initializer_list<rtl::Variant> values = {}) {
        return SelectRows(connection_->Driver(), sql, values);
    }
    // The URL of the same database whose statements give up waiting for a lock after a moment.
    [[nodiscard]] std::string ImpatientUrl() const {
        if (System() == Engine::SQLite) {
            return "odbc:Driver=" + vuzazuz::testing::OdbcDriverOf(GetParam()) +
                   ";Database=" + db_->Dir().File("explorer.db") + ";Timeout=200";
        }
        return db_->Url();
    }
    void MakeImpatient(TADOConnection& connection) const {
        if (System() != Engine::SQLite) {
            connection.Execute(vuzazuz::testing::ShortLockWaitOf(GetParam()).statement);
        }
    }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TADOConnection> connection_;
};

TEST_P(OdbcDriverTest, LongValuesGoAndComeWholeInPieces) {
    Exec(std::string("CREATE TABLE L (K integer, B ") + TypesOf(GetParam()).blob + ", T " + LongTextType() +
         ")");
    const std::size_t sizes[] = {0, 1, kLongValue - 1, kLongValue, kLongValue + 1, 6 * 1024 * 1024 + 3};
    int key = 0;
    for (const std::size_t size : sizes) {
        ASSERT_EQ(Exec("INSERT INTO L (K, B, T) VALUES (:K, :B, :T)",
                       {rtl::Variant(++key), rtl::Variant::FromBytes(Bytes(size)), rtl::Variant(Text(size))}),
                  1);
    }
    TADOQuery query(connection_.get());
    query.SQL().Add("SELECT B, T FROM L ORDER BY K");
    query.Open();
    ASSERT_EQ(query.RecordCount(), static_cast<int>(std::size(sizes)));
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        ASSERT_FALSE(query.Eof());
        const rtl::Variant bytes = query.FieldByName("B").Value();
        EXPECT_EQ(bytes.VarType(), rtl::TVarType::varBytes);
        EXPECT_TRUE(bytes.AsString() == Bytes(size)) << bytes.AsString().size();
        EXPECT_TRUE(query.FieldByName("T").AsString() == Text(size));
        rtl::TMemoryStream stream;
        query.FieldByName("B").SaveToStream(stream);
        EXPECT_TRUE(std::string(stream.View()) == Bytes(size));
        query.Next();
    }
    EXPECT_TRUE(query.Eof());
}

TEST_P(OdbcDriverTest, ColumnsReadAsTheKindsTheDriverReports) {
    Exec(std::string("CREATE TABLE V (I integer, S smallint, G bigint, D double precision, N numeric(12,3), "
                     "Z numeric(9,0), C char(6), W varchar(20), Ts ") +
         TypesOf(GetParam()).timestamp + ", Dt date, B " + TypesOf(GetParam()).blob + ")");
    Exec(
        "INSERT INTO V VALUES (7, -3, 5000000000, 0.1, 12.345, 123456789, 'ab', 'cd  ', '2023-07-16 "
        "12:34:56', "
        "'2023-07-16', " +
        vuzazuz::testing::BlobLiteral(GetParam(), "xyz") + ")");
    Exec("INSERT INTO V (I) VALUES (NULL)");
    const auto rows = Rows("SELECT I, S, G, D, N, Z, C, W, Ts, Dt, B FROM V WHERE I IS NOT NULL");
    ASSERT_EQ(rows.size(), 1U);
    const std::vector<rtl::Variant>& r = rows[0];
    EXPECT_EQ(r[0].VarType(), rtl::TVarType::varInteger);
    EXPECT_EQ(r[0].AsInteger(), 7);
    EXPECT_EQ(r[1].VarType(), rtl::TVarType::varInteger);
    EXPECT_EQ(r[1].AsInteger(), -3);
    EXPECT_EQ(r[2].VarType(), rtl::TVarType::varInt64);
    EXPECT_EQ(r[2].AsInt64(), 5000000000);
    EXPECT_EQ(r[3].VarType(), rtl::TVarType::varDouble);
    EXPECT_EQ(r[3].AsDouble(), 0.1);
    EXPECT_DOUBLE_EQ(r[4].AsDouble(), 12.345);
    EXPECT_EQ(r[5].AsInt64(), 123456789);
    if (System() != Engine::SQLite) {  // SQLite's driver says "double" of every numeric column
        EXPECT_EQ(r[5].VarType(), rtl::TVarType::varInteger);
    }
    EXPECT_EQ(r[6].AsString(), "ab");
    EXPECT_EQ(r[7].AsString(), "cd  ");
    EXPECT_EQ(r[8].VarType(), rtl::TVarType::varDate);
    EXPECT_NEAR(r[8].AsDouble(), rtl::EncodeDateTime({2023, 7, 16, 12, 34, 56, 0}), 1e-9);
    EXPECT_EQ(r[9].VarType(), rtl::TVarType::varDate);
    EXPECT_EQ(r[9].AsDouble(), rtl::EncodeDateTime({2023, 7, 16, 0, 0, 0, 0}));
    EXPECT_EQ(r[10].VarType(), rtl::TVarType::varBytes);
    EXPECT_EQ(r[10].AsString(), "xyz");
    const auto nulls = Rows("SELECT I, S, G, D, N, Z, C, W, Ts, Dt, B FROM V WHERE I IS NULL");
    ASSERT_EQ(nulls.size(), 1U);
    for (const rtl::Variant& value : nulls[0]) {
        EXPECT_TRUE(value.IsNull());
    }
}

// An update counts the rows it matched, those it left as they were among them, as on the other
// engines (MariaDB's driver counts them so with its FOUND_ROWS option only).
TEST_P(OdbcDriverTest, AnUpdateCountsTheRowsItMatched) {
    Exec("CREATE TABLE M (K integer, N integer)");
    Exec("INSERT INTO M VALUES (1, 5)");
    Exec("INSERT INTO M VALUES (2, 6)");
    EXPECT_EQ(Exec("UPDATE M SET N = 5 WHERE K = 1"), 1);
    EXPECT_EQ(Exec("UPDATE M SET N = N"), 2);
}

// A day count goes to a timestamp column as the moment it is and to a number column as the number;
// comparisons take it the same way.
TEST_P(OdbcDriverTest, DatesGoBothWaysAsTheirColumnsHoldThem) {
    Exec(std::string("CREATE TABLE X (K integer, Ts ") + TypesOf(GetParam()).timestamp +
         ", Dd double precision)");
    const double moment = 45123.75 + 0.123 / 86400;  // 2023-07-16 18:00:00.123
    Exec("INSERT INTO X (K, Ts, Dd) VALUES (1, :T, :D)",
         {rtl::Variant(moment), rtl::Variant::FromDateTime(45000.5)});
    const auto rows = Rows("SELECT Ts, Dd FROM X");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0][0].VarType(), rtl::TVarType::varDate);
    EXPECT_NEAR(rows[0][0].AsDouble(), moment, 0.5 / 86400000);
    EXPECT_EQ(rows[0][1].VarType(), rtl::TVarType::varDouble);
    EXPECT_EQ(rows[0][1].AsDouble(), 45000.5);
    EXPECT_EQ(Rows("SELECT K FROM X WHERE Ts = :T AND Dd = :D", {rtl::Variant(moment), rtl::Variant(45000.5)})
                  .size(),
              1U);
}

TEST_P(OdbcDriverTest, FailuresCarryTheDriversDiagnostics) {
    try {
        (void)Rows("SELECT * FROM NoSuchTable");
        ADD_FAILURE() << "a missing table was read";
    } catch (const EDatabaseError& e) {
        const std::string message = rtl::LowerCase(e.Message());
        EXPECT_NE(message.find("nosuchtable"), std::string::npos) << e.Message();
        EXPECT_NE(message.find("(sqlstate "), std::string::npos) << e.Message();
    }
    if (System() == Engine::SQLite) {
        return;  // a file has no password to be wrong
    }
    // A password that the string's own syntax has to brace.
    const std::string& url = db_->Url();
    const std::size_t key = url.find(";PWD=");
    const std::size_t end = std::min(url.find(';', key + 1), url.size());
    TADOConnection wrong(url.substr(0, key) + ";PWD={Wr0ng;pass word}" + url.substr(end));
    try {
        wrong.Open();
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("(SQLSTATE "), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("Wr0ng"), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("pass word"), std::string::npos) << e.Message();
    }
}

TEST_P(OdbcDriverTest, ALockWaitThatRunsOutIsBusy) {
    Exec("CREATE TABLE W (K integer, N integer)");
    Exec("INSERT INTO W VALUES (1, 0)");
    connection_->BeginTrans(TTransactionKind::tkWrite);
    Exec("UPDATE W SET N = 1 WHERE K = 1");
    TADOConnection other(ImpatientUrl());
    MakeImpatient(other);
    EXPECT_THROW(
        {
            other.BeginTrans(TTransactionKind::tkWrite);
            other.Execute("UPDATE W SET N = 2 WHERE K = 1");
        },
        EDatabaseBusy);
    if (other.InTransaction()) {
        other.RollbackTrans();
    }
    connection_->CommitTrans();
    // Once the writer is done, the other writes.
    other.BeginTrans(TTransactionKind::tkWrite);
    EXPECT_EQ(other.Execute("UPDATE W SET N = 2 WHERE K = 1"), 1);
    other.CommitTrans();
}

// A statement that fails inside a transaction fails the transaction, as through the native driver,
// where the system does so: psqlodbc sets no savepoint around each statement (each a round trip).
TEST_P(OdbcDriverTest, AFailedStatementFailsItsTransactionAsTheSystemDoes) {
    if (System() != Engine::PostgreSQL) {
        GTEST_SKIP() << "the system goes on with a transaction after a failed statement";
    }
    Exec("CREATE TABLE A (K integer)");
    connection_->BeginTrans();
    EXPECT_THROW((void)Rows("SELECT * FROM NoSuchTable"), EDatabaseError);
    try {
        Exec("INSERT INTO A VALUES (1)");
        ADD_FAILURE() << "the transaction went on";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("(SQLSTATE 25P02)"), std::string::npos) << e.Message();
    }
    connection_->RollbackTrans();
    EXPECT_EQ(Exec("INSERT INTO A VALUES (2)"), 1);
}

// Writers read what others committed before each statement; snapshots read one moment.
TEST_P(OdbcDriverTest, TransactionsTakeTheirKindsIsolation) {
    if (System() == Engine::SQLite) {
        // One level there: a writer holds the file's write lock from its start, a snapshot does not.
        connection_->BeginTrans(TTransactionKind::tkWrite);
        TADOConnection other(ImpatientUrl());
        EXPECT_THROW(other.BeginTrans(TTransactionKind::tkWrite), EDatabaseBusy);
        connection_->RollbackTrans();
        connection_->BeginTrans(TTransactionKind::tkSnapshot);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master").at(0).at(0).AsInteger(), 0);
        EXPECT_EQ(other.Execute("CREATE TABLE Y (K integer)"), 0);
        connection_->CommitTrans();
        return;
    }
    const std::string level = System() == Engine::PostgreSQL
                                  ? "SELECT current_setting('transaction_isolation')"
                                  : "SELECT @@tx_isolation";
    const auto levelOf = [&](TTransactionKind kind) {
        connection_->BeginTrans(kind);
        const std::string answer = rtl::LowerCase(Rows(level).at(0).at(0).AsString());
        connection_->CommitTrans();
        return answer;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(levelOf(TTransactionKind::tkWrite),
                  System() == Engine::PostgreSQL ? "read committed" : "read-committed");
        EXPECT_EQ(levelOf(TTransactionKind::tkSnapshot),
                  System() == Engine::PostgreSQL ? "repeatable read" : "repeatable-read");
    }
}

// Two connections that lock one key: the second waits until the first one's transaction ends.
void ExpectTheSecondWaits(DriverConnection& first, DriverConnection& second, std::string_view key,
                          const std::function<void()>& endFirst) {
    first.LockKey(key);
    (void)SelectRows(first, "SELECT 1");  // the lock is held from the next statement on at the latest
    std::atomic<bool> locked{false};
    std::thread waiter([&] {
        second.BeginTransaction(TTransactionKind::tkWrite);
        second.LockKey(key);
        locked = true;
        second.Commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(locked);
    endFirst();
    waiter.join();
    EXPECT_TRUE(locked);
}

TEST_P(OdbcDriverTest, TheLockTablesRowHoldsAnotherConnectionUntilTheTransactionEnds) {
    const std::unique_ptr<DriverConnection> first = ConnectWithLockTable(db_->Url(), TOpenMode::omReadWrite);
    const std::unique_ptr<DriverConnection> second = ConnectWithLockTable(db_->Url(), TOpenMode::omReadWrite);
    first->BeginTransaction(TTransactionKind::tkWrite);
    ExpectTheSecondWaits(*first, *second,
                         "folder\x1f"
                         "0\x1f"
                         "Sales",
                         [&] { first->Rollback(); });
    if (System() == Engine::SQLite) {
        return;  // the file's write lock is the key lock there, whatever the connection
    }
    // The row was made for every transaction, whatever became of the first one.
    const std::string row = std::to_string(static_cast<std::uint64_t>(KeyNumber("folder\x1f"
                                                                                "0\x1f"
                                                                                "Sales")) %
                                           kLockRows);
    EXPECT_EQ(Rows("SELECT LOCKKEY FROM " + std::string(kLockTable) + " WHERE LOCKKEY = " + row).size(), 1U);
}

// The system's own key lock is its native driver's: the two kinds of client exclude each other.
TEST_P(OdbcDriverTest, TheKeyLockExcludesTheNativeDriversSessionsToo) {
    TADOConnection native(db_->SystemUrl());
    native.BeginTrans(TTransactionKind::tkWrite);
    const std::unique_ptr<DriverConnection> odbc = Connect(db_->Url(), TOpenMode::omReadWrite);
    ExpectTheSecondWaits(native.Driver(), *odbc,
                         "item\x1f"
                         "3\x1f"
                         "Monthly",
                         [&] { native.CommitTrans(); });
}

// A walk over more rows than the read-ahead holds goes on while its connection runs other
// statements, which have the rest read first.
TEST_P(OdbcDriverTest, AResultBeyondItsReadAheadIsWalkedWhileOthersRun) {
    Exec(std::string("CREATE TABLE R (K integer, B ") + TypesOf(GetParam()).blob + ")");
    const int rows = 24;  // of 512 KB: three times the read-ahead
    connection_->BeginTrans();
    for (int k = 1; k <= rows; ++k) {
        Exec("INSERT INTO R (K, B) VALUES (:K, :B)",
             {rtl::Variant(k), rtl::Variant::FromBytes(Bytes(512 * 1024 + k))});
    }
    connection_->CommitTrans();
    TADOQuery walk(connection_.get());
    walk.SQL().Add("SELECT K, B FROM R ORDER BY K");
    walk.Open();
    for (int k = 1; k <= rows; ++k) {
        ASSERT_FALSE(walk.Eof());
        EXPECT_EQ(walk.FieldByName("K").AsInteger(), k);
        EXPECT_TRUE(walk.FieldByName("B").Value().AsString() ==
                    Bytes(512 * 1024 + static_cast<std::size_t>(k)));
        if (k == 3) {
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM R").at(0).at(0).AsInteger(), rows);
        }
        walk.Next();
    }
    EXPECT_TRUE(walk.Eof());
    EXPECT_EQ(walk.RecordCount(), rows);
}

TEST_P(OdbcDriverTest, NamesAndTheCatalogAreTheSystems) {
    DriverConnection& driver = connection_->Driver();
    const bool backQuotes = System() == Engine::MariaDB;
    EXPECT_EQ(driver.QuoteIdentifier("a\"b"), backQuotes ? "`a\"b`" : "\"a\"\"b\"");
    EXPECT_EQ(driver.QuoteIdentifier("a`b"), backQuotes ? "`a``b`" : "\"a`b\"");
    const TIdentifierCase expectedCase = System() == Engine::PostgreSQL ? TIdentifierCase::FoldsLower
                                         : System() == Engine::SQLite   ? TIdentifierCase::Insensitive
                                                                        : TIdentifierCase::Sensitive;
    EXPECT_EQ(driver.IdentifierCase(), expectedCase);
    EXPECT_TRUE(driver.IsReservedWord("select"));
    EXPECT_FALSE(driver.IsReservedWord("FolderId"));

    Exec("CREATE TABLE T1 (A integer, B varchar(20))");
    Exec("CREATE UNIQUE INDEX T1_A ON T1 (A)");
    Exec("CREATE INDEX T1_BA ON T1 (B, A)");
    Exec("CREATE TABLE T2 (X integer NOT NULL, Y integer NOT NULL, PRIMARY KEY (Y, X))");
    const auto exact = [&](const char* name) { return connection_->ExactName(name); };
    if (System() == Engine::PostgreSQL) {
        // Another schema's table is none of this database's, as its statements reach them.
        TADOConnection admin(vuzazuz::testing::PostgresUrl());
        admin.Execute("CREATE SCHEMA IF NOT EXISTS odbc_elsewhere");
        admin.Execute("CREATE TABLE IF NOT EXISTS odbc_elsewhere.t3 (z integer)");
    }
    std::vector<std::string> tables = driver.Tables();
    std::ranges::sort(tables);
    EXPECT_EQ(tables, (std::vector<std::string>{exact("T1"), exact("T2")}));

    const std::vector<TCatalogColumn> columns = driver.Columns(exact("T1"));
    ASSERT_EQ(columns.size(), 2U);
    EXPECT_EQ(columns[0].Name, exact("A"));
    EXPECT_EQ(columns[1].Name, exact("B"));
    EXPECT_NE(rtl::LowerCase(columns[1].DeclaredType).find("char"), std::string::npos)
        << columns[1].DeclaredType;
    EXPECT_NE(columns[1].DeclaredType.find("20"), std::string::npos) << columns[1].DeclaredType;
    EXPECT_TRUE(driver.Columns(exact("NoSuchTable")).empty());

    std::vector<TCatalogIndex> indexes = driver.Indexes(exact("T1"));
    std::ranges::sort(indexes, {}, [](const TCatalogIndex& i) { return rtl::UpperCase(i.Name); });
    ASSERT_EQ(indexes.size(), 2U);
    EXPECT_TRUE(rtl::SameText(indexes[0].Name, "T1_A"));
    EXPECT_TRUE(indexes[0].Unique);
    EXPECT_EQ(indexes[0].Columns, (std::vector<std::string>{exact("A")}));
    EXPECT_TRUE(rtl::SameText(indexes[1].Name, "T1_BA"));
    EXPECT_FALSE(indexes[1].Unique);
    EXPECT_EQ(indexes[1].Columns, (std::vector<std::string>{exact("B"), exact("A")}));
    EXPECT_EQ(indexes[1].KeyColumns, 2U);

    EXPECT_EQ(driver.PrimaryKey(exact("T2")), (std::vector<std::string>{exact("Y"), exact("X")}));
    EXPECT_TRUE(driver.PrimaryKey(exact("T1")).empty());
}

// The variable as it was, set again when the guard goes.
class EnvironmentGuard {
  public:
    EnvironmentGuard(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) {
            was_ = was;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentGuard() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  private:
    const char* name_;
    std::optional<std::string> was_;
};

// A server that wants a password the string does not give says so (EPasswordNeeded), so that a front
// end can ask for it; the string with it (the engine's WithPassword) then connects, in place of a
// wrong one too. A wrong password is no such question.
TEST_P(OdbcDriverTest, AServerThatWantsAPasswordTheStringDoesNotGiveSaysSo) {
    if (System() == Engine::SQLite) {
        GTEST_SKIP() << "a database file takes no password";
    }
    // libpq, under psqlodbc, would take a password from its file or variable.
    const EnvironmentGuard passFile("PGPASSFILE", "/nonexistent");
    const EnvironmentGuard passWord("PGPASSWORD", nullptr);
    const std::string url = db_->Url();
    const std::optional<TPairValue> pwd = PairValue(url, "PWD");
    ASSERT_TRUE(pwd) << url;
    const std::string password = url.substr(pwd->First, pwd->Last - pwd->First);
    const std::string before = url.substr(0, pwd->First - std::string("PWD=").size());
    const std::string after = url.substr(pwd->Last);
    EXPECT_TRUE(ado::TakesPassword(url));
    for (const std::string& without :
         {before + after.substr(after.empty() ? 0 : 1), before + "PWD=" + after}) {
        TADOConnection refused(without);
        try {
            refused.Open();
            ADD_FAILURE() << "opened without a password: " << without;
        } catch (const EPasswordNeeded& e) {
            EXPECT_FALSE(e.Message().empty());
        }
        TADOConnection given(ado::WithPassword(without, password));
        given.Open();
        EXPECT_EQ(SelectRows(given.Driver(), "SELECT 1+1", {}).at(0).at(0).AsInteger(), 2) << without;
    }
    const std::string wrong = before + "PWD={Wr0ng;Pass}" + after;
    TADOConnection refused(wrong);
    try {
        refused.Open();
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const EPasswordNeeded& e) {
        ADD_FAILURE() << "a wrong password taken for none: " << e.Message();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().find("Wr0ng"), std::string::npos) << e.Message();
    }
    TADOConnection corrected(ado::WithPassword(wrong, password));
    corrected.Open();
    EXPECT_TRUE(corrected.Connected());
}

INSTANTIATE_TEST_SUITE_P(Engines, OdbcDriverTest, ::testing::ValuesIn(OdbcEngines()),
                         vuzazuz::testing::EngineName);

// ---- without a data source ----

TEST(OdbcApi, LoadsEveryFunctionTheDriverCalls) {
    const TOdbcApi& api = Odbc();
#define VUZAZUZ_EXPECT_LOADED(name) EXPECT_NE(api.name, nullptr) << #name;
    VUZAZUZ_ODBC_FUNCTIONS(VUZAZUZ_EXPECT_LOADED)
#undef VUZAZUZ_EXPECT_LOADED
    EXPECT_EQ(&Odbc(), &api) << "loaded once";
}

TEST(OdbcApi, AMissingOrWrongDriverManagerIsNamedWithItsPackage) {
    const struct {
        const char* soname;
        const char* says;
    } cases[] = {
        {"libodbc-not-installed.so.2", "ODBC driver manager libodbc-not-installed.so.2 cannot be loaded"},
        {"libsqlite3.so.0", "ODBC driver manager libsqlite3.so.0 has no SQLAllocHandle"},
    };
    for (const auto& c : cases) {
        try {
            (void)LoadOdbc(c.soname);
            ADD_FAILURE() << c.soname << " was taken for the driver manager";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
        }
    }
    try {
        (void)LoadOdbc("libodbc-not-installed.so.2");
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("the package libodbc2 installs it"), std::string::npos) << e.Message();
    }
}

// The answers that running the transaction again may get past: a serialization failure, a deadlock,
// a timeout, and what a system numbers so; no other failure.
TEST(OdbcApi, BusyIsADeadlockATimeoutOrASerializationFailure) {
    const TBusyCodes mariadb = BusyCodesOf(TDbms::MariaDB);
    const TBusyCodes postgres = BusyCodesOf(TDbms::PostgreSQL);
    const struct {
        TDiagnostic record;
        const TBusyCodes& codes;
        bool busy;
    } cases[] = {
        {{"40001", 0, "could not serialize access"}, postgres, true},
        {{"40P01", 0, "deadlock detected"}, postgres, true},
        {{"HYT00", 0, "Timeout expired"}, postgres, true},
        {{"55P03", 0, "canceling statement due to lock timeout"}, postgres, true},
        {{"HY000", 1205, "Lock wait timeout exceeded"}, mariadb, true},
        {{"HY000", 1205, "Lock wait timeout exceeded"}, postgres, false},
        {{"42S02", 1146, "Table doesn't exist"}, mariadb, false},
        {{"23000", 1062, "Duplicate entry"}, mariadb, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBusy({c.record}, c.codes), c.busy) << c.record.State << " " << c.record.Native;
    }
    EXPECT_EQ(DiagnosticText(
                  {{"HY000", 5, "database is locked\n  (5)"}, {"HY000", 5, "database is locked\n  (5)"}}),
              "database is locked (5) (SQLSTATE HY000)")
        << "one line, a record repeated told once";
}

// What the driver manager says of a data source it cannot reach, with the password nowhere.
TEST(OdbcConnect, ADataSourceThatCannotBeReachedIsNamedWithoutThePassword) {
    const struct {
        const char* url;
        const char* says;
    } cases[] = {
        {"odbc:Driver=/nonexistent/libnothing.so;UID=ann;PWD=S3cretPW", "/nonexistent/libnothing.so"},
        {"odbc:DSN=vuzazuz-no-such-source;UID=ann;PWD={S3cret;PW}", "(SQLSTATE IM002)"},
        {"odbc:", "names no data source"},
        {"ODBC:  ", "names no data source"},
    };
    for (const auto& c : cases) {
        TADOConnection connection(c.url);
        try {
            connection.Open();
            ADD_FAILURE() << "opened " << c.url;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("S3cret"), std::string::npos) << e.Message();
        }
    }
}

// The password goes in as the PWD pair, in place of the one there, braced where it must be.
TEST(OdbcConnect, APasswordIsGivenAsThePwdPair) {
    EXPECT_EQ(ado::WithPassword("odbc:DSN=rb;UID=ann", "s3"), "odbc:DSN=rb;UID=ann;PWD=s3");
    EXPECT_EQ(ado::WithPassword("odbc:DSN=rb;UID=ann;", "a;b}c"), "odbc:DSN=rb;UID=ann;PWD={a;b}}c}");
    EXPECT_EQ(ado::WithPassword("ODBC:DSN=rb;pwd={x;y};UID=ann", "s3"), "ODBC:DSN=rb;pwd=s3;UID=ann");
    EXPECT_EQ(ado::WithPassword("odbc:DSN=rb;PWD=;UID=ann", " s3"), "odbc:DSN=rb;PWD={ s3};UID=ann");
    EXPECT_FALSE(GivesPassword("DSN=rb;UID=ann"));
    EXPECT_FALSE(GivesPassword("DSN=rb;PWD=;UID=ann"));
    EXPECT_FALSE(GivesPassword("DSN=rb;PWD={};UID=ann"));
    EXPECT_TRUE(GivesPassword("DSN=rb;PWD=x;UID=ann"));
    EXPECT_TRUE(GivesPassword("DSN=rb;Password={;};UID=ann"));
    EXPECT_TRUE(AsksForPassword({{"28000", 1045, "Access denied for user 'ann' (using password: NO)"}}));
    EXPECT_TRUE(
        AsksForPassword({{"08001", 101, "connection to server failed: fe_sendauth: no password supplied"}}));
    EXPECT_FALSE(AsksForPassword({{"08001", 101, "connection to server failed: Connection refused"}}));
}

TEST(OdbcDbms, SystemsAreKnownByTheNamesTheirDriversAnswer) {
    const std::pair<const char*, TDbms> cases[] = {
        {"PostgreSQL", TDbms::PostgreSQL},
        {"MariaDB", TDbms::MariaDB},
        {"MySQL", TDbms::MariaDB},
        {"SQLite", TDbms::SQLite},
        {"Microsoft SQL Server", TDbms::SqlServer},
        {"Oracle", TDbms::Oracle},
        {"ACCESS", TDbms::Access},
        {"Firebird", TDbms::Other},
    };
    for (const auto& [name, dbms] : cases) {
        EXPECT_EQ(DbmsOf(name), dbms) << name;
    }
    EXPECT_EQ(LimitRows(TDbms::PostgreSQL, "SELECT a FROM t", 3), "SELECT a FROM t LIMIT 3");
    EXPECT_EQ(LimitRows(TDbms::SqlServer, "SELECT DISTINCT a FROM t", 3), "SELECT DISTINCT TOP 3 a FROM t");
    EXPECT_EQ(LimitRows(TDbms::Access, "SELECT a FROM t", 3), "SELECT TOP 3 a FROM t");
    EXPECT_EQ(LimitRows(TDbms::Oracle, "SELECT a FROM t", 3), "SELECT a FROM t FETCH FIRST 3 ROWS ONLY");
}

// MariaDB's driver counts the rows an update matched only with its OPTION bit 2, which no statement
// sets: the string it connects with once more has it, the string's other bits kept.
TEST(OdbcDbms, MariaDbConnectsAgainWithTheFoundRowsOption) {
    const std::pair<const char*, const char*> cases[] = {
        {"Driver=x.so;Server=h", "Driver=x.so;Server=h;OPTION=2"},
        {"Driver=x.so;Server=h;", "Driver=x.so;Server=h;OPTION=2"},
        {"Driver=x.so;OPTION=1;Server=h", "Driver=x.so;OPTION=3;Server=h"},
        {"Driver=x.so;option = 2;Server=h", ""},
        {"DSN=rb;PWD={a;OPTION=1}}};UID=ann", "DSN=rb;PWD={a;OPTION=1}}};UID=ann;OPTION=2"},
    };
    for (const auto& [text, again] : cases) {
        EXPECT_EQ(ConnectionStringAgain(TDbms::MariaDB, "libmaodbc.so", text), again) << text;
    }
    EXPECT_EQ(ConnectionStringAgain(TDbms::SQLite, "sqlite3odbc.so", "Driver=x.so;Database=f"), "");
}

// psqlodbc sets a savepoint around every statement unless its Protocol says that a failure fails the
// whole transaction, as the native driver's does.
TEST(OdbcDbms, PsqlodbcConnectsAgainWithTransactionsThatFailWhole) {
    EXPECT_EQ(ConnectionStringAgain(TDbms::PostgreSQL, "psqlodbcw.so", "Driver=x.so;Server=h"),
              "Driver=x.so;Server=h;Protocol=7.4-0");
    EXPECT_EQ(ConnectionStringAgain(TDbms::PostgreSQL, "psqlodbcw.so", "Driver=x.so;protocol=7.4-2;Server=h"),
              "");
    EXPECT_EQ(ConnectionStringAgain(TDbms::PostgreSQL, "otherpg.so", "Driver=x.so;Server=h"), "");
}

}  // namespace
}  // namespace ado::odbc
