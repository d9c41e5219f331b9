/*
 * Checks the helpers for text, numbers, file names and files. The text and path tests compare
 * literal inputs with literal results. The number tests also depend on the global FormatSettings,
 * which one of them changes and puts back. The last test fills a temporary directory with files,
 * links and a pipe and works through it in order: its renames and deletions come after the checks
 * that need the entries intact.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/rtl/Errors.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace rtl {
namespace {

TEST(SysUtils, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(Trim(" \t\r\n abc \x01\x1f "), "abc");
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b  "), "  a b");
    EXPECT_EQ(Trim("\x7f"), "\x7f");  // DEL is no blank
}

TEST(SysUtils, CaseMappingAndComparisonPerCodePoint) {
    // The ß stays because its usual upper case is two letters, and the mapping replaces one code
    // point by one.
    EXPECT_EQ(AnsiUpperCase("straße čšž"), "STRAßE ČŠŽ");
    EXPECT_TRUE(AnsiSameText("Čaša", "čAŠA"));
    EXPECT_FALSE(AnsiSameText("a", "ab"));
    // Compared as bytes, 'a' would sort after 'A' and the result would be positive; with case
    // ignored, c before d decides.
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
    // Bytes that are no UTF-8 pass through and compare as themselves.
    EXPECT_EQ(AnsiUpperCase("a\xE9z"), "A\xE9Z");
    EXPECT_FALSE(AnsiSameText("\xE9", "\xC9"));
    // Unlike AnsiUpperCase, this one changes ASCII letters only.
    EXPECT_EQ(UpperCase("čabc"), "čABC");
}

TEST(SysUtils, IntegerConversions) {
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
    // A leading $ marks hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_THROW((void)StrToInt("2147483648"), EConvertError);
    EXPECT_THROW((void)StrToInt("12a"), EConvertError);
    EXPECT_THROW((void)StrToInt(""), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    try {
        (void)StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(SysUtils, FloatTextUsesTheDecimalSeparatorAndReadsBackExactly) {
    // The settings are shared by the whole process, so the old separator is restored at the end.
    // The EXPECT checks carry on after a mismatch and so do not skip that.
    const char saved = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(-2.5e-7), "-2.5E-7");
    EXPECT_EQ(FloatToStr(45000.25), "45000.25");
    EXPECT_EQ(StrToFloat("45000.25"), 45000.25);
    // The separator not in force is an error; the text is not read as 1 up to the comma.
    EXPECT_THROW((void)StrToFloat("1,5"), EConvertError);
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW((void)StrToFloat("1.5"), EConvertError);
    FormatSettings.DecimalSeparator = saved;
}

TEST(SysUtils, FileNamePieces) {
    EXPECT_EQ(ExtractFileName("/a/b/c.vav"), "c.vav");
    // Both slash and backslash separate directories.
    EXPECT_EQ(ExtractFileName("C:\\dir\\x#y.vav"), "x#y.vav");
    EXPECT_EQ(ExtractFilePath("/a/b/c.vav"), "/a/b/");
    EXPECT_EQ(ExtractFileExt("a.b/c.VAV"), ".VAV");
    // The dot belongs to the directory, so the file has no extension.
    EXPECT_EQ(ExtractFileExt("a.b/c"), "");
    EXPECT_EQ(ChangeFileExt("/x/r.vav", ".rtm"), "/x/r.rtm");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
}

TEST(SysUtils, ExpandFileNameFoldsPointsLexically) {
    const std::string cwd = GetCurrentDir();
    // Only the text is folded, so none of these paths need exist. In "/a/./b/../c" the "." is
    // dropped and ".." removes "b", giving "/a/c". At the root ".." has nothing to remove, "..."
    // is an ordinary name, a final slash is kept, and relative names start from the current
    // directory.
    const struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"/a/./b/../c", "/a/c"}, {"/a/b/", "/a/b/"}, {"/a/b/.", "/a/b"}, {"/a/b/..", "/a"},
        {"/a/b/../", "/a/"},     {"/..", "/"},       {"//a//b", "/a/b"}, {"/", "/"},
        {"x/../y", cwd + "/y"},  {"", cwd},          {"./", cwd + "/"},  {"/a/.../b", "/a/.../b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandFileName(c.in), c.out) << c.in;
    }
}

TEST(SysUtils, FileFunctionsOnARealDirectory) {
    namespace fs = std::filesystem;
    const vuzazuz::testing::TempDir dir;
    const auto at = [&dir](const char* name) { return dir.File(name); };
    vuzazuz::testing::WriteBytes(at("a.vav"), "a");
    vuzazuz::testing::WriteBytes(at("b.VAV"), "b");
    vuzazuz::testing::WriteBytes(at("c.txt"), "c");
    fs::create_directory(at("sub.vav"));
    fs::create_symlink(at("a.vav"), at("link.vav"));
    // Nothing named "gone" is created, so this link leads nowhere.
    fs::create_symlink(at("gone"), at("dangling.vav"));
    fs::create_symlink(at("loop2"), at("loop1"));
    fs::create_symlink(at("loop1"), at("loop2"));
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);

    const DirectorySearch vav = SearchDirectory(dir.Path(), ".vav");
    // The extension matches in either case and a link to a file counts as a file; the directory
    // "sub.vav" and the dangling link are left out.
    EXPECT_EQ(vav.files, (std::vector<std::string>{"a.vav", "b.VAV", "link.vav"}));
    EXPECT_TRUE(vav.anyEntry);
    // anyEntry concerns entries that match the extension: the directory is far from empty, yet the
    // answer is false.
    EXPECT_FALSE(SearchDirectory(dir.Path(), ".rtm").anyEntry);
    EXPECT_THROW((void)SearchDirectory(at("missing"), ".vav"), EInOutError);
    EXPECT_THROW((void)SearchDirectory(at("a.vav"), ".vav"), EInOutError);

    EXPECT_TRUE(FileExists(at("link.vav")));
    EXPECT_FALSE(FileExists(at("sub.vav")));
    EXPECT_TRUE(DirectoryExists(at("sub.vav")));
    EXPECT_FALSE(DirectoryExists(at("a.vav")));

    // An empty text means no problem. "a.vav/x" differs from a plain missing file because "a.vav"
    // is a file and cannot contain anything.
    const struct {
        const char* name;
        const char* problem;
    } problems[] = {
        {"a.vav", ""},
        {"missing", "it does not exist"},
        {"a.vav/x", "it does not exist (a part of its path is not a directory)"},
        {"sub.vav", "it is a directory"},
        {"pipe", "it is a named pipe (FIFO), not a file"},
        {"dangling.vav", "it is a symbolic link to something that does not exist"},
        {"loop1", "its symbolic links form a loop"},
    };
    for (const auto& p : problems) {
        EXPECT_EQ(FileProblem(at(p.name)), p.problem) << p.name;
    }

    ::chmod(at("c.txt").c_str(), 0444);
    EXPECT_TRUE(IsFileReadOnly(at("c.txt")));
    EXPECT_FALSE(IsFileReadOnly(at("a.vav")));
    // False does not imply that the file exists.
    EXPECT_FALSE(IsFileReadOnly(at("missing")));

    EXPECT_TRUE(RenameFile(at("b.VAV"), at("a.vav")));  // replaces the target
    EXPECT_EQ(vuzazuz::testing::ReadBytes(at("a.vav")), "b");
    // The first rename used up the source, and failure is reported by the result, not by an
    // exception.
    EXPECT_FALSE(RenameFile(at("b.VAV"), at("c.vav")));

    // A file that is already gone counts as deleted, but a path leading through a file is a
    // failure.
    EXPECT_TRUE(DeleteFile(at("missing")));
    EXPECT_FALSE(DeleteFile(at("a.vav/x")));
    EXPECT_FALSE(DeleteFile(at("sub.vav")));  // directories stay
    EXPECT_TRUE(DirectoryExists(at("sub.vav")));
    EXPECT_TRUE(DeleteFile(at("dangling.vav")));  // the link itself goes
    // Looks at the link itself; a check that follows links would report nothing here even if the
    // link were still present.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(at("dangling.vav"))));
    EXPECT_TRUE(DeleteFile(at("a.vav")));
    EXPECT_FALSE(FileExists(at("a.vav")));
}

}  // namespace
}  // namespace rtl
