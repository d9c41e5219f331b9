// What two sides hold differently: the one comparison of a file with a row, the folder scope of a
// directory's files, and directories, files and database folders compared on every engine.
#include "host/Diff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/ReportsFixture.h"
#include "host/Sync.h"
#include "platform/rtl/Errors.h"
#include "support/Files.h"
#include "transfer/FileNames.h"

namespace vuzazuz::host {
namespace {

namespace fs = std::filesystem;
using testing::TemplateSaying;

// Checks the comparison of reports from the smallest part upwards: fields of two hand-built
// contents, then file names against a folder scope, then whole sides. A side is either a set of
// exchange files or a database folder, and Compare pairs the reports of two sides by the key that
// is also their file name. The results are read as status lines and field names, where the first
// side is the old state and the second the new one. The larger tests put known rows or files in
// place, alter them one by one, and expect exactly those alterations back.
ReportContent Content(std::int32_t type, double modified, double deleted, std::string text,
                      std::string binary = {}) {
    ReportContent c;
    c.version.type = type;
    c.version.modified = modified;
    c.version.deleted = deleted;
    c.text = std::move(text);
    c.binary = std::move(binary);
    return c;
}

// Keeps the order it is given, so the expected lists also settle the order in which ChangedFields
// reports: type, modified, deleted, template.
std::vector<std::string> Names(const std::vector<ReportField>& fields) {
    std::vector<std::string> names;
    for (const ReportField f : fields) {
        names.emplace_back(FieldName(f));
    }
    return names;
}

TEST(ChangedFields, TypeDatesAndTemplate) {
    const std::string text = TemplateSaying("x");
    // The same template written otherwise: other indentation, another form of the number.
    std::string loose = text;
    // The 15 characters replaced are four blanks and "Left = 1500". The new text has deeper
    // indentation and a leading zero but the same value, so both convert to the same binary form.
    loose.replace(loose.find("    Left = 1500"), 15, "      Left = 01500");
    ASSERT_NE(loose, text);
    // Dates are counted in days, so a millisecond is one part in 86,400,000. A third of it must
    // pass as equal, two whole ones must not.
    const double ms = 1.0 / (24 * 60 * 60 * 1000);
    struct Case {
        const char* what;
        ReportContent a;
        ReportContent b;
        std::vector<std::string> changed;
    };
    // Where one side holds a binary form, the other side's text is judged by what it converts to,
    // whichever side comes first. Text that cannot be converted counts as a changed template and
    // raises no error.
    const Case cases[] = {
        {"the same", Content(1, 45000.5, 0, text), Content(1, 45000.5, 0, text), {}},
        {"the type", Content(1, 45000.5, 0, text), Content(2, 45000.5, 0, text), {"ItemType"}},
        {"modified within a millisecond",
         Content(1, 45000.5, 0, text),
         Content(1, 45000.5 + ms / 3, 0, text),
         {}},
        {"modified later", Content(1, 45000.5, 0, text), Content(1, 45000.5 + 2 * ms, 0, text), {"Modified"}},
        {"deleted", Content(1, 45000.5, 0, text), Content(1, 45000.5, 45001, text), {"Deleted"}},
        {"the template",
         Content(1, 45000.5, 0, text),
         Content(1, 45000.5, 0, TemplateSaying("y")),
         {"Template"}},
        {"a text that stores as the binary form",
         Content(1, 45000.5, 0, loose),
         Content(1, 45000.5, 0, text, testing::BinaryOf(text)),
         {}},
        {"the binary form on the first side",
         Content(1, 45000.5, 0, text, testing::BinaryOf(text)),
         Content(1, 45000.5, 0, loose),
         {}},
        {"a text that stores otherwise",
         Content(1, 45000.5, 0, TemplateSaying("y")),
         Content(1, 45000.5, 0, text, testing::BinaryOf(text)),
         {"Template"}},
        {"no template beside a binary form",
         Content(1, 45000.5, 0, "not a template\r\n"),
         Content(1, 45000.5, 0, text, testing::BinaryOf(text)),
         {"Template"}},
        {"everything",
         Content(1, 1, 0, text),
         Content(0, 2, 3, ""),
         {"ItemType", "Modified", "Deleted", "Template"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names(ChangedFields(c.a, c.b)), c.changed) << c.what;
    }
}

TEST(FolderScope, HoldsTheFilesWhoseNamesPlaceThemThere) {
    // The first mark stands between folder names and before the report's name; a leading second
    // mark puts a file where the bin scope looks.
    const TNameDelimiters d{"#", "@"};
    struct Case {
        FolderScope scope;
        const char* base;
        bool holds;
    };
    // The three values of a scope are whether it is the bin, the path of folder names, and whether
    // the folders below are included.
    const FolderScope sales{false, {"Sales"}, false};
    const FolderScope salesTree{false, {"Sales"}, true};
    const FolderScope root{false, {}, false};
    const FolderScope rootTree{false, {}, true};
    const FolderScope bin{true, {}, false};
    // Path parts are compared whole, so SalesX does not fall under Sales. A name with a leading
    // mark and one without any both belong to the root, and even the root's tree does not take in
    // the bin.
    const Case cases[] = {
        {sales, "Sales#Summary", true},
        {sales, "Sales#Monthly#Summary", false},
        {sales, "Stock#Summary", false},
        {sales, "#Summary", false},
        {salesTree, "Sales#Monthly#Summary", true},
        {salesTree, "SalesX#Summary", false},
        {root, "#Cover", true},
        {root, "Cover", true},
        {root, "Sales#Summary", false},
        {rootTree, "Sales#Monthly#Summary", true},
        {rootTree, "@Old", false},
        {bin, "@Old", true},
        {bin, "#Cover", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scope.Holds(DecodeBaseName(c.base, d)), c.holds) << c.base;
    }
}

using DiffTest = testing::ReportsFixture;

// Everything git status --short shows of a directory beside a database folder's tree: a changed
// report, one the directory lacks, one the database lacks, one renamed; the rest the same, and a
// file of another folder left out.
TEST_P(DiffTest, ADirectoryBesideADatabaseFolder) {
    const std::int32_t sales = Folder("Sales", 0);
    const std::int32_t monthly = Folder("Monthly", sales);
    const std::int32_t stock = Folder("Stock", 0);
    // The last argument stores the template in binary form, so the export and the comparison meet
    // both forms in one run.
    const std::int32_t summary = Report(monthly, "Summary", TemplateSaying("summary"), true);
    const std::int32_t totals = Report(sales, "Totals", TemplateSaying("totals"));
    const std::int32_t plan = Report(sales, "Plan", TemplateSaying("plan"), true);
    Report(sales, "Gone", TemplateSaying("gone"));
    Report(sales, "Same", TemplateSaying("same"));
    Report(stock, "Elsewhere", TemplateSaying("elsewhere"));
    SyncRequest request;
    request.directory = dir.File("out");
    request.folderId = sales;
    request.tree = true;
    // After this export the files and the folder's tree agree. The differences expected below come
    // from the changes made to the database afterwards.
    ASSERT_EQ(Sync(C(), request).Failures(), 0);
    // Placed by hand because the export covered the Sales tree alone. It lies outside the scope
    // and has to be counted as left out, not reported as missing from the database.
    ExchangeFile(Out("Stock#Elsewhere.vav"), "Elsewhere", TemplateSaying("elsewhere"));

    ASSERT_TRUE(C().RunSQLUpdateReport(summary, testing::BinaryOf(TemplateSaying("summary, now longer"))));
    // Name and file name change while the content stays, which must give one R line and not a D
    // with an A.
    Execute("UPDATE RBITEM SET Name = 'Plan 2' WHERE ItemId = " + std::to_string(plan));
    Execute("DELETE FROM RBITEM WHERE Name = 'Gone'");
    const std::int32_t added = Report(monthly, "Added", TemplateSaying("added"));
    Execute("UPDATE RBITEM SET ItemType = 7 WHERE ItemId = " + std::to_string(totals));

    ExchangeFiles files(C(), dir.File("out"), FolderScope{false, {"Sales"}, true});
    DatabaseFolder folder(C(), sales, true, "the database");
    const Comparison c = Compare(files, folder);
    std::vector<std::string> lines;
    for (const ReportChange& change : c.changes) {
        lines.push_back(StatusLine(change));
    }
    // The files are the first side, so D marks a report found just among the files and A one found
    // just in the database. The lines are sorted by key, and the renamed report takes its place by
    // its old name.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "D  Sales#Gone.vav", "A  Sales#Monthly#Added.vav", "M  Sales#Monthly#Summary.vav",
                         "R  Sales#Plan.vav -> Sales#Plan 2.vav", "M  Sales#Totals.vav"}));
    EXPECT_EQ(c.same, 1);
    EXPECT_EQ(files.LeftOut(), 1);
    ASSERT_EQ(c.changes.size(), 5U);
    EXPECT_EQ(Names(c.changes[2].fields), std::vector<std::string>{"Template"});
    EXPECT_EQ(Names(c.changes[4].fields), std::vector<std::string>{"ItemType"});
    // An added report has its data on the second side, a removed one on the first.
    EXPECT_EQ(c.changes[1].b->itemId, added);
    EXPECT_EQ(c.changes[0].a->path, dir.File("out/Sales#Gone.vav"));
    // The other way round, what was added is removed.
    const Comparison back = Compare(folder, files);
    ASSERT_EQ(back.changes.size(), 5U);
    EXPECT_EQ(StatusLine(back.changes[0]), "A  Sales#Gone.vav");
    EXPECT_EQ(StatusLine(back.changes[3]), "R  Sales#Plan 2.vav -> Sales#Plan.vav");
}

TEST_P(DiffTest, TwoFoldersOfDatabasesAndTwoFilesOfAnyName) {
    const std::int32_t mine = Folder("Sales", 0);
    Report(mine, "Summary", TemplateSaying("one"));
    Report(mine, "Totals", TemplateSaying("two"), true);
    testing::TestDatabase other(GetParam());
    {
        // The block ends this connection before the session below opens the same database.
        ado::TADOConnection c(other.Url());
        ASSERT_EQ(rb::CreateExplorerTables(c), 2);
    }
    Session second;
    second.Open(other.Url());
    ASSERT_TRUE(second.Component().RunSQLInsertFolder("Sales", 0));
    const std::int32_t sales = second.Component().RunSQLSelectFirstFolder(0);
    ASSERT_TRUE(
        second.Component().RunSQLInsertReport(sales, "Summary", TemplateSaying("one, changed"), false));
    ASSERT_TRUE(second.Component().RunSQLInsertReport(sales, "Totals", TemplateSaying("two"), false));
    // Gives the rows of the second database fixed dates, so that the moment of insertion does not
    // make Modified differ and the template is what remains to compare.
    ado::TADOConnection(other.Url()).Execute("UPDATE RBITEM SET Modified = 45000.5, Deleted = 0");

    DatabaseFolder a(C(), mine, false, "first");
    DatabaseFolder b(second.Component(), sales, false, "second");
    const Comparison c = Compare(a, b);
    ASSERT_EQ(c.changes.size(), 1U);
    EXPECT_EQ(StatusLine(c.changes[0]), "M  Sales#Summary.vav");
    EXPECT_EQ(c.same, 1) << "the binary and the text form of one template are the same";

    ExchangeFile(dir.File("old.vav"), "old", TemplateSaying("one"));
    ExchangeFile(dir.File("new.vav"), "new", TemplateSaying("one, changed"));
    // Given the path of a file and not of a directory, a side consists of that one report. Paired
    // by key, "old" and "new" would come out as a removal and an addition.
    ExchangeFiles oldFile(C(), dir.File("old.vav"));
    ExchangeFiles newFile(C(), dir.File("new.vav"));
    const Comparison files = Compare(oldFile, newFile);
    ASSERT_EQ(files.changes.size(), 1U);
    EXPECT_EQ(StatusLine(files.changes[0]), "M  #new.vav") << "two files are one report whatever their names";
    EXPECT_EQ(Names(files.changes[0].fields), std::vector<std::string>{"Template"});
    // One side may stand on both ends of a comparison, so reading it must not use it up.
    EXPECT_TRUE(Compare(oldFile, oldFile).Same());
}

TEST_P(DiffTest, WhatASideCannotTellApartOrReadIsAnError) {
    const std::int32_t sales = Folder("Sales", 0);
    Report(sales, "Twin", TemplateSaying("a"));
    Report(sales, "Twin 2", TemplateSaying("b"));
    // Both rows now have the same name in the same folder and so the same key, which leaves no way
    // to say which of them a file would belong to.
    Execute("UPDATE RBITEM SET Name = 'Twin'");
    fs::create_directories(dir.File("out"));
    DatabaseFolder folder(C(), sales, false, "the database");
    ExchangeFiles empty(C(), dir.File("out"));
    // Caught by hand and not with EXPECT_THROW, because the message has to name the file name that
    // occurs twice.
    try {
        (void)Compare(empty, folder);
        ADD_FAILURE() << "two reports of one file name were compared";
    } catch (const rtl::EInvalidOperation& e) {
        EXPECT_NE(std::string(e.what()).find("\"Sales#Twin.vav\""), std::string::npos) << e.what();
    }
    // An unknown folder and a missing directory are reported on construction, before anything is
    // listed or compared.
    EXPECT_THROW(DatabaseFolder(C(), sales + 99, false, "the database"), rtl::EInvalidOperation);
    EXPECT_THROW(ExchangeFiles(C(), dir.File("missing")), rtl::EFOpenError);

    testing::WriteBytes(dir.File("out/Sales#Broken.vav"), std::string(200, 'z'));
    // A damaged file does not stop the side from being opened and listed; the error comes when its
    // content is loaded, and it names the path.
    ExchangeFiles broken(C(), dir.File("out"));
    try {
        (void)broken.Load(broken.List().front());
        ADD_FAILURE() << "a file that is no exchange file was read";
    } catch (const rtl::EReadError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("out/Sales#Broken.vav") + ": Invalid file format."),
                  std::string::npos)
            << e.what();
    }
}

// A folder's tree, read in one statement, gives each report the key that export gives its file and
// takes the folders in the order of a tree export; a loop in the parent links is an error, as there.
TEST_P(DiffTest, AFolderTreeIsNamedAndWalkedAsExportDoes) {
    const std::int32_t top = Folder("Top", 0);
    const std::int32_t b = Folder("B", top);
    const std::int32_t a = Folder("A", top);
    const std::int32_t deep = Folder("Deep", b);
    const std::int32_t unnamed = Folder("unnamed", a);
    // The folder gets a name first and loses it by SQL, to cover a NULL name in the path that
    // makes up the key.
    Execute("UPDATE RBFOLDER SET Name = NULL WHERE FolderId = " + std::to_string(unnamed));
    const std::int32_t orphan = Folder("Orphan", 0);
    // Points to a parent that does not exist, so the way up from this folder ends without reaching
    // the root.
    Execute("UPDATE RBFOLDER SET ParentId = 9999 WHERE FolderId = " + std::to_string(orphan));
    // One report per folder, so the folder ids of the listed reports can be compared directly with
    // the order in which the folders are walked.
    for (const std::int32_t folder : {top, b, a, deep, unnamed, orphan}) {
        Report(folder, "R" + std::to_string(folder), TemplateSaying("r"));
    }
    for (const std::int32_t start : {top, orphan, 0}) {
        DatabaseFolder folder(C(), start, true, "the database");
        std::vector<std::int32_t> order;
        for (const ReportVersion& v : folder.List()) {
            std::string key;
            ASSERT_TRUE(C().EncodeName(v.folderId, v.name, key));
            EXPECT_EQ(v.key, key);
            order.push_back(v.folderId);
        }
        // The list belongs to the component and is used again by the next walk, so ids from an
        // earlier round have to be cleared first.
        C().FolderList->Clear();
        C().GetChildFolders(start);
        // GetChildFolders lists what lies below the start, so the start itself is put in front.
        std::vector<std::int32_t> exported{start};
        for (const std::string& id : *C().FolderList) {
            exported.push_back(std::stoi(id));
        }
        // Start 0 is the root and not a folder with reports of its own here, so it has no
        // counterpart among the listed reports.
        std::erase_if(exported, [](std::int32_t id) { return id == 0; });
        EXPECT_EQ(order, exported) << start;
    }
    // Top, B, A, Deep and the unnamed folder hold one report each; the orphan is not below Top.
    EXPECT_EQ(DatabaseFolder(C(), top, true, "db").List().size(), 5U);

    // Deep lies in B, and now B lies in Deep. Walking down from Deep comes back to Deep, which has
    // to end in an error and not in an endless walk.
    Execute("UPDATE RBFOLDER SET ParentId = " + std::to_string(deep) +
            " WHERE FolderId = " + std::to_string(b));
    EXPECT_THROW((void)DatabaseFolder(C(), deep, true, "the database").List(), rtl::EInvalidOperation);
}

// Two folders of one database through one component, twins of one name and so of one folder path:
// the rows of the one read are all taken before the other's are looked up.
TEST_P(DiffTest, TwoFoldersOfOneComponent) {
    const std::int32_t first = Folder("Twin", 0);
    const std::int32_t second = Folder("Twin 2", 0);
    // With equal names the two folders give equal paths, so their reports get equal keys and are
    // paired although the folder ids differ.
    Execute("UPDATE RBFOLDER SET Name = 'Twin' WHERE FolderId = " + std::to_string(second));
    for (int i = 0; i < 5; ++i) {
        Report(first, "R" + std::to_string(i), TemplateSaying(std::to_string(i)));
        // Just the fourth pair, R3, differs, which leaves one change and four equal reports.
        Report(second, "R" + std::to_string(i), TemplateSaying(i == 3 ? "changed" : std::to_string(i)));
    }
    DatabaseFolder a(C(), first, false, "db");
    DatabaseFolder b(C(), second, false, "db");
    const Comparison c = Compare(a, b);
    ASSERT_EQ(c.changes.size(), 1U);
    EXPECT_EQ(StatusLine(c.changes[0]), "M  Twin#R3.vav");
    EXPECT_EQ(c.same, 4);
}

// The tests of fields and scopes above need no database and run once; those of this fixture run
// once for each engine.
INSTANTIATE_TEST_SUITE_P(Engines, DiffTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         vuzazuz::testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
