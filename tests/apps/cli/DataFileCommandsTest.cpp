/*
 * Runs pack, show and records as a user would and checks exit status, output and the files left
 * behind. Most tests first make an exchange file through the fixture's Pack, which feeds a small
 * template on standard input unless the test names another, and then read it back with show or
 * records. Damaged files are made by cutting or joining the bytes of good ones, and dates that
 * pack refuses are written through the component directly. Status 1 stands for input that cannot
 * be used and status 2 for a wrong command line. Failing commands are also checked for what they
 * must not do, which is to change or create a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

using testing::RunVuzazuz;

// The test framework builds a new fixture for each test, so file names may repeat between tests
// without meeting.
class DataFileCommandsTest : public ::testing::Test {
  protected:
    // Packs NAME.vav; without a --template among the extra options, the template is kTemplate.
    std::string Pack(const std::string& name, const std::vector<std::string>& extra = {}) {
        // The path depends on the name alone, so packing the same name twice in one test writes to
        // the same file.
        const std::string path = dir.File(name + ".vav");
        std::vector<std::string> args{"pack", path, "--name", name};
        args.insert(args.end(), extra.begin(), extra.end());
        // The search looks for --template as an argument of its own. The standard input is handed
        // over in either case and matters only when the template is given as a dash.
        if (std::find(extra.begin(), extra.end(), "--template") == extra.end()) {
            args.insert(args.end(), {"--template", "-"});
        }
        const auto r = RunVuzazuz(args, kTemplate);
        // A fatal ASSERT needs a function that returns void, so a failed pack is recorded here and
        // the test goes on with the path.
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    // This is 26 bytes long, 21 for the first line and 5 for the second, which is the Template
    // size that the records test expects.
    static constexpr const char* kTemplate = "object R: TppReport\r\nend\r\n";
    testing::TempDir dir;
};

TEST_F(DataFileCommandsTest, PackThenShowAsJson) {
    // Line feeds without carriage returns and no final line end make 19 + 1 + 3 = 23 bytes. The
    // size reported below is that of this file, while the template itself comes back with CRLF
    // line ends.
    testing::WriteBytes(dir.File("t.txt"), "object R: TppReport\nend");
    const std::string path =
        Pack("Čaša", {"--folder-id", "3", "--item-id", "42", "--type", "1", "--modified", "46000.5",
                      "--deleted", "2026-01-02T03:04:05", "--template", dir.File("t.txt")});
    const auto r = RunVuzazuz({"show", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Dates are days with the time as a fraction: 46000.5 is noon of its day, and 03:04:05 is
    // 11045 of 86400 seconds, which gives the .1278 after 46024. The whole line is compared, so
    // the order of the fields is fixed too.
    EXPECT_EQ(r.out, "{\"file\":\"" + path +
                         "\",\"id\":42,\"folderId\":3,\"name\":\"Čaša\",\"size\":23,\"type\":1,"
                         "\"modified\":46000.5,\"modifiedIso\":\"2025-12-09T12:00:00.000\","
                         "\"deleted\":46024.12783564815,\"deletedIso\":\"2026-01-02T03:04:05.000\","
                         "\"template\":\"object R: TppReport\\r\\nend\\r\\n\"}\n");
}

TEST_F(DataFileCommandsTest, TemplateFromStandardInputAndLatin1Output) {
    const std::string path = dir.File("x.vav");
    // The byte E9 alone is not valid UTF-8. It is taken as Latin-1 and must come out of the JSON
    // as the two bytes C3 A9, in the name and in the template alike.
    auto r = RunVuzazuz({"pack", path, "--name", "caf\xE9", "--template", "-"}, "line\xE9\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"show", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\":\"caf\xC3\xA9\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"template\":\"line\xC3\xA9\\r\\n\""), std::string::npos) << r.out;
}

TEST_F(DataFileCommandsTest, RecordsListsTheEightRecordsAndKeysMatter) {
    const std::string path = Pack("R", {"--key", "secret"});
    auto r = RunVuzazuz({"records", path, "--key", "secret"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Numbers take 4 bytes and dates 8. The name R takes 2, one more than its length, and the
    // template takes the 26 bytes of kTemplate.
    EXPECT_EQ(r.out,
              "SmallReportData\tDeleted\t8\nSmallReportData\tFolderId\t4\nSmallReportData\tItemId\t4\n"
              "SmallReportData\tModified\t8\nSmallReportData\tName\t2\nSmallReportData\tSize\t4\n"
              "SmallReportData\tItemType\t4\nBigReportData\tTemplate\t26\n");
    r = RunVuzazuz({"show", path, "--json"}, {}, {"VUZAZUZ_KEY=secret"});  // the key from the environment
    EXPECT_EQ(r.status, 0) << r.err;
    // Neither the option nor the variable is passed this time. The message has to mention the key,
    // because a wrong key and a foreign file look the same to the reader.
    r = RunVuzazuz({"show", path});  // the default key does not fit
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vuzazuz: error: " + path + ": Invalid file format. (wrong key, or not an exchange file)\n");
}

// A name that another program wrote twice is listed twice, each time with that record's own size.
TEST_F(DataFileCommandsTest, RecordsShowsEachRecordWithItsOwnSize) {
    const std::string both = dir.File("both.vav");
    // Two exchange files joined end to end still read as one data file, with 8 + 8 records. The
    // names give sizes 2 and 7, so a size looked up by name instead of by record would show one of
    // them twice.
    testing::WriteBytes(both, testing::ReadBytes(Pack("A")) + testing::ReadBytes(Pack("Longer")));
    const auto r = RunVuzazuz({"records", both});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 16);
    // The second search starts where the first one matched, so the records must also be listed in
    // the order they have in the file.
    const auto first = r.out.find("SmallReportData\tName\t2\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SmallReportData\tName\t7\n", first), std::string::npos) << r.out;
}

TEST_F(DataFileCommandsTest, PackReplacesAnExistingFile) {
    const std::string path = Pack("First");
    Pack("First", {"--item-id", "9"});
    const auto r = RunVuzazuz({"records", path});
    // Appending to the old file would list 16 records, so 8 shows that its content was replaced.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8);
    EXPECT_NE(RunVuzazuz({"show", path}).out.find("ItemId:   9"), std::string::npos);
}

// A template is stored whole: a binary form (NUL bytes and all) in its text form, as export stores
// it, with the size of the file given; a text with a NUL byte inside is refused, naming the place,
// and no file is written.
TEST_F(DataFileCommandsTest, PackStoresTheWholeTemplate) {
    const std::string binary = std::string(VUZAZUZ_SOURCE_DIR) + "/tests/fixtures/templates/binary-data.bin";
    const std::string bytes = testing::ReadBytes(binary);
    // Guards the premise of the test: without a NUL byte in the fixture, a template cut at the
    // first NUL would go unnoticed.
    ASSERT_NE(bytes.find('\0'), std::string::npos);
    const std::string path = Pack("Image", {"--template", binary});
    const auto text = RunVuzazuz({"convert", "--to", "text", binary, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    auto r = RunVuzazuz({"show", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = nlohmann::json::parse(r.out);
    EXPECT_EQ(shown["template"], text.out);
    // The size counts the bytes of the binary file that was given, although the template is stored
    // as the longer or shorter text made from it.
    EXPECT_EQ(shown["size"], bytes.size());

    // The length is passed because a string built from the literal alone would end at the NUL. The
    // 21 bytes of the first line precede it, hence the offset in the message.
    testing::WriteBytes(dir.File("nul.txt"), std::string("object R: TppReport\r\n\0end\r\n", 26));
    r = RunVuzazuz({"pack", dir.File("nul.vav"), "--name", "N", "--template", dir.File("nul.txt")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(dir.File("nul.txt") + ": a NUL byte at offset 21"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("nul.vav")));
}

// --textconv: the fields one per line, then the template as text (a binary one converted), without
// the file's name; git's diff with the README's recipe then shows a rename and a changed date.
TEST_F(DataFileCommandsTest, TextconvShowsTheFieldsThenTheTemplate) {
    const std::string binary = std::string(VUZAZUZ_SOURCE_DIR) + "/tests/fixtures/templates/binary-data.bin";
    const std::string path =
        Pack("Image", {"--template", binary, "--folder-id", "3", "--item-id", "42", "--modified", "46000.5"});
    const auto text = RunVuzazuz({"convert", "--to", "text", binary, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    auto r = RunVuzazuz({"show", "--textconv", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // No --type and no --deleted were given, so this also fixes their defaults: type 1, and a
    // deletion date of 0 shown as none. The size is again that of the binary file, not of the text
    // that follows.
    EXPECT_EQ(r.out,
              "ItemName: Image\nFolderId: 3\nItemId:   42\nItemSize: 94\nItemType: 1\n"
              "Modified: 46000.5 (2025-12-09T12:00:00.000)\nDeleted:  0 (none)\nTemplate:\n" +
                  text.out);
    // Each of these options chooses the whole form of the output, so two of them together are a
    // usage error.
    EXPECT_EQ(RunVuzazuz({"show", "--textconv", "--json", path}).status, 2);
    EXPECT_EQ(RunVuzazuz({"show", "--textconv", "--template-only", path}).status, 2);

    const std::string repo = dir.File("repo");
    std::filesystem::create_directories(repo);
    testing::WriteBytes(repo + "/t.txt", kTemplate);
    // The shell receives the repository's path as $0, and set -e makes a failure of any simple
    // step fail the whole run. The same file is packed twice with another name and date and only
    // the first state is committed, so git diff compares the two through the textconv command.
    const std::string script =
        "set -e; cd \"$0\"; git init -q .; git config user.email t@example.org; git config user.name t; "
        "echo '*.vav diff=vav' >> .gitattributes; "
        "git config diff.vav.textconv \"vuzazuz show --textconv\"; "
        "vuzazuz pack Sales#Summary.vav --name Summary --template t.txt --modified 45000.5; "
        "git add .; git commit -qm first; "
        "vuzazuz pack Sales#Summary.vav --name Total --template t.txt --modified 45001; "
        "git diff";
    // The path puts the built program first, so the bare name in the script and in git's setting
    // finds it. HOME and GIT_CONFIG_NOSYSTEM keep the settings of the user and of the machine from
    // altering the diff.
    r = testing::RunProcess({"/bin/sh", "-c", script, repo}, {},
                            {"PATH=" + std::string(VUZAZUZ_BINARY_DIR) + ":/usr/bin:/bin", "HOME=" + repo,
                             "GIT_CONFIG_NOSYSTEM=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The dates are matched up to the opening bracket, which tells 45000.5 from 45001 without
    // repeating the calendar form.
    for (const char* line :
         {"-ItemName: Summary\n", "+ItemName: Total\n", "-Modified: 45000.5 (", "+Modified: 45001 ("}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;
    }
}

// Input that is not a readable exchange file: a clear message, the right status, nothing changed.
TEST_F(DataFileCommandsTest, BadInputGivesClearErrorsAndChangesNothing) {
    testing::WriteBytes(dir.File("t.txt"), "object R: TppReport\nend\n");
    const std::string good = Pack("Good", {"--template", dir.File("t.txt")});
    const std::string goodBytes = testing::ReadBytes(good);
    // Every case is a file that holds no whole report: status 1 for show. records lists what a data
    // file holds, so only a file that is no data file at all fails there.
    struct Case {
        const char* name;
        std::string bytes;  // the file's content
        bool dataFile;      // records reads it
        const char* message;
    };
    // The cuts differ in what remains. Ten bytes less leaves a header that promises more payload
    // than there is, so the file is damaged for both commands. A cut within a header leaves the
    // records before it readable. An empty file counts as a data file without records.
    const std::vector<Case> cases = {
        {"other-kind.vav", "PK\x03\x04 this is a zip archive, not a data file" + std::string(100, 'z'), false,
         "Invalid file format."},
        {"truncated-payload.vav", goodBytes.substr(0, goodBytes.size() - 10), false, "Invalid file format."},
        // Cut inside the last header: the fragment is no record, so the template is missing.
        {"truncated-header.vav", goodBytes.substr(0, goodBytes.size() - 25 - 40), true, "no template"},
        {"zero.vav", "", true, "no report record"},
        {"short.vav", goodBytes.substr(0, 50), true, "no report record"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        testing::WriteBytes(path, c.bytes);
        for (const char* command : {"show", "records"}) {
            const auto r = RunVuzazuz({command, path});
            // These files are readable as a list of records even though no report can be made of
            // them, so records succeeds where show fails.
            if (std::string(command) == "records" && c.dataFile) {
                EXPECT_EQ(r.status, 0) << c.name;
            } else {
                EXPECT_EQ(r.status, 1) << c.name << " " << command << ": " << r.err;
                EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
                // One line break means one message, with no second error from a later step and no
                // usage text.
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            }
            // Checked after every command, whether it succeeded or failed, since reading must not
            // repair or extend a damaged file.
            EXPECT_EQ(testing::ReadBytes(path), c.bytes) << c.name;
        }
    }
    // A wrong key, a missing file, a directory.
    auto r = RunVuzazuz({"show", good, "--key", "wrong key"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vuzazuz: error: " + good + ": Invalid file format. (wrong key, or not an exchange file)\n");
    r = RunVuzazuz({"show", dir.File("missing.vav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.vav")));
    r = RunVuzazuz({"records", dir.Path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is a directory"), std::string::npos);
    EXPECT_EQ(testing::ReadBytes(good), goodBytes);
}

// Names and templates come from files that anyone may have made: no byte of theirs acts on the
// terminal. Text output shows control characters as \x escapes, JSON as \u escapes.
TEST_F(DataFileCommandsTest, ControlCharactersAreShownAsEscapes) {
    // The literal is split because a hex escape takes every hex digit that follows: \x9B2 would be
    // read as one number too large for a char. C2 9B is the UTF-8 form of U+009B, a single control
    // character that terminals may take like ESC and [.
    const std::string name =
        "red\x1b[31m\x07 \xC2\x9B"
        "2J";
    const std::string path = dir.File("crafted.vav");
    auto r = RunVuzazuz({"pack", path, "--name", name, "--template", "-"},
                        "object R: TppReport\r\n  Caption = '\x1b]0;title\x07'\r\nend\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"show", path});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char raw : {'\x1b', '\x07'}) {
        EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("ItemName: red\\x1b[31m\\x07 \\xc2\\x9b2J\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\n  Caption = '\\x1b]0;title\\x07'\r\nend\r\n"), std::string::npos) << r.out;
    r = RunVuzazuz({"show", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\":\"red\\u001b[31m\\u0007 \\u009b2J\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Caption = '\\u001b]0;title\\u0007'"), std::string::npos) << r.out;
    // A message that repeats a crafted path escapes it too.
    r = RunVuzazuz({"show", dir.File("no\x1b[2Jsuch.vav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no\\x1b[2Jsuch.vav"), std::string::npos) << r.err;
}

// What is wrong with a path or a date, said in words a user knows.
TEST_F(DataFileCommandsTest, PathsAndDatesThatAreNoneSaySo) {
    // Opening a pipe that has no writer would normally wait for one, so this case also shows that
    // the command answers instead of hanging.
    ASSERT_EQ(mkfifo(dir.File("pipe.vav").c_str(), 0600), 0);
    // The link points to itself, which makes the shortest possible loop.
    std::filesystem::create_symlink(dir.File("loop.vav"), dir.File("loop.vav"));
    std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling.vav"));
    const std::pair<const char*, const char*> paths[] = {
        {"pipe.vav", "it is a named pipe (FIFO), not a file"},
        {"loop.vav", "its symbolic links form a loop"},
        {"dangling.vav", "it is a symbolic link to something that does not exist"},
        {"missing/x.vav", "it does not exist"},
    };
    for (const auto& [file, message] : paths) {
        for (const char* command : {"show", "records"}) {
            const auto r = RunVuzazuz({command, dir.File(file)});
            EXPECT_EQ(r.status, 1) << command << " " << file;
            EXPECT_EQ(r.err, "vuzazuz: error: Cannot open \"" + dir.File(file) + "\": " + message + "\n");
        }
    }
    // Dates that are no date-time of the calendar show as what they are.
    rb::TppReportExplorer explorer(nullptr);
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    const std::pair<double, const char*> dates[] = {
        {std::numeric_limits<double>::quiet_NaN(), "Modified: nan (not a number)\n"},
        {1e300, "Modified: 1.0000000000000001e+300 (out of range (years 1 to 9999))\n"},
        {46000.5, "Modified: 46000.5 (2025-12-09T12:00:00.000)\n"},
    };
    for (const auto& [days, shown] : dates) {
        const std::string path = dir.File("dated.vav");
        // Each round begins without a file, so show cannot find the date of the round before.
        std::filesystem::remove(path);
        {
            // The inner block ends the data file's life before the command opens the same path in
            // another process.
            TDataFile file(path);
            TZavaItemInfo info;
            info.ItemName = "R";
            info.Modified = days;
            info.Template = kTemplate;
            ASSERT_TRUE(component.SaveExchangeData(&file, &info));
        }
        auto r = RunVuzazuz({"show", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    }
    // The same 1e300 that show tolerates in a file is refused as an argument, with status 2 and
    // before the file is created.
    const auto r = RunVuzazuz(
        {"pack", dir.File("far.vav"), "--name", "R", "--modified", "1e300", "--template", "-"}, kTemplate);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err.rfind("vuzazuz: --modified: '1e300' is no date-time from the year 1 to the year 9999\n", 0), 0u)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("far.vav")));
}

TEST_F(DataFileCommandsTest, AReadOnlyFileCanBeShown) {
    const std::string path = Pack("Locked");
    // With write permission gone, show has to open the file for reading alone.
    chmod(path.c_str(), 0444);
    const auto r = RunVuzazuz({"show", path, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(DataFileCommandsTest, UsageErrorsAndHelp) {
    EXPECT_EQ(RunVuzazuz({}).status, 2);
    EXPECT_EQ(RunVuzazuz({"show"}).status, 2);
    // pack needs a name that is not empty and a template (- reads standard input); nothing is written
    // without them.
    const std::pair<std::vector<std::string>, const char*> packs[] = {
        {{"pack", dir.File("x.vav"), "--template", "-"}, "--name is required"},
        {{"pack", dir.File("x.vav"), "--name", "", "--template", "-"}, "the report name may not be empty"},
        {{"pack", dir.File("x.vav"), "--name", "R"}, "--template is required"},
    };
    for (const auto& [args, message] : packs) {
        const auto r = RunVuzazuz(args, kTemplate);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.vav"))) << message;
    }
    EXPECT_EQ(RunVuzazuz({"nonsense"}).status, 2);
    // Help wins over the missing arguments: it goes to standard output with status 0, although
    // show without a path is a usage error.
    for (const char* command : {"show", "pack", "records"}) {
        const auto r = RunVuzazuz({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: vuzazuz " + std::string(command)), std::string::npos) << r.out;
    }
    const auto r = RunVuzazuz({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("records"), std::string::npos);
}

}  // namespace
}  // namespace vuzazuz
