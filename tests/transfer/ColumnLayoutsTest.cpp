// Reports moved between explorer databases whose columns are named differently arrive whole: every
// layout users have exports into a file that every other layout imports, on both engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Classes.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

using testing::Engine;

// The folder and item column names of one explorer layout.
struct Layout {
    const char* name;
    rb::TppFolderFieldNames folder;
    rb::TppItemFieldNames item;
};

const Layout kLayouts[] = {
    {"default", {}, {}},
    {"snake case",
     {"folder_id", "name", "parent_id"},
     {"deleted", "folder_id", "item_id", "item_type", "modified", "item_name", "item_size", "template"}},
    {"spelt out",
     {"FolderId", "FolderName", "ParentId"},
     {"Deleted", "FolderId", "ItemId", "ItemType", "Modified", "ItemName", "ItemSize", "Template"}},
};

// What a report of each source layout holds; the values differ from every column's default.
struct Report {
    std::string name;
    std::int32_t size;
    std::int32_t type;
    double modified;
    double deleted;
    std::string templ;
};

Report ReportOf(std::size_t layout) {
    const std::string caption = kLayouts[layout].name;
    return {"From " + caption,
            200 + static_cast<std::int32_t>(layout),
            2,
            46000.5 + static_cast<double>(layout),
            45000.25,
            "object ppReport1: TppReport\r\n  Caption = '" + caption + "'\r\nend\r\n"};
}

// An explorer database whose tables carry one layout's column names, with the component on it.
struct Side {
    Side(Engine engine, const Layout& l)
        : db(engine), connection(db.Url()), query(&connection), layout(l), component(nullptr) {
        const testing::TestTypes types = testing::TypesOf(engine);
        const std::string key = types.key;
        const rb::TppFolderFieldNames& f = layout.folder;
        const rb::TppItemFieldNames& i = layout.item;
        connection.Execute("CREATE TABLE RBFOLDER (" + f.FolderId + " " + key + ", " + f.Name +
                           " VARCHAR(60), " + f.ParentId + " INTEGER)");
        connection.Execute("CREATE TABLE RBITEM (" + i.ItemId + " " + key + ", " + i.FolderId + " INTEGER, " +
                           i.Name + " VARCHAR(60), " + i.Size + " INTEGER, " + i.ItemType + " INTEGER, " +
                           i.Modified + " DOUBLE PRECISION, " + i.Deleted + " DOUBLE PRECISION, " +
                           i.Template + " " + types.blob + ")");
        explorer.FolderFieldNames = layout.folder;
        explorer.ItemFieldNames = layout.item;
        explorer.TemplateFormat = rb::TppFormatType::ftASCII;
        component.SetReportExplorer(&explorer);
        component.SetAdoQuery(&query);
        component.AutoNames = true;
    }

    ado::TADOQuery& Select(const std::string& sql, std::initializer_list<rtl::Variant> values = {}) {
        direct.Close();
        direct.SQL().Clear();
        direct.SQL().Add(sql);
        int n = 0;
        for (const rtl::Variant& v : values) {
            direct.Parameters()[n++].Value = v;
        }
        direct.Open();
        return direct;
    }

    // A report in the folder "Sales", written with the layout's own column names.
    std::int32_t Add(const Report& r) {
        const rb::TppFolderFieldNames& f = layout.folder;
        const rb::TppItemFieldNames& i = layout.item;
        connection.Execute("INSERT INTO RBFOLDER (" + f.Name + ", " + f.ParentId + ") VALUES ('Sales', 0)");
        const auto folder =
            Select("SELECT MAX(" + f.FolderId + ") AS M FROM RBFOLDER").FieldByName("M").AsInteger();
        ado::TADOQuery insert(&connection);
        insert.SQL().Add("INSERT INTO RBITEM (" + i.FolderId + ", " + i.Name + ", " + i.Size + ", " +
                         i.ItemType + ", " + i.Modified + ", " + i.Deleted + ", " + i.Template +
                         ") VALUES (:F, :N, :S, :Y, :M, :D, :T)");
        const rtl::Variant values[] = {
            folder, r.name, r.size, r.type, r.modified, r.deleted, rtl::Variant::FromBytes(r.templ)};
        for (int n = 0; n < 7; ++n) {
            insert.Parameters()[n].Value = values[n];
        }
        insert.ExecSQL();
        return Select("SELECT MAX(" + i.ItemId + ") AS M FROM RBITEM").FieldByName("M").AsInteger();
    }

    testing::TestDatabase db;
    ado::TADOConnection connection;
    ado::TADOQuery query;
    ado::TADOQuery direct{&connection};
    const Layout& layout;
    rb::TppReportExplorer explorer{nullptr};
    TVuzazuz component;
};

class ColumnLayoutsTest : public ::testing::TestWithParam<Engine> {};

TEST_P(ColumnLayoutsTest, EveryLayoutImportsWhatEveryLayoutExports) {
    if (testing::ServerMissing(GetParam())) {
        GTEST_SKIP() << NoServerMessage(GetParam());
    }
    std::vector<std::unique_ptr<Side>> sides;
    testing::TempDir dir;
    std::vector<std::string> files;
    for (std::size_t s = 0; s < std::size(kLayouts); ++s) {
        sides.push_back(std::make_unique<Side>(GetParam(), kLayouts[s]));
        Side& source = *sides.back();
        const Report r = ReportOf(s);
        const std::int32_t id = source.Add(r);
        const std::string out = dir.Path() + "/" + kLayouts[s].name;
        std::filesystem::create_directories(out);
        source.component.ExportDirectory = out;
        ASSERT_TRUE(source.component.ExportReport(id)) << source.component.LastExportError;
        files.push_back(out + "/Sales#" + r.name + ".vav");
    }
    for (std::size_t t = 0; t < sides.size(); ++t) {
        Side& target = *sides[t];
        for (std::size_t s = 0; s < files.size(); ++s) {
            SCOPED_TRACE(std::string(kLayouts[s].name) + " -> " + kLayouts[t].name);
            ASSERT_TRUE(target.component.ImportReport(files[s], -1));
            const Report r = ReportOf(s);
            const rb::TppFolderFieldNames& f = kLayouts[t].folder;
            const rb::TppItemFieldNames& i = kLayouts[t].item;
            ado::TADOQuery& q = target.Select(
                "SELECT F." + f.Name + " AS FOLDER, I." + i.ItemId + " AS ID, I." + i.Size + " AS SIZE, I." +
                    i.ItemType + " AS TYPE, I." + i.Modified + " AS MODIFIED, I." + i.Deleted +
                    " AS DELETED FROM RBITEM I JOIN RBFOLDER F ON F." + f.FolderId + " = I." + i.FolderId +
                    " WHERE I." + i.Name + " = :N",
                {r.name});
            ASSERT_EQ(q.RecordCount(), 1);
            EXPECT_EQ(q.FieldByName("FOLDER").AsString(), "Sales");
            EXPECT_EQ(q.FieldByName("SIZE").AsInteger(), r.size);
            EXPECT_EQ(q.FieldByName("TYPE").AsInteger(), r.type);
            EXPECT_EQ(q.FieldByName("MODIFIED").AsFloat(), r.modified);
            EXPECT_EQ(q.FieldByName("DELETED").AsFloat(), r.deleted);
            const std::int32_t id = q.FieldByName("ID").AsInteger();
            q.Close();
            EXPECT_EQ(target.component.LoadReportFromDatabaseByStream(id), r.templ);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ColumnLayoutsTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
