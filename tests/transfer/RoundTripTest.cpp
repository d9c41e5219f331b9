// A tree exported from one engine and imported into the other, and back, arrives whole.
#include <gtest/gtest.h>

#include <map>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

using testing::Engine;
using testing::TestDatabase;

// One explorer database with the component on it.
struct Side {
    // The query is bound to this side's own connection, and the component gets its explorer and
    // query before any test uses it.
    explicit Side(Engine engine) : db(engine), connection(db.Url()), query(&connection), component(nullptr) {
        (void)rb::CreateExplorerTables(connection);
        component.SetReportExplorer(&explorer);
        component.SetAdoQuery(&query);
        component.ShowProgress = false;
    }
    // Values are bound by position, so their order must follow the placeholders in the statement.
    // A separate query leaves the component's own untouched.
    void Exec(const std::string& sql, std::initializer_list<rtl::Variant> values) {
        ado::TADOQuery q(&connection);
        q.SQL().Add(sql);
        int i = 0;
        for (const auto& v : values) {
            q.Parameters()[i++].Value = v;
        }
        q.ExecSQL();
    }
    // Every item as "folder path/name" -> its columns and text template.
    std::map<std::string, std::string> Contents() {
        // Folder id to name and parent id, read up front so that paths can be built without
        // further statements.
        std::map<std::int32_t, std::pair<std::string, std::int32_t>> folders;
        ado::TADOQuery f(&connection);
        f.SQL().Add("SELECT * FROM RBFOLDER");
        f.Open();
        for (; !f.Eof(); f.Next()) {
            folders[f.FieldByName("FolderId").AsInteger()] = {f.FieldByName("Name").AsString(),
                                                              f.FieldByName("ParentId").AsInteger()};
        }
        // Climbs from the folder to the root and puts each name in front: for Monthly, "Monthly/"
        // and then "Sales/Monthly/". A negative id ends the climb at once and gives "(bin)/".
        auto path = [&](std::int32_t id) {
            std::string p;
            // The guard ends the climb when parent links loop. An id missing from the map yields
            // an empty entry with parent 0, which ends it as well.
            for (int guard = 0; id > 0 && guard < 100; ++guard) {
                p = folders[id].first + "/" + p;
                id = folders[id].second;
            }
            return id < 0 ? "(bin)/" + p : p;
        };
        // Rows are collected first and templates loaded after the query is closed, since the
        // component reads on the same connection.
        std::vector<std::pair<std::int32_t, std::string>> items;
        ado::TADOQuery q(&connection);
        q.SQL().Add("SELECT * FROM RBITEM");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            // These columns are part of the key, so a changed size, type or date shows up as a
            // missing item. Item and folder ids stay out, because the target numbers its rows
            // itself.
            std::string row = std::to_string(q.FieldByName("Size").AsInteger()) + " " +
                              std::to_string(q.FieldByName("ItemType").AsInteger()) + " " +
                              rtl::FloatToStr(q.FieldByName("Modified").AsFloat());
            items.emplace_back(
                q.FieldByName("ItemId").AsInteger(),
                path(q.FieldByName("FolderId").AsInteger()) + q.FieldByName("Name").AsString() + "|" + row);
        }
        q.Close();
        std::map<std::string, std::string> out;
        for (const auto& [id, key] : items) {
            // Loading through the component makes both sides comparable as text, whichever
            // template format the target explorer is set to.
            out[key] = component.LoadReportFromDatabaseByStream(id);
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse: the connection needs the
    // database's URL and the query needs the connection, while the component goes first, before
    // the objects it points to.
    TestDatabase db;
    ado::TADOConnection connection;
    ado::TADOQuery query;
    rb::TppReportExplorer explorer{nullptr};
    TVuzazuz component;
};

// The caption makes each template different, so two swapped templates would be noticed.
std::string TemplateText(const std::string& caption) {
    return "object ppReport1: TppReport\r\n  Caption = '" + caption +
           "'\r\n  object ppLabel1: TppLabel\r\n    Left = 1500\r\n    Font.Size = 12\r\n  end\r\nend\r\n";
}

// Relies on fresh tables that number folders from 1: Sales is 1, Monthly 2 and Stock 3, and both
// the parent links and the items below use these numbers.
void Fill(Side& s) {
    s.Exec("INSERT INTO RBFOLDER (Name, ParentId) VALUES ('Sales', 0)", {});
    s.Exec("INSERT INTO RBFOLDER (Name, ParentId) VALUES ('Monthly', 1)", {});
    s.Exec("INSERT INTO RBFOLDER (Name, ParentId) VALUES ('Stock', 0)", {});
    struct Item {
        int folder;
        const char* name;
        double modified;
    };
    // Covers a nested folder, its parent, a sibling, the root and the recycle bin. The fractions
    // .25, .5 and .125 are exact in binary, so the dates can be compared without rounding.
    for (const Item& i :
         {Item{2, "Summary", 46000.25}, Item{2, "Top customers", 46001.5}, Item{1, "Totals", 45000},
          Item{3, "Inventory", 44000.125}, Item{0, "Cover", 43000}, Item{-1, "Old list", 42000}}) {
        // The size is made up as ten times the name's length, 70 for "Summary", and differs from
        // the template's real length. An import that recomputed it would fail the comparison.
        s.Exec(
            "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) "
            "VALUES (:F, :N, :S, 1, :M, 0, :T)",
            {i.folder, i.name, static_cast<std::int32_t>(std::string(i.name).size() * 10), i.modified,
             rtl::Variant::FromBytes(TemplateText(i.name))});
    }
}

class RoundTripTest : public ::testing::TestWithParam<std::pair<Engine, Engine>> {};

TEST_P(RoundTripTest, TreeArrivesWholeInBothForms) {
    const auto [from, to] = GetParam();
    // Both engines are checked before any database is opened; one missing server skips the pair.
    for (const Engine engine : {from, to}) {
        if (testing::ServerMissing(engine)) {
            GTEST_SKIP() << testing::NoServerMessage(engine);
        }
    }
    // Each format gets new databases and a new directory, so nothing from the first pass can
    // satisfy the second.
    for (const auto format : {rb::TppFormatType::ftASCII, rb::TppFormatType::ftBinary}) {
        Side source(from);
        Side target(to);
        Fill(source);
        vuzazuz::testing::TempDir dir;
        source.component.ExportDirectory = dir.Path();
        ASSERT_TRUE(source.component.ExportFolderWithSubFolders(0));
        // The recycle bin is no child of the root, so the tree export above does not reach it.
        ASSERT_TRUE(source.component.ExportFolder(-1));
        // The format is set before the import and on the target alone; the source keeps its own.
        target.explorer.TemplateFormat = format;
        ASSERT_TRUE(target.component.ImportFolder(dir.Path()));
        const auto expected = source.Contents();
        // Without this count two empty maps would compare equal and the test would pass with
        // nothing transferred.
        EXPECT_EQ(expected.size(), 6u);
        EXPECT_EQ(target.Contents(), expected);
    }
}

// Every engine into every engine, itself included.
INSTANTIATE_TEST_SUITE_P(Engines, RoundTripTest, ::testing::ValuesIn(testing::EnginePairs()),
                         [](const auto& info) {
                             // Both names are needed, because the suite requires a distinct name
                             // for each pair.
                             return testing::NameOf(info.param.first) + "To" +
                                    testing::NameOf(info.param.second);
                         });

}  // namespace
}  // namespace vuzazuz
