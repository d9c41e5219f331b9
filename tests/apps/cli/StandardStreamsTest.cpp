// "-" as a file: pack - writes the exchange file onto standard output, and import - reads one from
// standard input, on both engines. Standard input has no file name to carry a folder path: the
// report takes the name stored in it, into the root folder or --into; --as NAME imports it as the
// file NAME.vav would be.
#include <gtest/gtest.h>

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

using testing::RunVuzazuz;

class StandardStreamsTest : public ::testing::TestWithParam<testing::Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << testing::NoServerMessage(GetParam());
        }
        db = std::make_unique<testing::TestDatabase>(GetParam());
        ASSERT_EQ(RunVuzazuz({"init", "--db", db->Url()}).status, 0);
        testing::WriteBytes(dir.File("t.txt"), "object R: TppReport\r\n  Caption = 'x'\r\nend\r\n");
    }
    std::vector<std::string> PackArgs(const std::string& out) const {
        return {"pack", out, "--name", "Stored", "--template", dir.File("t.txt"), "--modified", "45000.5"};
    }
    // The listing's folders and items as "folder/item" lines ("/item" for the root's).
    std::string Listed() const {
        const auto r = RunVuzazuz({"ls", "--db", db->Url(), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto listing = nlohmann::json::parse(r.out);
        std::string lines;
        for (const auto& item : listing["items"]) {
            lines += "/" + item["name"].get<std::string>() + "\n";
        }
        for (const auto& folder : listing["folders"]) {
            for (const auto& item : folder["items"]) {
                lines += folder["name"].get<std::string>() + "/" + item["name"].get<std::string>() + "\n";
            }
        }
        return lines;
    }
    testing::TempDir dir;
    std::unique_ptr<testing::TestDatabase> db;
};

TEST_P(StandardStreamsTest, PackOntoStandardOutputAndImportFromStandardInput) {
    ASSERT_EQ(RunVuzazuz(PackArgs(dir.File("Stored.vav"))).status, 0);
    const std::string packed = testing::ReadBytes(dir.File("Stored.vav"));
    auto r = RunVuzazuz(PackArgs("-"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, packed);
    EXPECT_FALSE(std::filesystem::exists("-"));

    r = RunVuzazuz({"import", "--db", db->Url(), "-", "--json"}, packed);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto imported = nlohmann::json::parse(r.out);
    EXPECT_EQ(imported["items"][0]["path"], "-");
    EXPECT_EQ(imported["items"][0]["name"], "Stored");
    EXPECT_EQ(Listed(), "/Stored\n");

    r = RunVuzazuz({"import", "--db", db->Url(), "-", "--as", "Sales#Summary", "-v"}, packed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("read standard input as item ", 0), 0U) << r.out;
    EXPECT_EQ(Listed(), "/Stored\nSales/Summary\n");

    // --into: under the stored name, or the name --as gives, undecoded.
    r = RunVuzazuz({"import", "--db", db->Url(), "-", "--into", "1"}, packed);
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"import", "--db", db->Url(), "-", "--into", "1", "--as", "A#B.vav"}, packed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Listed(), "/Stored\nSales/Summary\nSales/Stored\nSales/A#B\n");

    // What is wrong with standard input is said of it; the usage errors are usage errors.
    r = RunVuzazuz({"import", "--db", db->Url(), "-"}, std::string(200, 'z'));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("standard input: Invalid file format."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(std::filesystem::temp_directory_path().string()), std::string::npos) << r.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "--db", db->Url(), "-", dir.File("Stored.vav")},
          std::vector<std::string>{"import", "--db", db->Url(), dir.File("Stored.vav"), "--as", "X"},
          std::vector<std::string>{"import", "--db", db->Url(), "-", "--as", "a/b"}}) {
        EXPECT_EQ(RunVuzazuz(args, packed).status, 2) << args.back();
    }
    EXPECT_EQ(Listed(), "/Stored\nSales/Summary\nSales/Stored\nSales/A#B\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, StandardStreamsTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
