// Two `vuzazuz import --dir` runs into one database at once, each with an export beside it, on both
// engines: both imports complete, every report and every folder path is there once, and each export
// holds the database as it was at one moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::ProcessResult;
using testing::RunVuzazuz;
using Paths = std::set<std::string>;

// Every report of the folder tree (recycle bin aside) by its encoded path "A#B#Name" ("#Name" at the
// root), with how many items have that path; and how many folders share each folder path.
struct Contents {
    std::map<std::string, int> reports;
    std::map<std::string, int> folders;
};

Contents ReadContents(const std::string& url) {
    ado::TADOConnection connection(url);
    ado::TADOQuery q(&connection);
    std::map<std::int32_t, std::pair<std::string, std::int32_t>> folders;  // id: name, parent
    q.SQL().SetText("SELECT FolderId, Name, ParentId FROM RBFOLDER");
    q.Open();
    for (; !q.Eof(); q.Next()) {
        folders[q.FieldByName("FolderId").Value().AsInteger()] = {
            q.FieldByName("Name").AsString(), q.FieldByName("ParentId").Value().AsInteger()};
    }
    const auto path = [&folders](std::int32_t id) {
        std::string p;
        for (auto it = folders.find(id); it != folders.end(); it = folders.find(it->second.second)) {
            p = it->second.first + "#" + p;
        }
        return p.empty() ? std::string("#") : p;
    };
    Contents c;
    for (const auto& [id, folder] : folders) {
        ++c.folders[path(id)];
    }
    q.Close();
    q.SQL().SetText("SELECT FolderId, Name FROM RBITEM WHERE FolderId >= 0");
    q.Open();
    for (; !q.Eof(); q.Next()) {
        ++c.reports[path(q.FieldByName("FolderId").Value().AsInteger()) + q.FieldByName("Name").AsString()];
    }
    return c;
}

std::int64_t CountReports(ado::TADOQuery& q) {
    q.Close();
    q.SQL().SetText("SELECT COUNT(*) AS N FROM RBITEM");
    q.Open();
    const std::int64_t count = q.FieldByName("N").Value().AsInt64();
    q.Close();
    return count;
}

// The reports an import run read, in its order, from its -v lines "read DIR/NAME.vav as item ID".
std::vector<std::string> ImportOrder(const std::string& out) {
    std::vector<std::string> order;
    std::size_t at = 0;
    while ((at = out.find("read ", at)) != std::string::npos) {
        const std::size_t end = out.find(".vav as item ", at);
        if (end == std::string::npos) {
            break;
        }
        const std::string file = out.substr(at + 5, end - at - 5);
        order.push_back(file.substr(file.find_last_of('/') + 1));
        at = end;
    }
    return order;
}

// Whether exported is the database at one moment: the seed and the first k reports of one import's
// order and the first m of the other's, for some k and m.
bool AtOneMoment(const Paths& exported, const Paths& seed, const std::vector<std::string>& a,
                 const std::vector<std::string>& b) {
    if (!std::includes(exported.begin(), exported.end(), seed.begin(), seed.end())) {
        return false;
    }
    Paths moment = seed;
    for (std::size_t k = 0; k <= a.size(); ++k) {
        if (k > 0) {
            if (!exported.contains(a[k - 1])) {
                return false;
            }
            moment.insert(a[k - 1]);
        }
        // The shortest prefix of b that holds the rest.
        std::size_t m = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (exported.contains(b[i]) && !moment.contains(b[i])) {
                m = i + 1;
            }
        }
        Paths candidate = moment;
        candidate.insert(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(m));
        if (candidate == exported) {
            return true;
        }
    }
    return false;
}

class ConcurrentRunsTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        ASSERT_EQ(RunVuzazuz({"pack", dir.File("proto.vav"), "--name", "R", "--template", "-"},
                             "object R: TppReport\r\n  Caption = 'R'\r\nend\r\n")
                      .status,
                  0);
    }
    // An exchange file named after its report's path, in the directory sub.
    void Put(const std::string& sub, const std::string& path) {
        fs::create_directories(dir.File(sub));
        fs::copy_file(dir.File("proto.vav"), dir.File(sub + "/" + path + ".vav"),
                      fs::copy_options::overwrite_existing);
    }
    testing::TempDir dir;
};

TEST_P(ConcurrentRunsTest, TwoImportsAndTwoExportsAtOnce) {
    testing::TestDatabase db(GetParam());
    ASSERT_EQ(RunVuzazuz({"init", "--db", db.Url()}).status, 0);
    // Reports already there, in folders both imports add to.
    Paths seed;
    for (int i = 0; i < 60; ++i) {
        const std::string path = "Big#G" + std::to_string(i % 4) + "#Seed" + std::to_string(i);
        Put("seed", path);
        seed.insert(path);
    }
    ASSERT_EQ(RunVuzazuz({"import", "--db", db.Url(), "--quiet", "--dir", dir.File("seed")}).status, 0);

    // Files 0-99 are in both directories, and in each folder both imports meet them first; the
    // folders under New are missing until the imports make them, both at once.
    Paths all = seed;
    for (int i = 0; i < 300; ++i) {
        const std::string n = (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        std::string path;
        switch (i % 3) {
            case 0:
                path = "New#H" + std::to_string(i % 5) + "#Deep#R" + n;
                break;
            case 1:
                path = "Big#G" + std::to_string(i % 4) + "#R" + n;
                break;
            default:
                path = "#R" + n;
                break;
        }
        if (i < 200) {
            Put("a", path);
        }
        if (i < 100 || i >= 200) {
            Put("b", path);
        }
        all.insert(path);
    }

    ProcessResult imports[2];
    ProcessResult exports[2];
    std::vector<std::thread> runs;
    for (int k = 0; k < 2; ++k) {
        runs.emplace_back([&, k] {
            imports[k] =
                RunVuzazuz({"import", "--db", db.Url(), "-v", "--dir", dir.File(k == 0 ? "a" : "b")});
        });
    }
    // The exports start once the imports are under way.
    ado::TADOConnection watcher(db.Url());
    ado::TADOQuery count(&watcher);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CountReports(count) < static_cast<std::int64_t>(seed.size()) + 20 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int k = 0; k < 2; ++k) {
        runs.emplace_back([&, k] {
            exports[k] = RunVuzazuz({"export", "--db", db.Url(), "--quiet", "--folder", "0", "--tree",
                                     "--out", dir.File("out" + std::to_string(k))});
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }

    std::vector<std::string> orders[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(imports[k].status, 0) << imports[k].err;
        EXPECT_NE(imports[k].err.find("imported 200 reports"), std::string::npos) << imports[k].err;
        orders[k] = ImportOrder(imports[k].out);
        EXPECT_EQ(orders[k].size(), 200U);
    }
    const Contents after = ReadContents(db.Url());
    Paths reports;
    for (const auto& [path, count] : after.reports) {
        EXPECT_EQ(count, 1) << path;
        reports.insert(path);
    }
    EXPECT_EQ(reports, all);
    for (const auto& [path, count] : after.folders) {
        EXPECT_EQ(count, 1) << path;
    }
    EXPECT_TRUE(after.folders.contains("New#H2#Deep#"));

    // The database at any one moment holds the seed and a prefix of each import's order.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(exports[k].status, 0) << exports[k].err;
        Paths exported;
        for (const auto& e : fs::directory_iterator(dir.File("out" + std::to_string(k)))) {
            exported.insert(e.path().stem().string());
        }
        EXPECT_TRUE(AtOneMoment(exported, seed, orders[0], orders[1]))
            << "export " << k << " of " << exported.size() << " reports is no state the database was in";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentRunsTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
