// A report moved on the command line between explorer databases whose columns are named differently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

using testing::RunVuzazuz;

// Exported from an explorer with snake-case columns, imported into one made by init (the default
// names): the file names its values after the source's columns, and the import still finds them.
TEST(OtherColumnNamesTest, AReportFromSnakeCaseColumnsArrivesWholeInAnInitDatabase) {
    testing::TempDir dir;
    const std::string source = "sqlite:" + dir.File("snake.db");
    {
        // The inner block closes this connection before vuzazuz, a separate process, opens the
        // same file.
        ado::TADOConnection c(source);
        c.Open();
        c.Execute(
            "CREATE TABLE RBFOLDER (folder_id INTEGER PRIMARY KEY, name VARCHAR(60), parent_id INTEGER)");
        c.Execute(
            "CREATE TABLE RBITEM (item_id INTEGER PRIMARY KEY, folder_id INTEGER, item_name VARCHAR(60), "
            "item_size INTEGER, item_type INTEGER, modified DOUBLE PRECISION, deleted DOUBLE PRECISION, "
            "template BLOB)");
        c.Execute("INSERT INTO RBFOLDER VALUES (3, 'Sales', 0)");
        // The size column says 200 while the template is 19 + 2 + 3 + 2 = 26 bytes. The 200
        // expected at the end can therefore come just from the stored column, not from measuring
        // the template. The cast stores the text as a blob.
        c.Execute(
            "INSERT INTO RBITEM VALUES (5, 3, 'Monthly', 200, 2, 46000.5, 0, CAST('object R: TppReport' || "
            "char(13, 10) || 'end' || char(13, 10) AS BLOB))");
    }
    // Each pair maps a field, written table.Field, to the source's column. The folder's name
    // column has no pair, and the export still finds it, as the file name Sales#Monthly.vav shows.
    const std::vector<std::string> snakeCase = {
        "--field", "folder.FolderId=folder_id", "--field", "folder.ParentId=parent_id",
        "--field", "item.ItemId=item_id",       "--field", "item.FolderId=folder_id",
        "--field", "item.Name=item_name",       "--field", "item.Size=item_size",
        "--field", "item.ItemType=item_type",   "--field", "item.Modified=modified",
        "--field", "item.Deleted=deleted",      "--field", "item.Template=template",
    };
    std::vector<std::string> args = {"export", "--db", source, "--item", "5", "--out", dir.File("out")};
    args.insert(args.end(), snakeCase.begin(), snakeCase.end());
    auto r = RunVuzazuz(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = dir.File("out/Sales#Monthly.vav");
    r = RunVuzazuz({"records", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Makes sure the file really carries the source's column name; if export wrote the default
    // names, the import below would have nothing to translate.
    EXPECT_NE(r.out.find("SmallReportData\titem_size\t4\n"), std::string::npos) << r.out;

    const std::string target = "sqlite:" + dir.File("target.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", target}).status, 0);
    // No --field options here: the target has the default names, and the import has to match
    // item_size and the others to them from the file alone.
    r = RunVuzazuz({"import", "--db", target, "--template-format", "text", file});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"ls", "--db", target, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One fragment checks name, size, type and modified together, so it also depends on the order
    // of the keys and on the JSON having no spaces. The fraction .5 shows that the time is not cut
    // to a whole number.
    EXPECT_NE(r.out.find("\"name\":\"Monthly\",\"size\":200,\"type\":2,\"modified\":46000.5,"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"template\":\"text\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\":\"Sales\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vuzazuz
