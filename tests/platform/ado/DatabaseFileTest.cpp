// Whether a connection's database name still names the file it has open, on both engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "support/TestDatabase.h"

namespace ado {
namespace {

namespace fs = std::filesystem;
using vuzazuz::testing::Engine;
using vuzazuz::testing::TempDir;

// What the connection's check says: its error's message, or nothing.
std::string Told(TADOConnection& connection) {
    try {
        connection.CheckStillThere();
    } catch (const EDatabaseError& error) {
        return error.Message();
    }
    return {};
}

// Makes a SQLite file with table T, in WAL mode or with a rollback journal.
void MakeFile(const std::string& path, bool wal) {
    TADOConnection maker(path);
    maker.Execute("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT)");
    if (!wal) {
        TADOQuery q(&maker);
        q.SQL().Add("PRAGMA journal_mode=DELETE");
        q.Open();
    }
}

// A file removed, or another put in its place, while a connection has it open: the connection says
// so, and where what it wrote went; while the name still names its file it says nothing.
TEST(DatabaseFileTest, AFileRemovedOrReplacedUnderTheConnectionIsTold) {
    struct Case {
        const char* label;
        bool wal;
        bool write;
        std::function<void(const std::string& path, const TempDir& dir)> change;  // none: left alone
        std::vector<std::string> told;                                            // empty: nothing is told
    };
    const auto remove = [](const std::string& path, const TempDir&) { fs::remove(path); };
    const auto replace = [](const std::string& path, const TempDir& dir) {
        MakeFile(dir.File("other.db"), true);
        fs::rename(dir.File("other.db"), path);
    };
    const auto touch = [](const std::string& path, const TempDir&) {
        fs::last_write_time(path, fs::file_time_type::clock::now());
    };
    const Case cases[] = {
        {"untouched", true, true, nullptr, {}},
        {"written to by its name", true, true, touch, {}},
        {"removed, WAL",
         true,
         true,
         remove,
         {"was removed while this program had it open", "went into the file it had opened",
          "-wal, left beside it (move ", "-shm away before "}},
        {"replaced, WAL", true, true, replace, {"was replaced by another file", "-wal, left beside it"}},
        {"removed, rollback journal", false, true, remove, {"was removed", ", and is lost with it"}},
        {"removed, only read",
         true,
         false,
         remove,
         {"was removed", "what it read came from the file it had"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir dir;
        const std::string path = dir.File("explorer.db");
        MakeFile(path, c.wal);
        TADOConnection connection("sqlite:" + path);
        EXPECT_EQ(Told(connection), "") << "not open yet";
        connection.Open();
        if (c.write) {
            EXPECT_EQ(connection.Execute("INSERT INTO T (Name) VALUES ('a')"), 1);
        } else {
            TADOQuery read(&connection);
            read.SQL().Add("SELECT COUNT(*) FROM T");
            read.Open();
        }
        if (c.change) {
            c.change(path, dir);
        }
        const std::string told = Told(connection);
        if (c.told.empty()) {
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_EQ(told.rfind("the database file " + path + " was ", 0), 0u) << told;
        for (const std::string& part : c.told) {
            EXPECT_NE(told.find(part), std::string::npos) << told << "\n  expected: " << part;
        }
    }
}

TEST(DatabaseFileTest, AServersDatabaseIsNoFileOfTheConnections) {
    if (vuzazuz::testing::ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << vuzazuz::testing::NoServerMessage(Engine::PostgreSQL);
    }
    const vuzazuz::testing::TestDatabase db(Engine::PostgreSQL);
    TADOConnection connection(db.Url());
    connection.Execute("CREATE TABLE T (Id integer)");
    connection.Execute("INSERT INTO T VALUES (1)");
    EXPECT_EQ(Told(connection), "");
}

}  // namespace
}  // namespace ado
