// --json as scripts read it, on both engines: paths and names that are not UTF-8 come with their
// exact bytes (pathBytes, nameBytes, ... in base64) beside the text, and a run that cannot start
// still answers its object, failed with the error.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::RunVuzazuz;

const char* const kTemplate = "object R: TppReport\r\n  Caption = 'x'\r\nend\r\n";

// RFC 4648 base64, padding required.
std::string FromBase64(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        bits = (bits << 6) | static_cast<unsigned>(kDigits.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

class JsonOutput : public ::testing::Test {
  protected:
    void SetUpOn(testing::Engine engine) {
        if (testing::ServerMissing(engine)) {
            GTEST_SKIP() << testing::NoServerMessage(engine);
        }
        db = std::make_unique<testing::TestDatabase>(engine);
        ASSERT_EQ(RunVuzazuz({"init", "--db", db->Url()}).status, 0);
        testing::WriteBytes(dir.File("t.txt"), kTemplate);
    }
    std::string Pack(const std::string& path, const std::string& name) {
        const auto r = RunVuzazuz({"pack", path, "--name", name, "--template", dir.File("t.txt")});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    static nlohmann::json Parsed(const testing::ProcessResult& r) {
        try {
            return nlohmann::json::parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << " in: " << r.out << r.err;
            return {};
        }
    }
    // value[key + "Bytes"] holds bytes exactly, and value[key] is no longer they.
    static void ExpectBytes(const nlohmann::json& value, const std::string& key, const std::string& bytes) {
        ASSERT_TRUE(value.contains(key + "Bytes")) << value.dump();
        EXPECT_EQ(FromBase64(value[key + "Bytes"]), bytes);
        EXPECT_NE(value[key].get<std::string>(), bytes);
    }
    testing::TempDir dir;
    std::unique_ptr<testing::TestDatabase> db;
};

class JsonOutputTest : public JsonOutput, public ::testing::WithParamInterface<testing::Engine> {
  protected:
    void SetUp() override { SetUpOn(GetParam()); }
};

// Names that are not UTF-8 are held by SQLite files (a PostgreSQL database in UTF-8 holds none).
class JsonNamesTest : public JsonOutput {
  protected:
    void SetUp() override { SetUpOn(testing::Engine::SQLite); }
};

// A directory whose name is Latin-1: the runs' paths come with their bytes, names that are UTF-8
// without.
TEST_P(JsonOutputTest, PathsThatAreNotUtf8ComeWithTheirBytes) {
    const std::string in = dir.File("d\xE9j\xE0");
    fs::create_directories(in);
    const std::string file = Pack(in + "/Sales#Summary.vav", "Summary");
    auto r = RunVuzazuz({"import", "--db", db->Url(), file, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = Parsed(r);
    ASSERT_EQ(j["items"].size(), 1U);
    ExpectBytes(j["items"][0], "path", file);
    EXPECT_EQ(j["items"][0]["name"], "Summary");
    EXPECT_FALSE(j["items"][0].contains("nameBytes"));

    const std::string out = dir.File("out\xFC");
    r = RunVuzazuz({"export", "--db", db->Url(), "--folder", "0", "--tree", "--out", out, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    j = Parsed(r);
    ASSERT_EQ(j["items"].size(), 1U);
    ExpectBytes(j["items"][0], "path", out + "/Sales#Summary.vav");
    EXPECT_TRUE(fs::exists(FromBase64(j["items"][0]["pathBytes"])));

    r = RunVuzazuz({"show", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    j = Parsed(r);
    ExpectBytes(j, "file", file);
    EXPECT_FALSE(j.contains("nameBytes"));
    EXPECT_FALSE(j.contains("templateBytes"));
}

// Names that are not UTF-8: the listing, the runs and show give their bytes.
TEST_F(JsonNamesTest, NamesThatAreNotUtf8ComeWithTheirBytes) {
    const std::string file = Pack(dir.File("Caf\xE9#Men\xFC.vav"), "Men\xFC");
    auto r = RunVuzazuz({"import", "--db", db->Url(), file, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectBytes(Parsed(r)["items"][0], "name", "Men\xFC");

    r = RunVuzazuz({"ls", "--db", db->Url(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto listing = Parsed(r);
    ASSERT_EQ(listing["folders"].size(), 1U);
    ExpectBytes(listing["folders"][0], "name", "Caf\xE9");
    ExpectBytes(listing["folders"][0]["items"][0], "name", "Men\xFC");

    r = RunVuzazuz({"export", "--db", db->Url(), "--item", "1", "--out", dir.File("out"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectBytes(Parsed(r)["items"][0], "path", dir.File("out/Caf\xE9#Men\xFC.vav"));

    r = RunVuzazuz({"show", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectBytes(Parsed(r), "name", "Men\xFC");
}

// The database does not open, or is no explorer database, or the output directory cannot be
// made: the object says failed with the error, the status and the line on stderr are those
// without --json. A run that went on past failures is failed too.
TEST_P(JsonOutputTest, ARunThatCannotStartStillAnswersItsObject) {
    std::string unusable;
    if (GetParam() == testing::Engine::SQLite) {
        unusable = dir.File("passwd.db");
        fs::copy("/etc/passwd", unusable);
    } else {
        unusable = testing::WithPassword(testing::PostgresUrl(), "wrong");
    }
    const std::string file = Pack(dir.File("#R.vav"), "R");
    testing::WriteBytes(dir.File("a file"), "");
    const std::vector<std::vector<std::string>> runs = {
        {"export", "--db", unusable, "--item", "1", "--out", dir.File("o1")},
        {"export", "--db", unusable, "--folder", "0", "--tree", "--out", dir.File("o1")},
        {"import", "--db", unusable, file},
        {"import", "--db", unusable, "--dir", dir.Path()},
        {"import", "--db", db->Url(), "--item-table", "nosuch", file},
        {"export", "--db", db->Url(), "--folder", "0", "--out", dir.File("a file") + "/below"},
    };
    for (std::vector<std::string> args : runs) {
        SCOPED_TRACE(args[0] + " " + args[2]);
        const auto plain = RunVuzazuz(args);
        args.push_back("--json");
        const auto r = RunVuzazuz(args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.status, plain.status);
        EXPECT_EQ(r.err, plain.err);
        const auto j = Parsed(r);
        EXPECT_EQ(j["result"], "failed");
        ASSERT_TRUE(j["error"].is_string()) << r.out;
        EXPECT_NE(plain.err.find(j["error"].get<std::string>()), std::string::npos) << plain.err;
        EXPECT_EQ(j["done"], 0);
        EXPECT_EQ(j["failed"], 1);
    }

    fs::create_directories(dir.File("mixed"));
    fs::copy(file, dir.File("mixed/#R.vav"));
    testing::WriteBytes(dir.File("mixed/#Junk.vav"), std::string(200, 'z'));
    const auto r =
        RunVuzazuz({"import", "--db", db->Url(), "--dir", dir.File("mixed"), "--keep-going", "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto j = Parsed(r);
    EXPECT_EQ(j["result"], "failed");
    EXPECT_EQ(j["done"], 1);
    EXPECT_EQ(j["failed"], 1);
    EXPECT_TRUE(j["error"].is_null());
}

INSTANTIATE_TEST_SUITE_P(Engines, JsonOutputTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
