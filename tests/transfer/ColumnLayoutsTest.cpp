// Reports moved between explorer databases whose columns are named differently arrive whole: every
// layout users have (exact quoted names and reserved words among them) exports into a file that every
// other layout imports, on every engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ExplorerSchema.h"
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
    // Exact upper-case names, as a server that folds names to upper case keeps them: the template
    // column too, which every statement must reach under its quoted name.
    {"quoted upper case",
     {"\"FOLDER_ID\"", "\"FOLDER_NAME\"", "\"PARENT_ID\""},
     {"\"DELETED\"", "\"FOLDER_ID\"", "\"ITEM_ID\"", "\"ITEM_TYPE\"", "\"MODIFIED\"", "\"ITEM_NAME\"",
      "\"ITEM_SIZE\"", "\"TEMPLATE\""}},
    // Columns named by words the engines reserve.
    {"reserved words",
     {"FolderId", "group", "ParentId"},
     {"Deleted", "FolderId", "ItemId", "ItemType", "Modified", "select", "order", "Template"}},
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
        explorer.FolderFieldNames = layout.folder;
        explorer.ItemFieldNames = layout.item;
        explorer.TemplateFormat = rb::TppFormatType::ftASCII;
        EXPECT_EQ(rb::CreateExplorerTables(connection, explorer), 2);
        component.SetReportExplorer(&explorer);
        component.SetAdoQuery(&query);
        component.AutoNames = true;
    }

    // A column name as this engine's statements take it.
    std::string N(const std::string& name) { return connection.SqlName("column", name); }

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
        connection.Execute("INSERT INTO RBFOLDER (" + N(f.Name) + ", " + N(f.ParentId) +
                           ") VALUES ('Sales', 0)");
        const auto folder =
            Select("SELECT MAX(" + N(f.FolderId) + ") AS M FROM RBFOLDER").Fields(0).AsInteger();
        ado::TADOQuery insert(&connection);
        insert.SQL().Add("INSERT INTO RBITEM (" + N(i.FolderId) + ", " + N(i.Name) + ", " + N(i.Size) + ", " +
                         N(i.ItemType) + ", " + N(i.Modified) + ", " + N(i.Deleted) + ", " + N(i.Template) +
                         ") VALUES (:F, :N, :S, :Y, :M, :D, :T)");
        const rtl::Variant values[] = {
            folder, r.name, r.size, r.type, r.modified, r.deleted, rtl::Variant::FromBytes(r.templ)};
        for (int n = 0; n < 7; ++n) {
            insert.Parameters()[n].Value = values[n];
        }
        insert.ExecSQL();
        return Select("SELECT MAX(" + N(i.ItemId) + ") AS M FROM RBITEM").Fields(0).AsInteger();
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
        // Values are named after the columns themselves: a quoted setting's name goes in bare.
        TDataFile file(files.back(), TDataFileAccess::ReadOnly);
        file.Password = source.component.PasswordPatern;
        rtl::TStringList names;
        file.GetValueNames("SmallReportData", names);
        for (const std::string& name : names) {
            EXPECT_EQ(name.find('"'), std::string::npos) << kLayouts[s].name << ": " << name;
        }
        EXPECT_TRUE(file.ValueExists("BigReportData",
                                     std::string(ado::UnquotedIdentifier(kLayouts[s].item.Template))))
            << kLayouts[s].name;
    }
    for (std::size_t t = 0; t < sides.size(); ++t) {
        Side& target = *sides[t];
        for (std::size_t s = 0; s < files.size(); ++s) {
            SCOPED_TRACE(std::string(kLayouts[s].name) + " -> " + kLayouts[t].name);
            ASSERT_TRUE(target.component.ImportReport(files[s], -1));
            const Report r = ReportOf(s);
            const rb::TppFolderFieldNames& f = kLayouts[t].folder;
            const rb::TppItemFieldNames& i = kLayouts[t].item;
            const auto n = [&target](const std::string& name) { return target.N(name); };
            ado::TADOQuery& q = target.Select(
                "SELECT F." + n(f.Name) + " AS FOLDER, I." + n(i.ItemId) + " AS ID, I." + n(i.Size) +
                    " AS SIZE, I." + n(i.ItemType) + " AS TYPE, I." + n(i.Modified) + " AS MODIFIED, I." +
                    n(i.Deleted) + " AS DELETED FROM RBITEM I JOIN RBFOLDER F ON F." + n(f.FolderId) +
                    " = I." + n(i.FolderId) + " WHERE I." + n(i.Name) + " = :N",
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
