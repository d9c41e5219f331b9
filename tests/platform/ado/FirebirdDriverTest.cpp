// The Firebird driver against the real embedded engine, on database files in a temporary directory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/DataSet.h"
#include "platform/ado/Driver.h"
#include "platform/ado/firebird/Fbclient.h"
#include "platform/ado/firebird/FirebirdDriver.h"
#include "platform/ado/firebird/FirebirdTarget.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "support/TempDir.h"

namespace ado::firebird {
namespace {

using vuzazuz::testing::TempDir;

// Statements with their values, as the query layer hands them over.
struct Values {
    std::vector<rtl::Variant> held;
    std::vector<BoundValue> bound;
    Values(std::initializer_list<rtl::Variant> values) : held(values) {
        for (const rtl::Variant& v : held) {
            bound.push_back({TFieldType::ftUnknown, &v});
        }
    }
};

std::int64_t Exec(DriverConnection& db, const std::string& sql, const Values& values = {}) {
    return db.Execute(ParseSql(sql), values.bound);
}

std::unique_ptr<DriverResult> Query(DriverConnection& db, const std::string& sql, const Values& values = {}) {
    return db.Open(ParseSql(sql), values.bound);
}

// The first column of every row.
std::vector<rtl::Variant> Column(DriverConnection& db, const std::string& sql, const Values& values = {}) {
    std::vector<rtl::Variant> out;
    for (auto rows = Query(db, sql, values); !rows->Eof(); rows->Next()) {
        out.push_back(rows->Value(0));
    }
    return out;
}

std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

class FirebirdDriver : public ::testing::Test {
  protected:
    [[nodiscard]] std::string Url(const std::string& name = "explorer.fdb") const {
        return "firebird:" + dir_.File(name);
    }
    [[nodiscard]] std::unique_ptr<DriverConnection> Open(TOpenMode mode = TOpenMode::omReadWriteCreate,
                                                         const std::string& name = "explorer.fdb") const {
        return Connect(Url(name), mode);
    }

    TempDir dir_;
};

TEST_F(FirebirdDriver, MakesAMissingFileOnlyWhenAskedAndOpensItAgain) {
    const std::string path = dir_.File("explorer.fdb");
    for (const TOpenMode mode : {TOpenMode::omReadWrite, TOpenMode::omReadOnly}) {
        EXPECT_EQ(Message([&] { (void)Open(mode); }), "no such database file: " + path);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        auto db = Open();
        Exec(*db, "CREATE TABLE T (A INTEGER)");
        Exec(*db, "INSERT INTO T (A) VALUES (7)");
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    auto again = Open(TOpenMode::omReadWrite);
    EXPECT_EQ(Column(*again, "SELECT A FROM T"), std::vector<rtl::Variant>{rtl::Variant(7)});
    // Made in dialect 3 with pages that hold a template's segments in few of them.
    EXPECT_EQ(Column(*again, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"),
              std::vector<rtl::Variant>{rtl::Variant(3)});
    EXPECT_EQ(Column(*again, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"),
              std::vector<rtl::Variant>{rtl::Variant(16384)});
    EXPECT_EQ(Column(*again, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"),
              std::vector<rtl::Variant>{rtl::Variant("NONE")});
}

// A path without a scheme goes to Firebird where it names a Firebird file, as its first page tells,
// and to SQLite otherwise (a SQLite file, another file, no file yet).
TEST_F(FirebirdDriver, ABarePathOfAFirebirdFileOpensItHere) {
    const std::string path = dir_.File("explorer.fdb");
    { Exec(*Open(), "CREATE TABLE T (A INTEGER)"); }
    EXPECT_EQ(EngineOf(path).Name, "Firebird");
    auto db = ConnectDriver(path, TOpenMode::omReadWrite);
    EXPECT_EQ(db->Tables(), std::vector<std::string>{"T"});
    EXPECT_EQ(LastingConnectionString(path), "firebird:" + path);
    // The name tells, not what the file holds: nothing is opened to find out.
    for (const std::string& other : {dir_.File("missing.fdb"), dir_.File("OLD.GDB")}) {
        EXPECT_EQ(EngineOf(other).Name, "Firebird") << other;
    }
    for (const std::string& other :
         {dir_.File("explorer.db"), dir_.File("explorer.fdb.bak"), dir_.File("fdb")}) {
        EXPECT_EQ(EngineOf(other).Name, "SQLite") << other;
    }
}

TEST_F(FirebirdDriver, AFileThatIsNoDatabaseIsRefusedWithTheEnginesMessage) {
    const std::string path = dir_.File("notes.fdb");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("these are notes, not a database\n", f);
    std::fclose(f);
    const std::string message = Message([&] { (void)Open(TOpenMode::omReadWriteCreate, "notes.fdb"); });
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("I/O error"), std::string::npos) << message;
}

TEST(FirebirdTarget, ReadsBothFormsAndRefusesWhatNamesNoDatabase) {
    const struct {
        const char* url;
        bool embedded;
        const char* database;
        const char* user;
        const char* password;
    } cases[] = {
        {"firebird:/srv/explorer.fdb", true, "/srv/explorer.fdb", "", ""},
        {"FIREBIRD:relative/explorer.fdb", true, "relative/explorer.fdb", "", ""},
        {"firebird:a%20b.fdb", true, "a%20b.fdb", "", ""},  // a path is taken as written
        {"firebird://sysdba:p%40ss:w@db.example:3051/srv/explorer.fdb", false,
         "db.example/3051:/srv/explorer.fdb", "sysdba", "p@ss:w"},
        {"firebird://db.example//srv/explorer.fdb", false, "db.example:/srv/explorer.fdb", "", ""},
        {"firebird://u@db.example/employee", false, "db.example:employee", "u", ""},
        {"firebird://u:pw@db.example/C:/data/explorer.fdb", false, "db.example:C:/data/explorer.fdb", "u",
         "pw"},
        {"firebird://u:pw@[::1]:3050/srv/a%20b.fdb", false, "[::1]/3050:/srv/a b.fdb", "u", "pw"},
    };
    for (const auto& c : cases) {
        const TFirebirdTarget target = ParseFirebirdTarget(c.url);
        EXPECT_EQ(target.Embedded, c.embedded) << c.url;
        EXPECT_EQ(target.Database, c.database) << c.url;
        EXPECT_EQ(target.User, c.user) << c.url;
        EXPECT_EQ(target.Password, c.password) << c.url;
    }
    const struct {
        const char* url;
        const char* says;
    } refused[] = {
        {"firebird:", "names no database file"},
        {"", "names no database file"},
        {"firebird://u:secret@host", "names no database after its host"},
        {"firebird://u:secret@host/", "names no database after its host"},
        {"firebird://u:secret@/srv/a.fdb", "names no host"},
        {"firebird://u:secret@host:port/srv/a.fdb", "has a port that is not a number: port"},
        {"firebird://u:secret@[::1/srv/a.fdb", "without its closing ']'"},
        {"firebird://u:secret@host/srv/a.fdb?role=admin", "has parameters after '?'"},
    };
    for (const auto& r : refused) {
        const std::string message = Message([&] { (void)ParseFirebirdTarget(r.url); });
        EXPECT_NE(message.find(r.says), std::string::npos) << r.url << ": " << message;
        EXPECT_NE(message.find("firebird:PATH for a local file"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
}

// The engine list sends both forms here, in any letter case; a local file's string lasts as its
// absolute path; a failed open does not show the password.
TEST(FirebirdEngine, TakesItsUrlsFromTheEngineList) {
    for (const char* url : {"firebird:explorer.fdb", "Firebird:/srv/x.fdb", "FIREBIRD://u:p@h/db"}) {
        EXPECT_EQ(EngineOf(url).Name, "Firebird") << url;
    }
    EXPECT_EQ(LastingConnectionString("firebird:some/where/../x.fdb"),
              "firebird:" + (std::filesystem::current_path() / "some/x.fdb").string());
    EXPECT_EQ(LastingConnectionString("firebird://u:p@h:3050//srv/x.fdb"),
              "firebird://u:p@h:3050//srv/x.fdb");
    EXPECT_TRUE(Engine().CreatesDatabase);
    const std::string message = Message([] {
        (void)ConnectDriver("firebird://sysdba:s3cret-word@127.0.0.1:1/x.fdb", TOpenMode::omReadWrite);
    });
    EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret-word"), std::string::npos) << message;
}

TEST_F(FirebirdDriver, ValuesComeBackAsTheQueryLayerKnowsThem) {
    auto db = Open();
    Exec(*db,
         "CREATE TABLE V (I INTEGER, S SMALLINT, B BIGINT, D DOUBLE PRECISION, F FLOAT, N NUMERIC(10,2), "
         "VC VARCHAR(20), C CHAR(6), OC VARCHAR(8) CHARACTER SET OCTETS, BL BLOB SUB_TYPE 0, TX BLOB "
         "SUB_TYPE 1, "
         "TS TIMESTAMP, DT DATE, TM TIME, BO BOOLEAN)");
    const double when = rtl::EncodeDateTime({2024, 5, 17, 13, 45, 10, 250});
    Exec(*db, "INSERT INTO V VALUES (:I, :S, :B, :D, :F, :N, :VC, :C, :OC, :BL, :TX, :TS, :DT, :TM, :BO)",
         {rtl::Variant(-7), rtl::Variant(12), rtl::Variant(std::int64_t{5000000000}), rtl::Variant(0.1),
          rtl::Variant(0.5), rtl::Variant(12.34), rtl::Variant("name"), rtl::Variant("ab"),
          rtl::Variant::FromBytes(std::string("\0\x01\xff", 3)), rtl::Variant::FromBytes("binary"),
          rtl::Variant("text blob"), rtl::Variant::FromDateTime(when), rtl::Variant::FromDateTime(when),
          rtl::Variant::FromDateTime(when), rtl::Variant(true)});
    auto row = Query(*db, "SELECT * FROM V");
    ASSERT_FALSE(row->Eof());
    const struct {
        const char* name;
        TFieldType type;
        rtl::Variant value;
    } expected[] = {
        {"I", TFieldType::ftInteger, rtl::Variant(-7)},
        {"S", TFieldType::ftSmallint, rtl::Variant(12)},
        {"B", TFieldType::ftLargeint, rtl::Variant(std::int64_t{5000000000})},
        {"D", TFieldType::ftFloat, rtl::Variant(0.1)},
        {"F", TFieldType::ftFloat, rtl::Variant(0.5)},
        {"N", TFieldType::ftFloat, rtl::Variant(12.34)},
        {"VC", TFieldType::ftString, rtl::Variant("name")},
        {"C", TFieldType::ftFixedChar, rtl::Variant("ab")},
        {"OC", TFieldType::ftVarBytes, rtl::Variant::FromBytes(std::string("\0\x01\xff", 3))},
        {"BL", TFieldType::ftBlob, rtl::Variant::FromBytes("binary")},
        {"TX", TFieldType::ftMemo, rtl::Variant("text blob")},
        {"TS", TFieldType::ftDateTime, rtl::Variant::FromDateTime(when)},
        {"DT", TFieldType::ftDate, rtl::Variant::FromDateTime(std::trunc(when))},
        {"TM", TFieldType::ftTime,
         rtl::Variant::FromDateTime(rtl::EncodeDateTime({1899, 12, 30, 13, 45, 10, 250}))},
        {"BO", TFieldType::ftBoolean, rtl::Variant(true)},
    };
    ASSERT_EQ(row->ColumnCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < row->ColumnCount(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(row->ColumnName(i), e.name);
        EXPECT_EQ(row->ColumnType(i), e.type) << e.name;
        const rtl::Variant value = row->Value(i);
        EXPECT_EQ(value.VarType(), e.value.VarType()) << e.name;
        EXPECT_TRUE(value == e.value) << e.name << ": " << value.AsString() << " for " << e.value.AsString();
    }
    // 32-bit where they fit, whatever the column.
    EXPECT_EQ(Column(*db, "SELECT CAST(5 AS BIGINT) FROM RDB$DATABASE")[0].VarType(),
              rtl::TVarType::varInteger);
}

TEST_F(FirebirdDriver, NullsGoInAndComeOutAsNull) {
    auto db = Open();
    Exec(*db, "CREATE TABLE V (I INTEGER, T TIMESTAMP, BL BLOB SUB_TYPE 0, VC VARCHAR(5))");
    Exec(*db, "INSERT INTO V VALUES (:I, :T, :BL, :VC)",
         {rtl::Null(), rtl::Null(), rtl::Null(), rtl::Variant()});
    auto row = Query(*db, "SELECT * FROM V");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(row->IsNull(i)) << i;
        EXPECT_TRUE(row->Value(i).IsNull()) << i;
    }
    rtl::TMemoryStream stream;
    row->SaveToStream(2, stream);
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(FirebirdDriver, DatesGoBothWaysAsTimestampsAndAsDayCounts) {
    auto db = Open();
    Exec(*db, "CREATE TABLE D (K INTEGER, TS TIMESTAMP, DAYS DOUBLE PRECISION, TXT VARCHAR(30))");
    const double cases[] = {
        rtl::EncodeDateTime({2024, 5, 17, 13, 45, 10, 250}),
        rtl::EncodeDateTime({1899, 12, 30, 6, 0, 0, 0}),       // day 0
        rtl::EncodeDateTime({1899, 12, 29, 18, 0, 0, 0}),      // before it: -1.75
        rtl::EncodeDateTime({1, 1, 1, 0, 0, 0, 0}),            // the first day there is
        rtl::EncodeDateTime({9999, 12, 31, 23, 59, 59, 999}),  // and the last
    };
    int k = 0;
    for (const double when : cases) {
        Exec(*db, "INSERT INTO D (K, TS, DAYS, TXT) VALUES (:K, :T, :T, :T)",
             {rtl::Variant(++k), rtl::Variant::FromDateTime(when)});
    }
    k = 0;
    for (auto rows = Query(*db, "SELECT TS, DAYS, TXT FROM D ORDER BY K"); !rows->Eof(); rows->Next(), ++k) {
        const double when = cases[k];
        EXPECT_EQ(rows->Value(0).VarType(), rtl::TVarType::varDate);
        EXPECT_DOUBLE_EQ(rows->Value(0).AsDouble(), when) << rtl::DateTimeToISO(when);
        EXPECT_EQ(rows->Value(1).VarType(), rtl::TVarType::varDouble);
        EXPECT_EQ(rows->Value(1).AsDouble(), when) << "a day count is stored exactly";
        std::string iso = rtl::DateTimeToISO(when);
        iso[10] = ' ';
        EXPECT_EQ(rows->Value(2).AsString(), iso) << "text columns take the ISO form";
    }
    EXPECT_EQ(k, 5);
    // What the engine itself writes reads as the same moment; a comparison binds a date-time too.
    const double noon = rtl::EncodeDateTime({2001, 2, 3, 12, 0, 0, 0});
    EXPECT_DOUBLE_EQ(Column(*db, "SELECT TIMESTAMP '2001-02-03 12:00:00' FROM RDB$DATABASE")[0].AsDouble(),
                     noon);
    EXPECT_EQ(Column(*db, "SELECT K FROM D WHERE TS = :T", {rtl::Variant::FromDateTime(cases[0])}),
              std::vector<rtl::Variant>{rtl::Variant(1)});
    const std::string message = Message(
        [&] { Exec(*db, "INSERT INTO D (TS) VALUES (:T)", {rtl::Variant::FromDateTime(3000000.0)}); });
    EXPECT_NE(message.find("outside the years 1 to 9999"), std::string::npos) << message;
}

// Every byte value, in a size that takes many segments and a last one that is not full.
std::string LargeTemplate(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 65535) % 256);
    }
    return bytes;
}

TEST_F(FirebirdDriver, TemplatesOfSeveralMegabytesGoInAndComeOutWhole) {
    auto db = Open();
    Exec(*db, "CREATE TABLE T (ID INTEGER, TEMPLATE BLOB SUB_TYPE 0)");
    const std::string big = LargeTemplate(6 * 1024 * 1024 + 123);
    Exec(*db, "INSERT INTO T (ID, TEMPLATE) VALUES (1, :T)", {rtl::Variant::FromBytes(big)});
    Exec(*db, "INSERT INTO T (ID, TEMPLATE) VALUES (2, :T)", {rtl::Variant::FromBytes("")});
    auto rows = Query(*db, "SELECT TEMPLATE FROM T ORDER BY ID");
    const rtl::Variant value = rows->Value(0);
    EXPECT_EQ(value.VarType(), rtl::TVarType::varBytes);
    EXPECT_TRUE(value.AsString() == big) << "a value of " << value.AsString().size() << " bytes";
    rtl::TMemoryStream stream;
    stream.WriteString("head:");
    rows->SaveToStream(0, stream);
    ASSERT_EQ(stream.Size(), static_cast<std::int64_t>(big.size() + 5));
    EXPECT_TRUE(stream.View().substr(5) == big);
    rows->Next();
    EXPECT_FALSE(rows->IsNull(0));
    EXPECT_EQ(rows->Value(0).AsString(), "");
    // A template changed in place, in a transaction, reads back changed.
    db->BeginTransaction(TTransactionKind::tkWrite);
    EXPECT_EQ(
        Exec(*db, "UPDATE T SET TEMPLATE = :T WHERE ID = 1", {rtl::Variant::FromBytes(big.substr(1000))}), 1);
    db->Commit();
    EXPECT_TRUE(Column(*db, "SELECT TEMPLATE FROM T WHERE ID = 1")[0].AsString() == big.substr(1000));
}

TEST_F(FirebirdDriver, EightBitTextGoesInAndComesOutAsItsBytes) {
    auto db = Open();
    Exec(*db, "CREATE TABLE N (NAME VARCHAR(255), FIXED CHAR(20))");
    // Windows-1252, UTF-8 and bytes that are neither.
    const std::string names[] = {"Caf\xe9 \x80 r\xe9sum\xe9",
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e",
                                 std::string("\xff\xfe\x01 x", 5)};
    for (const std::string& name : names) {
        Exec(*db, "INSERT INTO N (NAME, FIXED) VALUES (:N, :N)", {rtl::Variant(name)});
    }
    std::size_t i = 0;
    for (auto rows = Query(*db, "SELECT NAME, FIXED FROM N"); !rows->Eof(); rows->Next(), ++i) {
        EXPECT_EQ(rows->Value(0).AsString(), names[i]);
        EXPECT_EQ(rows->Value(1).AsString(), names[i]) << "CHAR(n) without its padding";
    }
    EXPECT_EQ(i, 3U);
    EXPECT_EQ(Column(*db, "SELECT COUNT(*) FROM N WHERE NAME = :N", {rtl::Variant(names[0])})[0].AsInteger(),
              1);
    const std::string message = Message(
        [&] { Exec(*db, "INSERT INTO N (NAME) VALUES (:N)", {rtl::Variant(std::string(256, 'x'))}); });
    EXPECT_NE(message.find("string right truncation"), std::string::npos) << message;
}

TEST_F(FirebirdDriver, CountsAreExactWhereverTheWalkIs) {
    auto db = Open();
    Exec(*db, "CREATE TABLE R (K INTEGER)");
    for (int k = 1; k <= 10; ++k) {
        Exec(*db, "INSERT INTO R (K) VALUES (:K)", {rtl::Variant(k)});
    }
    auto rows = Query(*db, "SELECT K FROM R ORDER BY K");
    EXPECT_EQ(rows->RowCount(), 10);
    for (int k = 1; k <= 3; ++k, rows->Next()) {
        EXPECT_EQ(rows->Value(0).AsInteger(), k);
    }
    EXPECT_EQ(rows->RowCount(), 10);
    int next = 4;
    for (; !rows->Eof(); rows->Next(), ++next) {
        EXPECT_EQ(rows->Value(0).AsInteger(), next);
    }
    EXPECT_EQ(next, 11);
    EXPECT_EQ(rows->RowCount(), 10);
    EXPECT_EQ(Query(*db, "SELECT K FROM R WHERE K > 10")->RowCount(), 0);
    EXPECT_TRUE(Query(*db, "SELECT K FROM R WHERE K > 10")->Eof());
}

TEST_F(FirebirdDriver, AResultOutlivesTheTransactionItWasReadIn) {
    auto db = Open();
    Exec(*db, "CREATE TABLE T (ID INTEGER, TEMPLATE BLOB SUB_TYPE 0)");
    for (int id = 1; id <= 3; ++id) {
        Exec(*db, "INSERT INTO T VALUES (:I, :T)",
             {rtl::Variant(id), rtl::Variant::FromBytes("template " + std::to_string(id))});
    }
    for (const bool commit : {true, false}) {
        db->BeginTransaction(TTransactionKind::tkSnapshot);
        auto rows = Query(*db, "SELECT ID, TEMPLATE FROM T ORDER BY ID");
        EXPECT_EQ(rows->Value(1).AsString(), "template 1");
        rows->Next();
        commit ? db->Commit() : db->Rollback();
        std::vector<std::string> rest;
        for (; !rows->Eof(); rows->Next()) {
            rest.push_back(rows->Value(1).AsString());
        }
        EXPECT_EQ(rest, (std::vector<std::string>{"template 2", "template 3"})) << commit;
        EXPECT_EQ(rows->RowCount(), 3);
    }
}

TEST_F(FirebirdDriver, ExecuteAnswersTheRowsItChanged) {
    auto db = Open();
    EXPECT_EQ(Exec(*db, "CREATE TABLE R (K INTEGER, V INTEGER)"), 0);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(Exec(*db, "INSERT INTO R (K, V) VALUES (:K, 0)", {rtl::Variant(k)}), 1);
    }
    EXPECT_EQ(Exec(*db, "UPDATE R SET V = 1 WHERE K <= :K", {rtl::Variant(3)}), 3);
    EXPECT_EQ(Exec(*db, "SELECT K FROM R"), -1);
    EXPECT_EQ(Exec(*db, "DELETE * FROM R WHERE V = :V", {rtl::Variant(1)}), 3) << "the Jet form is rewritten";
    EXPECT_EQ(Exec(*db, "DELETE FROM R WHERE K = 99"), 0);
    EXPECT_EQ(Column(*db, "SELECT COUNT(*) FROM R")[0].AsInteger(), 2);
    EXPECT_EQ(Message([&] { (void)Query(*db, "UPDATE R SET V = 2"); }),
              "The statement returns no rows; run it with ExecSQL");
    EXPECT_EQ(Column(*db, "SELECT COUNT(*) FROM R WHERE V = 2")[0].AsInteger(), 0) << "and did not run";
    // One name used twice is one value.
    EXPECT_EQ(Column(*db, "SELECT K FROM R WHERE K = :K OR K = :K + 1 ORDER BY K", {rtl::Variant(4)}),
              (std::vector<rtl::Variant>{rtl::Variant(4), rtl::Variant(5)}));
}

TEST_F(FirebirdDriver, ErrorsCarryTheEnginesMessage) {
    auto db = Open();
    std::string message = Message([&] { (void)Query(*db, "SELECT * FROM NO_SUCH_TABLE"); });
    EXPECT_NE(message.find("Table unknown; NO_SUCH_TABLE"), std::string::npos) << message;
    message = Message([&] { Exec(*db, "SELEKT 1 FROM RDB$DATABASE"); });
    EXPECT_NE(message.find("Token unknown"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
}

// The explorer's item table as `init` lays it out.
TTableSpec ItemTable(const std::string& name = "RBITEM") {
    const auto column = [&](const char* n, TColumnKind kind) { return TColumnSpec{n, n, kind}; };
    return {name,
            name,
            {column("ITEMID", TColumnKind::Key), column("FOLDERID", TColumnKind::Integer),
             column("NAME", TColumnKind::Name), column("MODIFIED", TColumnKind::DateTime),
             column("TEMPLATE", TColumnKind::Blob)}};
}

void Make(DriverConnection& db, const TTableSpec& table) {
    db.BeginTransaction(TTransactionKind::tkWrite);
    for (const std::string& statement : db.CreateTableStatements(table)) {
        (void)db.Execute(ParseSql(statement), {});
    }
    db.Commit();
}

TEST_F(FirebirdDriver, InitMakesTheInterbaseLayoutWithAGeneratorAndATrigger) {
    auto db = Open();
    Make(*db, ItemTable());
    const std::vector<TCatalogColumn> columns = db->Columns("RBITEM");
    ASSERT_EQ(columns.size(), 5U);
    const std::pair<const char*, const char*> expected[] = {{"ITEMID", "INTEGER"},
                                                            {"FOLDERID", "INTEGER"},
                                                            {"NAME", "VARCHAR(255)"},
                                                            {"MODIFIED", "DOUBLE PRECISION"},
                                                            {"TEMPLATE", "BLOB SUB_TYPE 0"}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].Name, expected[i].first);
        EXPECT_EQ(columns[i].DeclaredType, expected[i].second);
    }
    EXPECT_EQ(db->PrimaryKey("RBITEM"), std::vector<std::string>{"ITEMID"});
    EXPECT_EQ(
        Column(*db,
               "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
        std::vector<rtl::Variant>{rtl::Variant("RBITEM_GEN")});
    // The trigger gives ids in order, also to a row whose insert answers its id.
    Exec(*db, "INSERT INTO RBITEM (FOLDERID, NAME) VALUES (0, 'a')");
    auto returned = Query(*db, "INSERT INTO RBITEM (FOLDERID, NAME) VALUES (0, :N) RETURNING ITEMID",
                          {rtl::Variant("b")});
    ASSERT_FALSE(returned->Eof());
    EXPECT_EQ(returned->Value(0), rtl::Variant(2));
    EXPECT_EQ(returned->RowCount(), 1);
    returned->Next();
    EXPECT_TRUE(returned->Eof());
    returned.reset();
    EXPECT_TRUE(db->InsertReturns());
    // An id given is kept.
    Exec(*db, "INSERT INTO RBITEM (ITEMID, FOLDERID, NAME) VALUES (40, 0, 'c')");
    EXPECT_EQ(Column(*db, "SELECT ITEMID FROM RBITEM ORDER BY ITEMID"),
              (std::vector<rtl::Variant>{rtl::Variant(1), rtl::Variant(2), rtl::Variant(40)}));
    // A table of the name made again after it was dropped: its generator goes on from where it was.
    Exec(*db, "DROP TABLE RBITEM");
    Make(*db, ItemTable());
    Exec(*db, "INSERT INTO RBITEM (FOLDERID, NAME) VALUES (0, 'd')");
    EXPECT_EQ(Column(*db, "SELECT ITEMID FROM RBITEM"), std::vector<rtl::Variant>{rtl::Variant(3)});
    // Names made from a long table name stay within the engine's 31 bytes.
    const std::string longName(31, 'L');
    Make(*db, ItemTable(longName));
    Exec(*db, "INSERT INTO " + longName + " (FOLDERID) VALUES (1)");
    EXPECT_EQ(Column(*db, "SELECT ITEMID FROM " + longName), std::vector<rtl::Variant>{rtl::Variant(1)});
}

TEST_F(FirebirdDriver, TheCatalogNamesTablesColumnsAndIndexesExactly) {
    auto db = Open();
    Exec(*db,
         "CREATE TABLE rbfolder (FolderId INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(60), ParentId INTEGER)");
    Exec(*db, "CREATE TABLE \"Mixed Case\" (\"Id\" INTEGER, amount NUMERIC(9,3), code CHAR(4))");
    const std::string index = db->CreateIndexStatement("RBFOLDER_PARENT_NAME", "rbfolder",
                                                       std::vector<std::string>{"ParentId", "Name"}, false);
    Exec(*db, index);
    Exec(*db, db->CreateIndexStatement("\"Mixed_Id\"", "\"Mixed Case\"", std::vector<std::string>{"\"Id\""},
                                       true));
    EXPECT_EQ(db->Tables(), (std::vector<std::string>{"Mixed Case", "RBFOLDER"})) << "user tables only";
    const std::vector<TCatalogColumn> mixed = db->Columns("Mixed Case");
    ASSERT_EQ(mixed.size(), 3U);
    EXPECT_EQ(mixed[0].Name, "Id");
    EXPECT_EQ(mixed[1].DeclaredType, "NUMERIC(9,3)");
    EXPECT_EQ(mixed[2].DeclaredType, "CHAR(4)");
    EXPECT_TRUE(db->Columns("rbfolder").empty()) << "an exact name: the table is RBFOLDER";
    EXPECT_TRUE(db->Columns("NO_SUCH").empty());
    EXPECT_TRUE(db->Columns(std::string(40, 'X')).empty()) << "longer than any name";
    EXPECT_EQ(db->PrimaryKey("RBFOLDER"), std::vector<std::string>{"FOLDERID"});
    EXPECT_TRUE(db->PrimaryKey("Mixed Case").empty());
    const std::vector<TCatalogIndex> indexes = db->Indexes("RBFOLDER");
    ASSERT_EQ(indexes.size(), 2U);
    // The primary key's index (named by the engine) and ours.
    const TCatalogIndex& key = indexes[0].Name == "RBFOLDER_PARENT_NAME" ? indexes[1] : indexes[0];
    const TCatalogIndex& ours = indexes[0].Name == "RBFOLDER_PARENT_NAME" ? indexes[0] : indexes[1];
    EXPECT_EQ(key.Columns, std::vector<std::string>{"FOLDERID"});
    EXPECT_TRUE(key.Unique);
    EXPECT_EQ(ours.Columns, (std::vector<std::string>{"PARENTID", "NAME"}));
    EXPECT_EQ(ours.KeyColumns, 2U);
    EXPECT_FALSE(ours.Unique);
    const std::vector<TCatalogIndex> unique = db->Indexes("Mixed Case");
    ASSERT_EQ(unique.size(), 1U);
    EXPECT_EQ(unique[0].Name, "Mixed_Id");
    EXPECT_TRUE(unique[0].Unique);
    // An inactive index serves nothing.
    Exec(*db, "ALTER INDEX RBFOLDER_PARENT_NAME INACTIVE");
    EXPECT_EQ(db->Indexes("RBFOLDER").size(), 1U);
}

TEST_F(FirebirdDriver, NamesFoldToUpperCaseAndQuotedOnesAreExact) {
    auto db = Open();
    EXPECT_EQ(db->IdentifierCase(), TIdentifierCase::FoldsUpper);
    EXPECT_EQ(db->QuoteIdentifier("Say \"hi\""), "\"Say \"\"hi\"\"\"");
    Exec(*db, "CREATE TABLE " + db->QuoteIdentifier("Say \"hi\"") + " (" + db->QuoteIdentifier("order") +
                  " INTEGER)");
    Exec(*db, "INSERT INTO " + db->QuoteIdentifier("Say \"hi\"") + " VALUES (3)");
    EXPECT_EQ(Column(*db, "SELECT \"order\" FROM \"Say \"\"hi\"\"\""),
              std::vector<rtl::Variant>{rtl::Variant(3)});
    for (const char* word : {"SELECT", "order", "Table", "TIMESTAMP", "value", "ROWS"}) {
        EXPECT_TRUE(db->IsReservedWord(word)) << word;
        EXPECT_NE(Message([&] { Exec(*db, std::string("CREATE TABLE W (") + word + " INTEGER)"); }),
                  "(no error)")
            << word << " is refused by the engine too";
    }
    for (const char* word : {"RBITEM", "Name", "Template", "ItemType", "Size", "Modified", "Deleted"}) {
        EXPECT_FALSE(db->IsReservedWord(word)) << word;
    }
}

TEST_F(FirebirdDriver, LimitAndHeadReadOnlyWhatIsAsked) {
    auto db = Open();
    Exec(*db,
         "CREATE TABLE T (ID INTEGER, TEMPLATE BLOB SUB_TYPE 0, TEXT_TEMPLATE BLOB SUB_TYPE 1 CHARACTER SET "
         "UTF8)");
    const std::string big = LargeTemplate(3 * 1024 * 1024);
    for (int id = 1; id <= 4; ++id) {
        Exec(*db, "INSERT INTO T VALUES (:I, :T, :X)",
             {rtl::Variant(id), rtl::Variant::FromBytes(big),
              rtl::Variant("\xc3\x84\xc3\x96"
                           "bject T")});
    }
    EXPECT_EQ(Query(*db, db->LimitRows("SELECT ID FROM T ORDER BY ID", 2))->RowCount(), 2);
    const std::string heads = "SELECT " + db->HeadExpression("T", "T", "TEMPLATE", "TEMPLATE", 8) +
                              " AS HEAD, " +
                              db->HeadExpression("T", "T", "TEXT_TEMPLATE", "TEXT_TEMPLATE", 6) + " FROM T";
    auto rows = Query(*db, heads);
    EXPECT_EQ(rows->RowCount(), 4);
    EXPECT_EQ(rows->Value(0).AsString(), big.substr(0, 8));
    EXPECT_EQ(rows->Value(1).AsString(),
              "\xc3\x84\xc3\x96"
              "bjec")
        << "six characters of two bytes and one";
}

TEST_F(FirebirdDriver, ASnapshotSeesOneMomentAndHoldsUpNoWriter) {
    auto reader = Open();
    Exec(*reader, "CREATE TABLE R (K INTEGER)");
    Exec(*reader, "INSERT INTO R VALUES (1)");
    auto writer = Open(TOpenMode::omReadWrite);
    reader->BeginTransaction(TTransactionKind::tkSnapshot);
    EXPECT_EQ(Column(*reader, "SELECT COUNT(*) FROM R")[0].AsInteger(), 1);
    // The writer's transaction neither waits for the snapshot nor shows in it.
    writer->BeginTransaction(TTransactionKind::tkWrite);
    Exec(*writer, "INSERT INTO R VALUES (2)");
    Exec(*writer, "UPDATE R SET K = 10 WHERE K = 1");
    writer->Commit();
    EXPECT_EQ(Column(*reader, "SELECT K FROM R"), std::vector<rtl::Variant>{rtl::Variant(1)});
    reader->Commit();
    EXPECT_EQ(Column(*reader, "SELECT K FROM R ORDER BY K"),
              (std::vector<rtl::Variant>{rtl::Variant(2), rtl::Variant(10)}));
}

TEST_F(FirebirdDriver, ReadCommittedWritesSeeWhatOthersCommitted) {
    auto a = Open();
    Exec(*a, "CREATE TABLE R (K INTEGER)");
    auto b = Open(TOpenMode::omReadWrite);
    a->BeginTransaction(TTransactionKind::tkWrite);
    EXPECT_EQ(Column(*a, "SELECT COUNT(*) FROM R")[0].AsInteger(), 0);
    Exec(*b, "INSERT INTO R VALUES (1)");
    EXPECT_EQ(Column(*a, "SELECT COUNT(*) FROM R")[0].AsInteger(), 1);
    a->Rollback();
}

TEST_F(FirebirdDriver, AKeyLockMakesAnotherTransactionWaitUntilTheFirstEnds) {
    auto first = Open();
    auto second = Open(TOpenMode::omReadWrite);
    first->BeginTransaction(TTransactionKind::tkWrite);
    first->LockKey("folder 0/Reports");
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondLocked{false};
    std::atomic<bool> endedBeforeLocked{false};
    std::thread waiter([&] {
        second->BeginTransaction(TTransactionKind::tkWrite);
        second->LockKey("folder 0/Reports");
        endedBeforeLocked = firstEnded.load();
        secondLocked = true;
        second->Commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(secondLocked.load()) << "the second waits while the first holds the key";
    firstEnded = true;
    first->Commit();
    waiter.join();
    EXPECT_TRUE(secondLocked.load());
    EXPECT_TRUE(endedBeforeLocked.load());
    // Another key does not wait (these two keys fall on different lock rows), and the lock ends with
    // its transaction: taking it again at once succeeds.
    first->BeginTransaction(TTransactionKind::tkWrite);
    first->LockKey("folder 0/Reports");
    second->BeginTransaction(TTransactionKind::tkWrite);
    second->LockKey("folder 1/Reports");
    second->Commit();
    first->Rollback();
    second->BeginTransaction(TTransactionKind::tkWrite);
    second->LockKey("folder 0/Reports");
    second->Commit();
    EXPECT_EQ(first->Tables(), std::vector<std::string>{"VUZAZUZ_KEY_LOCKS"});
    EXPECT_EQ(Column(*first, "SELECT COUNT(*) FROM VUZAZUZ_KEY_LOCKS")[0].AsInteger(), kLockSlots)
        << "every lock row made with the table";
}

TEST_F(FirebirdDriver, UpdateConflictsAreBusy) {
    auto a = Open();
    Exec(*a, "CREATE TABLE R (K INTEGER, V INTEGER)");
    Exec(*a, "INSERT INTO R VALUES (1, 0)");
    Exec(*a, "INSERT INTO R VALUES (2, 0)");
    auto b = Open(TOpenMode::omReadWrite);
    // A snapshot that changes a row another transaction changed after it began.
    a->BeginTransaction(TTransactionKind::tkSnapshot);
    EXPECT_EQ(Column(*a, "SELECT COUNT(*) FROM R")[0].AsInteger(), 2);
    Exec(*b, "UPDATE R SET V = 1 WHERE K = 1");
    try {
        Exec(*a, "UPDATE R SET V = 2 WHERE K = 1");
        ADD_FAILURE() << "the snapshot wrote over a change it could not see";
    } catch (const EDatabaseBusy& e) {
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"), std::string::npos)
            << e.what();
    }
    a->Rollback();
    // A write that waited for a row another transaction changed, and that one committed.
    a->BeginTransaction(TTransactionKind::tkWrite);
    Exec(*a, "UPDATE R SET V = 3 WHERE K = 2");
    std::atomic<bool> busy{false};
    std::atomic<bool> aEnded{false};
    std::atomic<bool> waitedForA{false};
    std::thread other([&] {
        b->BeginTransaction(TTransactionKind::tkWrite);
        try {
            Exec(*b, "UPDATE R SET V = 4 WHERE K = 2");
        } catch (const EDatabaseBusy&) {
            busy = true;
        }
        waitedForA = aEnded.load();
        b->Rollback();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    aEnded = true;
    a->Commit();
    other.join();
    EXPECT_TRUE(waitedForA.load()) << "the second write waits for the first";
    EXPECT_TRUE(busy.load()) << "and runs again rather than write over what it did not see";
    EXPECT_EQ(Column(*a, "SELECT V FROM R WHERE K = 2"), std::vector<rtl::Variant>{rtl::Variant(3)});
}

TEST_F(FirebirdDriver, AReadOnlySessionChangesNothing) {
    {
        auto db = Open();
        Exec(*db, "CREATE TABLE R (K INTEGER)");
        Exec(*db, "INSERT INTO R VALUES (1)");
    }
    auto db = Open(TOpenMode::omReadOnly);
    EXPECT_EQ(Column(*db, "SELECT K FROM R"), std::vector<rtl::Variant>{rtl::Variant(1)});
    const std::string message = Message([&] { Exec(*db, "INSERT INTO R VALUES (2)"); });
    EXPECT_NE(message.find("read-only transaction"), std::string::npos) << message;
    db->BeginTransaction(TTransactionKind::tkWrite);
    EXPECT_NE(Message([&] { Exec(*db, "DELETE FROM R"); }), "(no error)");
    db->LockKey("anything");  // nothing for it to guard, and nothing made for it
    db->Rollback();
    EXPECT_EQ(db->Tables(), std::vector<std::string>{"R"});
    EXPECT_EQ(Column(*db, "SELECT K FROM R"), std::vector<rtl::Variant>{rtl::Variant(1)});
}

TEST_F(FirebirdDriver, TheFileRemovedOrReplacedUnderTheConnectionIsAnError) {
    auto db = Open();
    EXPECT_NO_THROW(db->CheckStillThere());
    const std::string path = dir_.File("explorer.fdb");
    { auto other = Open(TOpenMode::omReadWriteCreate, "other.fdb"); }
    std::filesystem::rename(dir_.File("other.fdb"), path);
    std::string message = Message([&] { db->CheckStillThere(); });
    EXPECT_EQ(message,
              "the database file " + path +
                  " was replaced by another file while this program had it open; what it read came from "
                  "the file it had opened, which is no longer at that name");
    Exec(*db, "CREATE TABLE T (A INTEGER)");
    Exec(*db, "INSERT INTO T VALUES (1)");
    std::filesystem::remove(path);
    message = Message([&] { db->CheckStillThere(); });
    EXPECT_EQ(message,
              "the database file " + path +
                  " was removed while this program had it open: what it wrote went into the file it had "
                  "opened, which is no longer at that name, and is lost with it");
}

TEST(Fbclient, LoadsEveryFunctionTheDriverCalls) {
    const TFbclient& fb = Fbclient();
#define VUZAZUZ_EXPECT_LOADED(name) EXPECT_NE(fb.name, nullptr) << #name;
    VUZAZUZ_FBCLIENT_FUNCTIONS(VUZAZUZ_EXPECT_LOADED)
#undef VUZAZUZ_EXPECT_LOADED
    EXPECT_EQ(&Fbclient(), &fb) << "loaded once";
}

TEST(Fbclient, AMissingOrWrongLibraryIsNamedWithItsPackage) {
    const struct {
        const char* soname;
        const char* says;
    } cases[] = {
        {"libfbclient-not-installed.so.2",
         "Firebird client library libfbclient-not-installed.so.2 cannot be loaded"},
        {"libsqlite3.so.0", "Firebird client library libsqlite3.so.0 has no fb_interpret"},
    };
    for (const auto& c : cases) {
        const std::string message = Message([&] { (void)LoadFbclient(c.soname); });
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    EXPECT_NE(Message([&] {
                  (void)LoadFbclient("libfbclient-not-installed.so.2");
              }).find("the package libfbclient2 installs it"),
              std::string::npos);
}

// The test server's URL, which its fixture leaves in the build tree; empty where none runs.
std::string ServerUrl() {
    std::ifstream in(std::string(VUZAZUZ_BINARY_DIR) + "/fb-test/server/url");
    std::string url;
    std::getline(in, url);
    return url;
}

// A throwaway server, where the tests' fixture could start one (it needs firebird3.0-server).
TEST(FirebirdServer, ReachesADatabaseOnAServerWithAPassword) {
    const std::string url = ServerUrl();
    if (url.empty()) {
        GTEST_SKIP()
            << "Firebird server skipped: firebird3.0-server is not installed, so no test server runs";
    }
    auto db = Connect(url, TOpenMode::omReadWrite);
    Exec(*db, "RECREATE TABLE SERVER_CHECK (K INTEGER, TEMPLATE BLOB SUB_TYPE 0)");
    const std::string big = LargeTemplate(2 * 1024 * 1024);
    Exec(*db, "INSERT INTO SERVER_CHECK VALUES (1, :T)", {rtl::Variant::FromBytes(big)});
    EXPECT_TRUE(Column(*db, "SELECT TEMPLATE FROM SERVER_CHECK")[0].AsString() == big);
    Exec(*db, "DROP TABLE SERVER_CHECK");
    std::string wrong = url;
    const std::size_t at = wrong.find('@');
    const std::size_t colon = wrong.rfind(':', at);
    ASSERT_NE(at, std::string::npos);
    wrong = wrong.substr(0, colon + 1) + "not-the-password" + wrong.substr(at);
    const std::string message = Message([&] { (void)Connect(wrong, TOpenMode::omReadWrite); });
    EXPECT_NE(message.find("password"), std::string::npos) << message;
    EXPECT_EQ(message.find("not-the-password"), std::string::npos) << message;
}

}  // namespace
}  // namespace ado::firebird
