// The query layer against both real engines: the same cases on a SQLite file and on PostgreSQL.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/Driver.h"
#include "platform/ado/sqlite/SqliteDriver.h"
#include "platform/rtl/SysUtils.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/SqlitePeer.h"
#include "support/TestDatabase.h"

namespace ado {
namespace {

using vuzazuz::testing::Engine;
using vuzazuz::testing::TestDatabase;

class QueryTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (vuzazuz::testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<TestDatabase>(GetParam());
        connection_ = std::make_unique<TADOConnection>(db_->Url());
        connection_->Open();
        query_ = std::make_unique<TADOQuery>(connection_.get());
        const vuzazuz::testing::TestTypes types = vuzazuz::testing::TypesOf(GetParam());
        connection_->Execute(std::string("CREATE TABLE T (Id ") + types.key +
                             ", Name varchar(100), Num integer, Real1 double precision, Stamp " +
                             types.timestamp + ", Data " + types.blob + ")");
    }

    // Runs one statement through the query: clear, add the line, set the parameters, execute.
    int Exec(const std::string& sql,
             std::initializer_list<std::pair<const char*, rtl::Variant>> params = {}) {
        query_->Close();
        query_->SQL().Clear();
        query_->SQL().Add(sql);
        for (const auto& [name, value] : params) {
            query_->ParamByName(name).Value = value;
        }
        return query_->ExecSQL();
    }
    void Open(const std::string& sql,
              std::initializer_list<std::pair<const char*, rtl::Variant>> params = {}) {
        query_->Close();
        query_->SQL().Clear();
        query_->SQL().Add(sql);
        for (const auto& [name, value] : params) {
            query_->ParamByName(name).Value = value;
        }
        query_->Open();
    }
    void InsertNames(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            ASSERT_EQ(
                Exec("INSERT INTO T (Name, Num) VALUES (:N, :NUM)", {{"N", name}, {"NUM", std::int32_t{1}}}),
                1);
        }
    }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TADOConnection> connection_;
    std::unique_ptr<TADOQuery> query_;
};

TEST_P(QueryTest, RecordCountIsExactAndRowsComeInOrder) {
    Open("SELECT * FROM T WHERE Num=:NUM", {{"NUM", std::int32_t{1}}});
    EXPECT_EQ(query_->RecordCount(), 0);
    EXPECT_TRUE(query_->Eof());

    InsertNames({"c", "a", "b"});
    Open("SELECT * FROM T WHERE Num=:NUM ORDER BY Name", {{"NUM", std::int32_t{1}}});
    EXPECT_EQ(query_->RecordCount(), 3);
    std::vector<std::string> seen;
    while (!query_->Eof()) {
        seen.push_back(query_->FieldByName("NAME").AsString());
        EXPECT_EQ(query_->RecordCount(), 3);  // the count holds wherever the walk is
        query_->Next();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));

    Open("SELECT Name FROM T WHERE Name<>:N", {{"N", "a"}});
    EXPECT_EQ(query_->RecordCount(), 2);
}

// The rows are counted as they are read: a statement whose rows differ from one run to the next
// (a random half here) counts the rows this walk saw, which a second run of it would not.
TEST_P(QueryTest, RecordCountAfterTheWalkIsTheRowsWalked) {
    Exec(vuzazuz::testing::InsertSeries(GetParam(), "INSERT INTO T (Name, Num)", "'r', 1", 2000));
    Open(std::string("SELECT * FROM T WHERE Num=:NUM AND ") + vuzazuz::testing::TypesOf(GetParam()).coinFlip,
         {{"NUM", std::int32_t{1}}});
    // A value set after Open belongs to the next run, not to this one's count.
    query_->ParamByName("NUM").Value = std::int32_t{2};
    int walked = 0;
    for (; !query_->Eof(); query_->Next()) {
        ++walked;
    }
    EXPECT_GT(walked, 0);
    EXPECT_EQ(query_->RecordCount(), walked);

    Open("SELECT * FROM T WHERE Num=:NUM", {{"NUM", std::int32_t{1}}});
    query_->ParamByName("NUM").Value = std::int32_t{2};
    EXPECT_EQ(query_->RecordCount(), 2000);  // asked before the walk: counted for the values bound
}

// Statements stay prepared for the session, and are prepared again as their runs double: a plan
// chosen while the table was empty does not stay with a statement as the table grows.
TEST_P(QueryTest, PreparedStatementsArePlannedAgainAsTheTableGrows) {
    if (GetParam() != Engine::PostgreSQL) {
        GTEST_SKIP() << "the engine plans each run";
    }
    connection_->Execute("CREATE TABLE G (K integer, Pad text)");
    connection_->Execute("CREATE INDEX G_K ON G (K)");
    const std::string lookup = "SELECT * FROM G WHERE K=:K";
    const auto runs = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Open(lookup, {{"K", std::int32_t{i}}});
        }
    };
    // The server's name for the statement, and the plan that its next run would take.
    const auto plan = [&](std::string& name) {
        Open("SELECT name FROM pg_prepared_statements WHERE statement LIKE 'SELECT * FROM G WHERE K=$1%'");
        EXPECT_EQ(query_->RecordCount(), 1);
        name = query_->Fields(0).AsString();
        Open("EXPLAIN EXECUTE " + name + "(7)");
        std::string text;
        for (; !query_->Eof(); query_->Next()) {
            text += query_->Fields(0).AsString() + "\n";
        }
        return text;
    };
    runs(10);
    connection_->Execute("INSERT INTO G SELECT g, repeat('x', 200) FROM generate_series(1, 50000) g");
    std::string before;
    std::string after;
    (void)plan(before);
    runs(200);
    const std::string planned = plan(after);
    EXPECT_NE(after, before) << "prepared again";
    EXPECT_NE(planned.find("Index"), std::string::npos) << planned;
    EXPECT_EQ(planned.find("Seq Scan"), std::string::npos) << planned;
}

TEST_P(QueryTest, FieldsAreFoundWithoutRegardToCase) {
    InsertNames({"x"});
    Open("SELECT * FROM T");
    EXPECT_EQ(query_->FieldByName("name").AsString(), "x");
    EXPECT_EQ(query_->FieldByName("NaMe").AsString(), "x");
    EXPECT_EQ(query_->FieldByName("num").Value().AsInteger(), 1);
    EXPECT_GT(query_->FieldByName("ID").AsInteger(), 0);
    EXPECT_THROW((void)query_->FieldByName("Missing"), EDatabaseError);
    EXPECT_THROW((void)query_->ParamByName("NOPE"), EDatabaseError);
}

TEST_P(QueryTest, NullsReadAsNull) {
    Exec("INSERT INTO T (Name) VALUES (:N)", {{"N", rtl::Null()}});
    Open("SELECT * FROM T");
    ASSERT_EQ(query_->RecordCount(), 1);
    for (const char* column : {"Name", "Num", "Real1", "Stamp", "Data"}) {
        EXPECT_TRUE(query_->FieldByName(column).IsNull()) << column;
        EXPECT_TRUE(query_->FieldByName(column).Value().IsNull()) << column;
        EXPECT_EQ(query_->FieldByName(column).AsString(), "") << column;
    }
    rtl::TMemoryStream stream;
    query_->FieldByName("Data").SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 0);
}

TEST_P(QueryTest, RowsAffectedCountsChangedRowsAndTheJetDeleteFormRuns) {
    InsertNames({"a", "b", "c"});
    EXPECT_EQ(Exec("UPDATE T SET Num=2 WHERE Name<>:N", {{"N", "a"}}), 2);
    EXPECT_EQ(query_->RowsAffected(), 2);
    EXPECT_EQ(Exec("UPDATE T SET Num=3 WHERE Name=:N", {{"N", "zz"}}), 0);
    EXPECT_EQ(Exec(" DELETE * FROM T WHERE Num=:NUM ", {{"NUM", std::int32_t{2}}}), 2);
    EXPECT_EQ(Exec(" DELETE * FROM T "), 1);
    EXPECT_EQ(Exec(" DELETE * FROM T "), 0);
}

TEST_P(QueryTest, BlobsKeepEveryByteAndSaveAtTheStreamPosition) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    bytes += bytes;  // NUL and high bytes included
    query_->Close();
    query_->SQL().Clear();
    query_->SQL().Add("INSERT INTO T (Name, Data) VALUES ('b', :DATA)");
    query_->ParamByName("DATA").DataType = TFieldType::ftBlob;
    query_->ParamByName("DATA").Value = bytes;
    ASSERT_EQ(query_->ExecSQL(), 1);

    Open("SELECT * FROM T");
    EXPECT_EQ(query_->FieldByName("Data").AsString(), bytes);
    rtl::TMemoryStream stream;
    stream.WriteString("0123456789");
    stream.SetPosition(4);
    query_->FieldByName("Data").SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 4 + 512);
    EXPECT_EQ(stream.Position(), 4 + 512);
    EXPECT_EQ(stream.View().substr(0, 4), "0123");
    EXPECT_EQ(stream.View().substr(4), bytes);
    // An integer column is no blob: streaming it is refused.
    EXPECT_THROW(query_->FieldByName("Id").SaveToStream(stream), EDatabaseError);
}

TEST_P(QueryTest, PlainStringsGoIntoBlobColumnsUnchanged) {
    // No data type set: the engine's column decides (bytea on PostgreSQL).
    const std::string text = "object ppReport1: TppReport\r\n  Caption = 'x'\r\nend\r\n";
    Exec("INSERT INTO T (Name, Data) VALUES ('t', :DATA)", {{"DATA", text}});
    Open("SELECT Data FROM T");
    EXPECT_EQ(query_->FieldByName("DATA").AsString(), text);
}

TEST_P(QueryTest, DateTimesTravelAsDoublesAndAsTimestamps) {
    const double when = 45123.5;  // 2023-07-16 12:00
    Exec("INSERT INTO T (Name, Real1, Stamp) VALUES ('d', :R, :S)", {{"R", when}, {"S", when}});
    Open("SELECT * FROM T");
    EXPECT_DOUBLE_EQ(query_->FieldByName("Real1").Value().AsDouble(), when);
    const rtl::Variant stamp = query_->FieldByName("Stamp").Value();
    EXPECT_EQ(stamp.VarType(), rtl::TVarType::varDate);
    EXPECT_NEAR(stamp.AsDouble(), when, 1e-8);
    Open("SELECT * FROM T WHERE Stamp=:S", {{"S", when}});
    EXPECT_EQ(query_->RecordCount(), 1);
}

TEST_P(QueryTest, ValuesAreBoundNeverSpliced) {
    const std::string hostile = "x'); DROP TABLE T; --";
    Exec("INSERT INTO T (Name) VALUES (:N)", {{"N", hostile}});
    Open("SELECT * FROM T WHERE Name=:N", {{"N", hostile}});
    ASSERT_EQ(query_->RecordCount(), 1);
    EXPECT_EQ(query_->FieldByName("Name").AsString(), hostile);
}

TEST_P(QueryTest, NewTextBringsNewParameters) {
    query_->SQL().Add("SELECT * FROM T WHERE Name=:A");
    EXPECT_EQ(query_->Parameters().Count(), 1);
    query_->ParamByName("a").Value = "q";
    query_->SQL().Clear();
    query_->SQL().Add("SELECT * FROM T WHERE Name=:B AND Num=:C AND Name<>':D'");
    ASSERT_EQ(query_->Parameters().Count(), 2);
    EXPECT_EQ(query_->Parameters()[0].Name, "B");
    EXPECT_TRUE(query_->ParamByName("C").Value.IsEmpty());
    EXPECT_THROW((void)query_->ParamByName("A"), EDatabaseError);
}

TEST_P(QueryTest, ADataSetCanBeClosedAndReopened) {
    InsertNames({"a"});
    Open("SELECT * FROM T");
    EXPECT_EQ(query_->RecordCount(), 1);
    InsertNames({"b"});  // closes the query: it runs on the same object
    Open("SELECT * FROM T");
    query_->Close();
    EXPECT_FALSE(query_->Active());
    EXPECT_THROW((void)query_->RecordCount(), EDatabaseError);
    query_->Open();
    EXPECT_TRUE(query_->Active());
    EXPECT_EQ(query_->RecordCount(), 2);
}

TEST_P(QueryTest, TransactionsCommitAndRollBack) {
    connection_->BeginTrans();
    InsertNames({"gone"});
    connection_->RollbackTrans();
    connection_->BeginTrans();
    InsertNames({"kept"});
    connection_->CommitTrans();
    try {
        TTransactionGuard guard(*connection_);
        InsertNames({"undone"});
        throw rtl::EInvalidOperation("failure half-way");
    } catch (const rtl::EInvalidOperation&) {
    }
    EXPECT_FALSE(connection_->InTransaction());
    Open("SELECT * FROM T");
    ASSERT_EQ(query_->RecordCount(), 1);
    EXPECT_EQ(query_->FieldByName("Name").AsString(), "kept");
}

// Transactions that run no statement, that only lock, and whose first statement fails, all end as
// asked and leave the connection ready.
TEST_P(QueryTest, TransactionsWithoutStatementsOrWithAFailingFirstOneEndCleanly) {
    connection_->BeginTrans();
    connection_->CommitTrans();
    connection_->BeginTrans(TTransactionKind::tkSnapshot);
    connection_->RollbackTrans();
    connection_->BeginTrans();
    connection_->LockKey("only a lock");
    connection_->CommitTrans();
    connection_->BeginTrans();
    EXPECT_THROW(Open("SELECT * FROM NoSuchTable"), EDatabaseError);
    connection_->RollbackTrans();
    connection_->BeginTrans();
    EXPECT_THROW(Exec("UPDATE NoSuchTable SET X=1"), EDatabaseError);
    connection_->RollbackTrans();
    EXPECT_FALSE(connection_->InTransaction());
    InsertNames({"after"});
    Open("SELECT * FROM T");
    ASSERT_EQ(query_->RecordCount(), 1);
    EXPECT_EQ(query_->FieldByName("Name").AsString(), "after");
}

TEST_P(QueryTest, EngineErrorsCarryTheEnginesMessage) {
    try {
        Exec("UPDATE T SET NoSuchColumn=:V WHERE Id=1", {{"V", "x"}});
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(rtl::UpperCase(e.Message()).find("NOSUCHCOLUMN"), std::string::npos) << e.Message();
    }
    try {
        Open("SELECT * FROM NoSuchTable");
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(rtl::UpperCase(e.Message()).find("NOSUCHTABLE"), std::string::npos) << e.Message();
    }
    // The connection stays usable after a failed statement.
    InsertNames({"after"});
}

TEST_P(QueryTest, OpenRefusesAStatementWithoutRows) {
    query_->SQL().Add("UPDATE T SET Num=1");
    EXPECT_THROW(query_->Open(), EDatabaseError);
    EXPECT_FALSE(query_->Active());
}

// A key locked for a transaction holds another connection that locks it until the transaction
// ends (on SQLite the write lock of the file does so already), and no key is locked outside one.
// The lock is held from the transaction's next statement on: the other connection's next statement
// waits.
TEST_P(QueryTest, ALockedKeyHoldsAnotherConnectionUntilTheTransactionEnds) {
    EXPECT_THROW(connection_->LockKey("folder 0 Big"), EDatabaseError);
    TADOConnection other(db_->Url());
    other.Open();
    connection_->BeginTrans();
    connection_->LockKey("folder 0 Big");
    InsertNames({"under the lock"});
    std::atomic<bool> locked{false};
    std::thread waiter([&] {
        other.BeginTrans();
        other.LockKey("folder 0 Big");
        TADOQuery read(&other);
        read.SQL().Add("SELECT COUNT(*) AS N FROM T");
        read.Open();
        read.Close();
        locked = true;
        other.CommitTrans();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(locked);
    connection_->CommitTrans();
    waiter.join();
    EXPECT_TRUE(locked);
}

TEST_P(QueryTest, FixedWidthTextComesBackWithoutItsPadding) {
    connection_->Execute("CREATE TABLE P (Id integer, C char(8), V varchar(8))");
    Exec("INSERT INTO P (Id, C, V) VALUES (1, :C, :V)", {{"C", "ab"}, {"V", "cd  "}});
    // As another program may have stored it: the padding in the row itself.
    Exec("INSERT INTO P (Id, C, V) VALUES (2, 'ef      ', 'gh')");
    Open("SELECT * FROM P ORDER BY Id");
    EXPECT_EQ(query_->FieldByName("C").AsString(), "ab");
    EXPECT_EQ(query_->FieldByName("V").AsString(), "cd  ");
    rtl::TMemoryStream stream;
    query_->FieldByName("C").SaveToStream(stream);
    EXPECT_EQ(std::string(stream.View()), "ab");
    query_->Next();
    EXPECT_EQ(query_->FieldByName("C").AsString(), "ef");
}

TEST_P(QueryTest, QuotedNamesReachColumnsOfEveryCase) {
    connection_->Execute("CREATE TABLE \"RB_Q\" (\"ITEM_ID\" integer, \"Item Name\" varchar(20))");
    Exec("INSERT INTO \"RB_Q\" (\"ITEM_ID\", \"Item Name\") VALUES (:I, :N)",
         {{"I", std::int32_t{7}}, {"N", "x"}});
    Open("SELECT * FROM \"RB_Q\"");
    EXPECT_EQ(query_->FieldByName("\"ITEM_ID\"").AsInteger(), 7);
    EXPECT_EQ(query_->FieldByName("\"Item Name\"").AsString(), "x");
    if (SystemOf(GetParam()) == Engine::PostgreSQL) {
        // Two columns that differ in case only: the quoted name takes the exact one.
        connection_->Execute("CREATE TABLE two (\"Name\" integer, name integer)");
        Exec("INSERT INTO two VALUES (1, 2)");
        Open("SELECT * FROM two");
        EXPECT_EQ(query_->FieldByName("\"name\"").AsInteger(), 2);
        EXPECT_EQ(query_->FieldByName("\"Name\"").AsInteger(), 1);
    }
}

// A snapshot reads the database as of its first statement and lets other sessions write meanwhile;
// so does a long run of reads, on a server and on a SQLite file in WAL mode (a file this program
// made).
TEST_P(QueryTest, ASnapshotSeesOneMomentAndHoldsUpNoWriter) {
    for (const TTransactionKind kind : {TTransactionKind::tkSnapshot, TTransactionKind::tkLongRead}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Exec("DELETE FROM T");
        InsertNames({"before"});
        connection_->BeginTrans(kind);
        Open("SELECT * FROM T");
        EXPECT_EQ(query_->RecordCount(), 1);
        TADOConnection other(db_->Url());
        other.Execute("INSERT INTO T (Name) VALUES ('meanwhile')");
        other.Execute("DELETE FROM T WHERE Name = 'before'");
        Open("SELECT * FROM T");
        ASSERT_EQ(query_->RecordCount(), 1);
        EXPECT_EQ(query_->FieldByName("Name").AsString(), "before");
        if (SystemOf(GetParam()) == Engine::PostgreSQL) {
            Open("SELECT current_setting('transaction_isolation') AS I");
            EXPECT_EQ(query_->FieldByName("I").AsString(), "repeatable read");
        }
        connection_->CommitTrans();
        Open("SELECT * FROM T");
        ASSERT_EQ(query_->RecordCount(), 1);
        EXPECT_EQ(query_->FieldByName("Name").AsString(), "meanwhile");
    }
}

TEST_P(QueryTest, AReadOnlySessionReadsAndChangesNothing) {
    InsertNames({"a", "b"});
    TADOConnection reader(db_->Url(), TOpenMode::omReadOnly);
    TADOQuery q(&reader);
    q.SQL().Add("SELECT * FROM T");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.Close();
    EXPECT_THROW(reader.Execute("INSERT INTO T (Name) VALUES ('no')"), EDatabaseError);
    EXPECT_THROW(reader.Execute("CREATE TABLE U (x integer)"), EDatabaseError);
    reader.BeginTrans(TTransactionKind::tkSnapshot);
    EXPECT_THROW(reader.Execute("DELETE FROM T"), EDatabaseError);
    reader.RollbackTrans();
    if (SystemOf(GetParam()) == Engine::PostgreSQL) {
        reader.BeginTrans(TTransactionKind::tkSnapshot);
        q.SQL().Clear();
        q.SQL().Add(
            "SELECT current_setting('transaction_isolation') AS I, current_setting('transaction_read_only') "
            "AS R");
        q.Open();
        EXPECT_EQ(q.FieldByName("I").AsString(), "repeatable read");
        EXPECT_EQ(q.FieldByName("R").AsString(), "on");
        q.Close();
        reader.CommitTrans();
    }
    Open("SELECT * FROM T");
    EXPECT_EQ(query_->RecordCount(), 2);
}

// A walk goes on, row for row and with its count, while other statements run on its connection:
// another walk, changes, a transaction's end, and a walk left part way and closed.
TEST_P(QueryTest, AWalkGoesOnWhileItsConnectionRunsOtherStatements) {
    Exec(vuzazuz::testing::InsertSeries(GetParam(), "INSERT INTO T (Name, Num)", "'r' || n, n", 300));
    connection_->Execute("CREATE TABLE U (Name varchar(10))");
    connection_->BeginTrans(TTransactionKind::tkSnapshot);
    TADOQuery walk(connection_.get());
    walk.SQL().Add("SELECT Num FROM T ORDER BY Num");
    walk.Open();
    TADOQuery other(connection_.get());
    other.SQL().Add("SELECT Num FROM T WHERE Num>:N ORDER BY Num");
    std::int32_t expected = 1;
    for (; !walk.Eof() && expected <= 100; walk.Next(), ++expected) {
        ASSERT_EQ(walk.Fields(0).AsInteger(), expected);
        if (expected % 10 == 0) {
            // Another walk opened, read a little and closed part way.
            other.Close();
            other.ParamByName("N").Value = expected;
            other.Open();
            ASSERT_FALSE(other.Eof());
            EXPECT_EQ(other.Fields(0).AsInteger(), expected + 1);
            other.Next();
            EXPECT_EQ(other.Fields(0).AsInteger(), expected + 2);
            other.Close();
        }
    }
    EXPECT_EQ(walk.RecordCount(), 300);
    connection_->CommitTrans();
    EXPECT_EQ(connection_->Execute("INSERT INTO U (Name) VALUES ('after')"), 1);
    for (; !walk.Eof(); walk.Next(), ++expected) {
        ASSERT_EQ(walk.Fields(0).AsInteger(), expected);
    }
    EXPECT_EQ(expected, 301);
    EXPECT_EQ(walk.RecordCount(), 300);

    // Two walks of the same connection in turns.
    TADOQuery up(connection_.get());
    up.SQL().Add("SELECT Num FROM T WHERE Num>0 ORDER BY Num");
    up.Open();
    TADOQuery down(connection_.get());
    down.SQL().Add("SELECT Num FROM T WHERE Num>0 ORDER BY Num DESC");
    down.Open();
    for (std::int32_t i = 1; i <= 300; ++i) {
        ASSERT_FALSE(up.Eof());
        ASSERT_FALSE(down.Eof());
        ASSERT_EQ(up.Fields(0).AsInteger(), i);
        ASSERT_EQ(down.Fields(0).AsInteger(), 301 - i);
        up.Next();
        down.Next();
    }
    EXPECT_TRUE(up.Eof());
    EXPECT_TRUE(down.Eof());
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         vuzazuz::testing::EngineName);

// ---- what only one engine shows ----

TEST(SqliteConnectionTest, AFileThatIsNoDatabaseIsRefused) {
    vuzazuz::testing::TempDir dir;
    const std::string path = dir.File("junk.db");
    std::ofstream(path) << std::string(4096, 'x');
    TADOConnection connection("sqlite:" + path);
    try {
        connection.Open();
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.Message()).find("not a database"), std::string::npos) << e.Message();
    }
}

TEST(SqliteConnectionTest, ABarePathOpensSqliteInWalMode) {
    vuzazuz::testing::TempDir dir;
    TADOConnection connection(dir.File("bare.db"));
    TADOQuery query(&connection);
    query.SQL().Add("PRAGMA journal_mode");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.Fields(0).AsString(), "wal");
}

// A database that this process has open keeps its locks whatever else the process asks of its file
// (the engine list telling its engine, a read-only session opened and closed beside it): a close of
// any descriptor of the file would end them all, and another program, finding the file nobody's,
// would remove its -wal with what this process writes next.
TEST(SqliteConnectionTest, AFileOpenHereKeepsItsLocksWhateverElseOpensIt) {
    vuzazuz::testing::TempDir dir;
    const std::string path = dir.File("kept.db");
    TADOConnection writer(path);
    writer.Execute("CREATE TABLE T (A INTEGER)");
    writer.Execute("INSERT INTO T VALUES (1)");
    EXPECT_EQ(EngineOf(path).Name, "SQLite");
    (void)LastingConnectionString(path);
    {
        TADOConnection reader(path, TOpenMode::omReadOnly);
        TADOQuery count(&reader);
        count.SQL().Add("SELECT COUNT(*) FROM T");
        count.Open();
        EXPECT_EQ(count.Fields(0).AsInteger(), 1);
    }
    // Another program reads the file and closes it.
    const auto other = vuzazuz::testing::RunProcess({"/usr/bin/sqlite3", path, "SELECT COUNT(*) FROM T"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "1\n");
    EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "the other program took the file for nobody's";
    writer.Execute("INSERT INTO T VALUES (2)");
    writer.Close();
    TADOConnection check(path, TOpenMode::omReadOnly);
    TADOQuery count(&check);
    count.SQL().Add("SELECT COUNT(*) FROM T");
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 2) << "what was written after the other program's read is lost";
}

TEST(SqliteConnectionTest, ASecondProcessWritesWhileThisOneReads) {
    vuzazuz::testing::TempDir dir;
    const std::string url = "sqlite:" + dir.File("shared.db");
    TADOConnection connection(url);
    connection.Execute("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT)");
    connection.Execute("INSERT INTO T (Name) VALUES ('first'), ('second')");
    TADOQuery reader(&connection);
    reader.SQL().Add("SELECT * FROM T ORDER BY Id");
    reader.Open();  // a read is in progress while the other process writes
    ASSERT_EQ(reader.RecordCount(), 2);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            TADOConnection other(url);
            status = other.Execute("INSERT INTO T (Name) VALUES ('from the other process')") == 1 ? 0 : 1;
        } catch (...) {
            status = 2;
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The open walk keeps its snapshot; a fresh one sees the other process's row.
    int walked = 0;
    for (; !reader.Eof(); reader.Next()) {
        ++walked;
    }
    EXPECT_EQ(walked, 2);
    reader.Close();
    reader.Open();
    EXPECT_EQ(reader.RecordCount(), 3);
}

// A walk left part way on a connection lets that connection write after another one did: SQLite
// cannot write from the walk's old snapshot, so the walk lets go of it and carries on from its row.
TEST(SqliteConnectionTest, AWalkPartWayDoesNotKeepItsConnectionFromWriting) {
    vuzazuz::testing::TempDir dir;
    const std::string url = "sqlite:" + dir.File("shared.db");
    TADOConnection connection(url);
    connection.Execute("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT)");
    connection.Execute("INSERT INTO T (Name) VALUES ('a'), ('b'), ('c')");
    TADOQuery reader(&connection);
    reader.SQL().Add("SELECT Name FROM T ORDER BY Id");
    reader.Open();
    ASSERT_EQ(reader.Fields(0).AsString(), "a");
    TADOConnection other(url);
    other.Execute("INSERT INTO T (Name) VALUES ('other')");

    connection.BeginTrans();
    EXPECT_EQ(connection.Execute("INSERT INTO T (Name) VALUES ('own')"), 1);
    connection.CommitTrans();
    EXPECT_EQ(connection.Execute("UPDATE T SET Name = 'a' WHERE Name = 'a'"), 1);
    EXPECT_EQ(reader.Fields(0).AsString(), "a");
    reader.Next();
    EXPECT_EQ(reader.Fields(0).AsString(), "b");
    reader.Next();
    EXPECT_EQ(reader.Fields(0).AsString(), "c");
    TADOQuery count(&other);
    count.SQL().Add("SELECT COUNT(*) FROM T");
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 5);
}

// Two transactions that lock two rows in opposite orders: the server ends one as a deadlock, and
// RunOwnTransaction runs that one again, so both complete.
TEST(PostgresConnectionTest, ATransactionEndedAsADeadlockRunsAgain) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection setup(db.Url());
    setup.Execute("CREATE TABLE T (Id integer PRIMARY KEY, Num integer)");
    setup.Execute("INSERT INTO T VALUES (1, 0), (2, 0)");
    std::atomic<int> firstUpdates{0};
    std::atomic<int> attempts{0};
    const auto run = [&](int first, int second) {
        TADOConnection connection(db.Url());
        return RunOwnTransaction(&connection, [&](TOwnTransaction& transaction) {
            const bool firstAttempt = ++attempts <= 2;
            connection.Execute("UPDATE T SET Num = Num + 1 WHERE Id = " + std::to_string(first));
            if (firstAttempt) {
                // Both hold their first row before either asks for its second.
                ++firstUpdates;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (firstUpdates < 2 && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            connection.Execute("UPDATE T SET Num = Num + 1 WHERE Id = " + std::to_string(second));
            transaction.Commit();
            return true;
        });
    };
    bool done[2] = {false, false};
    std::string errors[2];
    const auto side = [&](int k) {
        try {
            done[k] = run(k + 1, 2 - k);
        } catch (const std::exception& e) {
            errors[k] = e.what();
        }
    };
    std::thread one(side, 0);
    std::thread two(side, 1);
    one.join();
    two.join();
    EXPECT_TRUE(done[0]) << errors[0];
    EXPECT_TRUE(done[1]) << errors[1];
    EXPECT_EQ(attempts, 3);
    TADOQuery q(&setup);
    q.SQL().Add("SELECT SUM(Num) FROM T");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
}

// A statement prepared again leaves its old prepared form to be released with the next statement.
// When that batch fails (a key lock that times out before the release runs), the release goes with
// the statement after it: the server keeps no prepared statement that the session has forgotten.
TEST(PostgresConnectionTest, AReleaseLostWithALockTimeoutGoesWithTheNextStatement) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << vuzazuz::testing::NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection holder(db.Url());
    holder.BeginTrans();
    holder.LockKey("busy");
    (void)holder.Execute("SELECT 1");
    TADOConnection connection(db.Url());
    (void)connection.Execute("SET lock_timeout = 5");
    TADOQuery q(&connection);
    q.SQL().Add("SELECT 1 AS One");
    // Enough runs for the statement to be prepared again more than once.
    for (int run = 0; run < 150; ++run) {
        connection.BeginTrans();
        connection.LockKey("busy");
        EXPECT_THROW(q.Open(), EDatabaseBusy) << run;
        q.Close();
        connection.RollbackTrans();
    }
    holder.RollbackTrans();
    TADOQuery kept(&connection);
    kept.SQL().Add(
        "SELECT COUNT(*) AS C FROM pg_prepared_statements WHERE statement LIKE 'SELECT 1 AS One%'");
    kept.Open();
    EXPECT_EQ(kept.FieldByName("C").AsInteger(), 1);
    q.Open();
    EXPECT_EQ(q.FieldByName("One").AsInteger(), 1);
}

// A statement prepared again as the first of a snapshot sends its old form's release in the round
// trip that starts the snapshot: the release must not become the first query of the snapshot's
// transaction, which would leave the server unable to give it its isolation level.
TEST(PostgresConnectionTest, AReleaseGoesBeforeASnapshotThatBeginsWithTheStatement) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << vuzazuz::testing::NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection connection(db.Url());
    TADOQuery q(&connection);
    q.SQL().Add("SELECT current_setting('transaction_isolation') AS Isolation");
    // Enough runs for the statement to be prepared again more than once, each as a snapshot's first.
    for (int run = 0; run < 150; ++run) {
        TTransactionGuard snapshot(connection, TTransactionKind::tkSnapshot);
        q.Open();
        ASSERT_EQ(q.FieldByName("Isolation").AsString(), "repeatable read") << run;
        q.Close();
        snapshot.Commit();
    }
}

// The file's journal mode as its header records it: "wal" or the rollback journal.
std::string HeaderJournal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    in.read(header, sizeof header);
    return header[18] == 2 && header[19] == 2 ? "wal" : "rollback";
}

// A file with two rows in table T, in WAL mode or with a rollback journal; every connection closed.
std::string MakeFile(const vuzazuz::testing::TempDir& dir, bool wal) {
    const std::string path = dir.File(wal ? "wal.db" : "journal.db");
    TADOConnection maker(path);
    maker.Execute("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT)");
    maker.Execute("INSERT INTO T (Name) VALUES ('a'), ('b')");
    if (!wal) {
        TADOQuery q(&maker);
        q.SQL().Add("PRAGMA journal_mode=DELETE");
        q.Open();
    }
    return path;
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SqliteConnectionTest, OnlyCreatingOpensAMissingFile) {
    vuzazuz::testing::TempDir dir;
    const std::string path = dir.File("typo.db");
    for (const TOpenMode mode : {TOpenMode::omReadWrite, TOpenMode::omReadOnly}) {
        TADOConnection connection("sqlite:" + path, mode);
        try {
            connection.Open();
            ADD_FAILURE() << "opened a missing file";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "no such database file: " + path);
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(SqliteConnectionTest, OpeningKeepsTheJournalModeOfAnExistingFile) {
    for (const TOpenMode mode :
         {TOpenMode::omReadWriteCreate, TOpenMode::omReadWrite, TOpenMode::omReadOnly}) {
        vuzazuz::testing::TempDir dir;
        const std::string path = MakeFile(dir, false);
        ASSERT_EQ(HeaderJournal(path), "rollback");
        {
            TADOConnection connection(path, mode);
            TADOQuery q(&connection);
            q.SQL().Add("SELECT COUNT(*) AS C FROM T");
            q.Open();
            EXPECT_EQ(q.FieldByName("C").AsInteger(), 2);
        }
        EXPECT_EQ(HeaderJournal(path), "rollback") << static_cast<int>(mode);
        EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"journal.db"});
    }
}

TEST(SqliteConnectionTest, ReadingOnlyLeavesTheFilesAsTheyWere) {
    for (const bool wal : {true, false}) {
        vuzazuz::testing::TempDir dir;
        const std::string path = MakeFile(dir, wal);
        const std::vector<std::string> before = DirectoryEntries(dir.Path());
        const std::string bytes = vuzazuz::testing::ReadBytes(path);
        {
            TADOConnection connection(path, TOpenMode::omReadOnly);
            TADOQuery q(&connection);
            q.SQL().Add("SELECT * FROM T");
            q.Open();
            EXPECT_EQ(q.RecordCount(), 2);
            q.Close();
            EXPECT_THROW(connection.Execute("DELETE FROM T"), EDatabaseError);
        }
        EXPECT_EQ(DirectoryEntries(dir.Path()), before) << wal;
        EXPECT_EQ(vuzazuz::testing::ReadBytes(path), bytes) << wal;
        EXPECT_EQ(HeaderJournal(path), wal ? "wal" : "rollback");
    }
}

// A WAL file waits for the disk only at checkpoints (synchronous NORMAL): a setting of the
// connection, not of the file, which another program's connection does not see. A file with a
// rollback journal keeps the library's default.
TEST(SqliteConnectionTest, WalFilesAreSyncedAtCheckpointsOnly) {
    struct Case {
        bool wal;
        TOpenMode mode;
    };
    const Case cases[] = {{true, TOpenMode::omReadWriteCreate},
                          {true, TOpenMode::omReadWrite},
                          {false, TOpenMode::omReadWriteCreate},
                          {false, TOpenMode::omReadWrite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wal ? "wal " : "rollback ") + std::to_string(static_cast<int>(c.mode)));
        vuzazuz::testing::TempDir dir;
        const std::string path = MakeFile(dir, c.wal);
        vuzazuz::testing::SqlitePeer peer(path);
        const std::string byDefault = peer.Read("PRAGMA synchronous");
        ASSERT_FALSE(byDefault.empty());
        TADOConnection connection(path, c.mode);
        TADOQuery q(&connection);
        q.SQL().Add("PRAGMA synchronous");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), c.wal ? "1" : byDefault);
        EXPECT_EQ(peer.Read("PRAGMA synchronous"), byDefault);
    }
    // A file this program creates is a WAL file from its first statement.
    vuzazuz::testing::TempDir dir;
    TADOConnection created(dir.File("new.db"));
    TADOQuery q(&created);
    q.SQL().Add("PRAGMA synchronous");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "1");
}

// A user who may read the file but write neither it nor its directory.
TEST(SqliteConnectionTest, ReadingOnlyNeedsNoWriteAccess) {
    for (const bool wal : {true, false}) {
        vuzazuz::testing::TempDir dir;
        const std::string path = MakeFile(dir, wal);
        const std::vector<std::string> before = DirectoryEntries(dir.Path());
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // root writes anything: the check runs as nobody then.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                _exit(4);
            }
            int status = 0;
            try {
                TADOConnection connection(path, TOpenMode::omReadOnly);
                TADOQuery q(&connection);
                q.SQL().Add("SELECT * FROM T");
                q.Open();
                status = q.RecordCount() == 2 ? 0 : 1;
            } catch (...) {
                status = 2;
            }
            _exit(status);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ::chmod(dir.Path().c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << wal;
        EXPECT_EQ(DirectoryEntries(dir.Path()), before) << wal;
    }
}

// With a rollback journal (a file another program made) a reader's lock keeps every other program
// from writing, so no read lock outlives the call that took it: a peer without a busy timeout
// writes after every call, whatever results stand open, in and after transactions.
TEST(SqliteConnectionTest, NoReadLockOutlivesItsCallOnARollbackJournal) {
    vuzazuz::testing::TempDir dir;
    const std::string path = MakeFile(dir, false);
    vuzazuz::testing::SqlitePeer peer(path);
    TADOConnection connection(path);
    TADOQuery q(&connection);
    const auto open = [&q](const char* sql) {
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(sql);
        q.Open();
    };
    const auto peerWrites = [&peer](const char* when) {
        EXPECT_EQ(peer.Write("INSERT INTO T (Name) VALUES ('peer')"), "") << when;
    };

    open("SELECT * FROM T ORDER BY Id");
    peerWrites("a result standing at its first row");
    EXPECT_EQ(q.FieldByName("Name").AsString(), "a");
    q.Next();
    peerWrites("a result walked part way");
    EXPECT_EQ(q.FieldByName("Name").AsString(), "b");
    EXPECT_EQ(q.RecordCount(), 2);  // the rows as they were at Open

    connection.BeginTrans();
    open("SELECT Name FROM T ORDER BY Id");
    connection.CommitTrans();
    peerWrites("a write transaction's result standing after its commit");

    // A short snapshot is one moment: the peer waits for its end.
    connection.BeginTrans(TTransactionKind::tkSnapshot);
    open("SELECT COUNT(*) AS C FROM T");
    EXPECT_NE(peer.Write("INSERT INTO T (Name) VALUES ('peer')"), "");
    connection.CommitTrans();
    peerWrites("after a snapshot");

    // A long run of reads takes no lock of its own: each read sees the file as it is then.
    connection.BeginTrans(TTransactionKind::tkLongRead);
    open("SELECT COUNT(*) AS C FROM T");
    const std::int32_t counted = q.FieldByName("C").AsInteger();
    peerWrites("a long run's result standing");
    open("SELECT COUNT(*) AS C FROM T");
    EXPECT_EQ(q.FieldByName("C").AsInteger(), counted + 1);
    // Its first write begins a write transaction: the peer waits for its end, which undoes it.
    EXPECT_EQ(connection.Execute("INSERT INTO T (Name) VALUES ('own')"), 1);
    EXPECT_NE(peer.Write("INSERT INTO T (Name) VALUES ('peer')"), "");
    connection.RollbackTrans();
    peerWrites("after the long run");
    open("SELECT COUNT(*) AS C FROM T WHERE Name = 'own'");
    EXPECT_EQ(q.FieldByName("C").AsInteger(), 0);
}

// Rows beyond what Open reads into memory stay in the engine until the walk reaches them: memory
// stays bounded, and the statement of that result holds its read lock until the walk's end.
TEST(SqliteConnectionTest, ALargeResultIsReadAsTheWalkGoesOn) {
    vuzazuz::testing::TempDir dir;
    const std::string path = MakeFile(dir, false);
    vuzazuz::testing::SqlitePeer peer(path);
    TADOConnection connection(path);
    constexpr int kMegabyte = 1 << 20;
    const int rows = static_cast<int>(2 * (sqlite::kKeptResultBytes / kMegabyte)) + 2;
    connection.Execute("CREATE TABLE B (Id INTEGER PRIMARY KEY, Data BLOB)");
    connection.Execute("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                       std::to_string(rows) + ") INSERT INTO B (Id, Data) SELECT n, zeroblob(" +
                       std::to_string(kMegabyte) + " + n) FROM c");
    TADOQuery q(&connection);
    q.SQL().Add("SELECT Id, Data FROM B ORDER BY Id");
    q.Open();
    EXPECT_NE(peer.Write("INSERT INTO T (Name) VALUES ('peer')"), "") << "the rest is still the engine's";
    int n = 0;
    for (; !q.Eof(); q.Next()) {
        ++n;
        ASSERT_EQ(q.FieldByName("Id").AsInteger(), n);
        rtl::TMemoryStream data;
        q.FieldByName("Data").SaveToStream(data);
        ASSERT_EQ(data.Size(), kMegabyte + n);
        if (n == rows / 2) {
            EXPECT_EQ(q.RecordCount(), rows);
        }
    }
    EXPECT_EQ(n, rows);
    EXPECT_EQ(q.RecordCount(), rows);
    EXPECT_EQ(peer.Write("INSERT INTO T (Name) VALUES ('peer')"), "") << "at the end of the walk";
}

// Columns declared with a date type hold ISO text, as other programs write them; others a day count.
TEST(SqliteConnectionTest, DateColumnsReceiveIsoText) {
    struct Case {
        const char* declared;
        double value;
        const char* type;
        const char* stored;
    };
    const Case cases[] = {
        {"TIMESTAMP", 45123.5, "text", "2023-07-16 12:00:00"},
        {"DATETIME", 45123.5 + 0.25 / 86400.0, "text", "2023-07-16 12:00:00.250"},
        {"DATE", 45123.0, "text", "2023-07-16"},
        {"DOUBLE PRECISION", 45123.5, "real", "45123.5"},
    };
    for (const Case& c : cases) {
        vuzazuz::testing::TempDir dir;
        TADOConnection connection(dir.File("d.db"));
        connection.Execute(std::string("CREATE TABLE D (Id INTEGER, V ") + c.declared + ")");
        TADOQuery q(&connection);
        q.SQL().Add("INSERT INTO D (Id, V) VALUES (1, :V)");
        q.ParamByName("V").Value = rtl::Variant::FromDateTime(c.value);
        ASSERT_EQ(q.ExecSQL(), 1);
        q.SQL().Clear();
        q.SQL().Add("UPDATE D SET V = :V WHERE Id = 1");
        q.ParamByName("V").Value = c.value;  // a plain double, as the statements set date-times
        ASSERT_EQ(q.ExecSQL(), 1);
        q.SQL().Clear();
        q.SQL().Add("SELECT typeof(V) AS T, CAST(V AS TEXT) AS S FROM D WHERE V = :V");
        q.ParamByName("V").Value = c.value;
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1) << c.declared;
        EXPECT_EQ(q.FieldByName("T").AsString(), c.type) << c.declared;
        EXPECT_EQ(q.FieldByName("S").AsString(), c.stored) << c.declared;
    }
}

TEST(SqliteConnectionTest, DateColumnsReadIsoTextAndDayCounts) {
    vuzazuz::testing::TempDir dir;
    TADOConnection connection(dir.File("d.db"));
    connection.Execute("CREATE TABLE D (Id INTEGER, V DATETIME)");
    connection.Execute("INSERT INTO D VALUES (1, '2023-07-16 12:00:00'), (2, 45123.5), (3, '2023-07-16')");
    TADOQuery q(&connection);
    q.SQL().Add("SELECT * FROM D ORDER BY Id");
    q.Open();
    for (const double expected : {45123.5, 45123.5, 45123.0}) {
        const rtl::Variant v = q.FieldByName("V").Value();
        EXPECT_EQ(v.VarType(), rtl::TVarType::varDate);
        EXPECT_NEAR(v.AsDouble(), expected, 1e-8);
        q.Next();
    }
}

// Results whose columns all have a binary form the driver reads come in that form (bytea as its
// bytes, not as hex text); one numeric column keeps a result in text form. Every value reads back
// the same either way: kind, bits and text.
TEST(PostgresConnectionTest, BinaryResultsReadAsTheirTextFormDoes) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection connection(db.Url());
    TADOQuery q(&connection);
    const auto read = [&q](const std::string& sql) {
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(sql);
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1) << sql;
        return std::pair(q.FieldByName("V").Value(), q.FieldByName("V").IsNull());
    };
    const char* const cases[] = {
        "true::boolean",
        "false::boolean",
        "(-32768)::smallint",
        "32767::smallint",
        "(-2147483648)::integer",
        "2147483647::integer",
        "(-9223372036854775808)::bigint",
        "9223372036854775807::bigint",
        "7::bigint",
        "4294967295::oid",
        "12::oid",
        "0.1::real",
        "1.17549435e-38::real",
        "3.4028235e38::real",
        "1e-45::real",
        "(-0.0)::real",
        "'NaN'::real",
        "'-Infinity'::real",
        "0.1::double precision",
        "45123.123456789012::double precision",
        "5e-324::double precision",
        "1.7976931348623157e308::double precision",
        "(-0.0)::double precision",
        "'NaN'::double precision",
        "'Infinity'::double precision",
        "'2024-02-29'::date",
        "'1899-12-30'::date",
        "'1600-03-01'::date",
        "'0044-03-15 BC'::date",
        "'12000-01-01'::date",
        "'infinity'::date",
        "'-infinity'::date",
        "'2024-05-17 13:45:10.25'::timestamp",
        "'2023-07-16 12:00:00'::timestamp",
        "'1999-12-31 23:59:59.999999'::timestamp",
        "'1900-02-28 12:00:00.0005'::timestamp",
        "'1899-12-29 23:59:59.5'::timestamp",
        "'0001-01-01 00:00:00 BC'::timestamp",
        "'infinity'::timestamp",
        "'-infinity'::timestamp",
        "'13:45:10.125'::time",
        "'00:00:00'::time",
        "'23:59:59.999999'::time",
        "'ab  '::char(6)",
        "'      '::char(6)",
        "'cd  '::varchar(8)",
        "''::text",
        "'grüße'::text",
        "'pg_class'::name",
        "'\\x00ff10'::bytea",
        "''::bytea",
        "NULL::integer",
        "NULL::bytea",
        "NULL::timestamp",
    };
    for (const char* value : cases) {
        const auto [binary, binaryNull] = read(std::string("SELECT ") + value + " AS V");
        const auto [text, textNull] = read(std::string("SELECT ") + value + " AS V, 0::numeric AS N");
        EXPECT_EQ(binaryNull, textNull) << value;
        ASSERT_EQ(binary.VarType(), text.VarType()) << value;
        if (binary.VarType() == rtl::TVarType::varDouble || binary.VarType() == rtl::TVarType::varDate) {
            const double a = binary.AsDouble();
            const double b = text.AsDouble();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << value << ": " << a << " against " << b;
        } else {
            EXPECT_EQ(binary.AsString(), text.AsString()) << value;
        }
    }
}

// A template read whole: every byte of a large bytea value, by value and through a stream.
TEST(PostgresConnectionTest, LargeBlobsReadBackWhole) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection connection(db.Url());
    connection.Execute("CREATE TABLE B (Id integer, Size integer, Data bytea)");
    std::string bytes;
    for (std::uint32_t i = 0; i < 3 * 1024 * 1024; ++i) {
        bytes.push_back(static_cast<char>((i * 7919U) >> 3));
    }
    TADOQuery q(&connection);
    q.SQL().Add("INSERT INTO B (Id, Size, Data) VALUES (1, :S, :DATA)");
    q.ParamByName("S").Value = static_cast<std::int32_t>(bytes.size());
    q.ParamByName("DATA").DataType = TFieldType::ftBlob;
    q.ParamByName("DATA").Value = bytes;
    ASSERT_EQ(q.ExecSQL(), 1);
    q.SQL().Clear();
    q.SQL().Add("SELECT * FROM B WHERE Id=:I");
    q.ParamByName("I").Value = std::int32_t{1};
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("Size").AsInteger(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_TRUE(q.FieldByName("Data").Value().AsString() == bytes);
    rtl::TMemoryStream stream;
    q.FieldByName("Data").SaveToStream(stream);
    EXPECT_TRUE(stream.View() == bytes);
}

// Rows are read as the server sends them: part way through a result larger than any buffer, the
// server is still sending it; nothing holds the whole result. A count asked part way is exact.
TEST(PostgresConnectionTest, ALargeResultIsReadAsItComes) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection connection(db.Url());
    TADOQuery pid(&connection);
    pid.SQL().Add("SELECT pg_backend_pid() AS P");
    pid.Open();
    const std::int32_t backend = pid.FieldByName("P").AsInteger();
    pid.Close();
    // 1,000 rows of 200 KB: 200 MB.
    TADOQuery big(&connection);
    big.SQL().Add(
        "SELECT g AS N, decode(repeat('ab', 100000 + g), 'hex') AS B FROM generate_series(1, :K) AS g");
    big.ParamByName("K").Value = std::int32_t{1000};
    big.Open();
    ASSERT_FALSE(big.Eof());
    EXPECT_EQ(big.FieldByName("N").AsInteger(), 1);

    TADOConnection watcher(db.Url());
    TADOQuery state(&watcher);
    state.SQL().Add("SELECT state FROM pg_stat_activity WHERE pid=:P");
    state.ParamByName("P").Value = backend;
    state.Open();
    ASSERT_EQ(state.RecordCount(), 1);
    EXPECT_EQ(state.Fields(0).AsString(), "active");
    state.Close();

    std::int32_t n = 0;
    for (; !big.Eof(); big.Next()) {
        ++n;
        ASSERT_EQ(big.FieldByName("N").AsInteger(), n);
        const std::string bytes = big.FieldByName("B").AsString();
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(100000 + n));
        ASSERT_EQ(bytes.front(), '\xab');
        if (n == 500) {
            EXPECT_EQ(big.RecordCount(), 1000);
        }
    }
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(big.RecordCount(), 1000);

    // A result closed part way leaves the connection ready for the next statement.
    big.Open();
    big.Next();
    big.Close();
    pid.Open();
    EXPECT_EQ(pid.FieldByName("P").AsInteger(), backend);
}

// An error that the server meets part way through a result comes as the engine's error, and the
// connection stays usable.
TEST(PostgresConnectionTest, AnErrorPartWayThroughTheRowsIsAnEngineError) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    TADOConnection connection(db.Url());
    TADOQuery q(&connection);
    q.SQL().Add("SELECT 10 / (3 - g) AS V FROM generate_series(1, 5) AS g");
    try {
        q.Open();
        for (; !q.Eof(); q.Next()) {
        }
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("division by zero"), std::string::npos) << e.Message();
    }
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("SELECT 1 AS V");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

TEST(PostgresConnectionTest, AMissingServerIsAnError) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    // Port 1 on the loopback has no server.
    TADOConnection connection("postgresql://vuzazuz:x@127.0.0.1:1/none?connect_timeout=5");
    try {
        connection.Open();
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("127.0.0.1"), std::string::npos) << e.Message();
    }
}

TEST(PostgresConnectionTest, AWrongPasswordIsAnError) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TADOConnection connection(vuzazuz::testing::WithPassword(vuzazuz::testing::PostgresUrl(), "wrong"));
    try {
        connection.Open();
        FAIL() << "expected an error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("password authentication failed"), std::string::npos) << e.Message();
    }
}

}  // namespace
}  // namespace ado
