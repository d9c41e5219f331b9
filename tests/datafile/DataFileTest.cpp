/*
 * Exercises the data file through its typed reads and writes and, beside them, through the raw
 * bytes on disk. A file is a run of records, each an 80-byte header (signature, section, ident,
 * payload size) followed by its payload, both scrambled with the password. The fixture gives each
 * test one path in a temporary directory, and tests reopen or patch that path to check what was
 * really stored. Tests that inspect or damage bytes mostly use an empty key, under which the file
 * stands unscrambled. The password is set after construction and must be in place before the first
 * operation.
 */
#include "datafile/DataFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "datafile/DefaultKey.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/Extended.h"
#include "platform/vcl/Graphics.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

namespace df = dataformat;

// Helper verbs over the raw bytes of the file under test, as the damage cases need them.
class DataFileTest : public ::testing::Test {
  public:
    [[nodiscard]] std::string Path() const { return dir_.File("data.dat"); }
    // Each call makes a new object on the same path, so a test can close the file in an inner
    // scope and read it back with nothing held over in memory.
    std::unique_ptr<TDataFile> Open(const std::string& key = std::string(kDefaultKey)) {
        auto f = std::make_unique<TDataFile>(Path());
        f->Password = key;
        return f;
    }
    [[nodiscard]] std::string Bytes() const { return testing::ReadBytes(Path()); }
    void SetBytes(const std::string& bytes) const { testing::WriteBytes(Path(), bytes); }
    void SetByte(std::size_t offset, char value) const {
        std::string b = Bytes();
        // at() throws on an offset outside the file, so a wrong offset in a test fails instead of
        // corrupting memory.
        b.at(offset) = value;
        SetBytes(b);
    }
    void ShrinkSize(std::size_t by) const {
        std::string b = Bytes();
        // The caller keeps by within the file's length, since the unsigned subtraction would
        // otherwise wrap to a huge size.
        b.resize(b.size() - by);
        SetBytes(b);
    }
    // The descrambled header of the record at offset, under an empty key.
    static std::int32_t DataSizeAt(const std::string& bytes, std::size_t offset) {
        std::int32_t v = 0;
        // The size field follows the 4-byte signature and two 36-byte names: 4 + 36 + 36 = 76.
        // Records start at any offset, so the value is copied out and not read through a possibly
        // misaligned pointer.
        std::memcpy(&v, bytes.data() + offset + 76, 4);
        return v;
    }

    testing::TempDir dir_;
};

// A file of zero bytes is valid and simply holds no records, so lookups give the caller's default
// instead of a format error.
TEST_F(DataFileTest, NewObjectOnAMissingPathCreatesAnEmptyFile) {
    auto f = Open();
    EXPECT_TRUE(std::filesystem::exists(Path()));
    EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
    EXPECT_EQ(f->GetSectionCount(), 0);
    EXPECT_FALSE(f->SectionExists("S"));
    EXPECT_EQ(f->ReadInteger("S", "v", 42), 42);
    EXPECT_EQ(f->Password, kDefaultKey);
}

TEST_F(DataFileTest, TypedValuesRoundTrip) {
    {
        auto f = Open();
        f->WriteInteger("S", "int", -123456);
        f->WriteDouble("S", "dbl", 0.1);
        f->WriteExtended("S", "ext", 1.0L / 3.0L);
        f->WriteDateTime("S", "dt", 45000.75);
        f->WriteBoolean("S", "bool", true);
        f->WriteString("S", "str", "čaša\xE9");
        rtl::TStringList lines;
        lines.Add("a");
        lines.Add("");
        lines.Add("b");
        f->WriteStrings("T", "lines", lines);
        const char raw[] = {0, 1, 2, 3};
        EXPECT_EQ(f->WriteData("T", "raw", raw, 4), 4);
    }
    auto f = Open();
    // Section and ident are matched without regard to letter case.
    EXPECT_EQ(f->ReadInteger("s", "INT", 0), -123456);
    EXPECT_EQ(f->ReadDouble("S", "dbl", 0), 0.1);
    EXPECT_EQ(f->ReadExtended("S", "ext", 0), 1.0L / 3.0L);
    EXPECT_EQ(f->ReadDateTime("S", "dt", 0), 45000.75);
    EXPECT_TRUE(f->ReadBoolean("S", "bool", false));
    EXPECT_EQ(f->ReadString("S", "str", "x"), "čaša\xE9");
    rtl::TStringList lines;
    f->ReadStrings("T", "lines", lines);
    EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"a", "", "b"}));
    char raw[8] = {};
    EXPECT_EQ(f->ReadData("T", "raw", raw, sizeof raw), 4);
    EXPECT_EQ(raw[3], 3);
    // GetSectionCount counts records, not distinct sections: six values in S and two in T make 8.
    // GetSectionNames below gives each section once.
    EXPECT_EQ(f->GetSectionCount(), 8);
    rtl::TStringList sections;
    f->GetSectionNames(sections);
    EXPECT_EQ(sections.Lines(), (std::vector<std::string>{"S", "T"}));
}

TEST_F(DataFileTest, ExtendedIsExactForEveryDouble) {
    auto f = Open();
    // The values include one near the top of the double range, the smallest subnormal and a
    // negative zero. Each is written under the same ident, so it replaces the one before.
    for (const double d : {0.1, 1e308, 4.9e-324, -0.0, 12345.678901234567}) {
        f->WriteExtended("S", "e", d);
        EXPECT_EQ(static_cast<double>(f->ReadExtended("S", "e", 0)), d);
        char raw[10];
        ASSERT_EQ(f->ReadData("S", "e", raw, 10), 10);
        EXPECT_EQ(rtl::objstream::ExtendedToDouble(rtl::objstream::LoadExtended(raw)), d);
    }
}

TEST_F(DataFileTest, PayloadEncodingsAreExactWithAnEmptyKey) {
    auto f = Open("");
    f->WriteString("S", "empty", "");
    rtl::TStringList ab;
    ab.Add("a");
    ab.Add("b");
    f->WriteStrings("S", "ab", ab);
    f->WriteStrings("S", "none", rtl::TStringList());
    // An empty string is stored as a single zero byte and an empty list as no bytes at all. The
    // records therefore start at 0, at 80 + 1 = 81 and at 81 + 80 + 6 = 167, which is where the
    // offsets below come from.
    const std::string b = Bytes();
    // Unscrambled: the signature and names stand in the file as they are.
    EXPECT_EQ(b.substr(0, 4), std::string("\x12\x01\x00\x00", 4));
    EXPECT_EQ(b.substr(4, 2), std::string("S\0", 2));
    EXPECT_EQ(DataSizeAt(b, 0), 1);
    EXPECT_EQ(b[80], '\0');
    EXPECT_EQ(DataSizeAt(b, 81), 6);
    EXPECT_EQ(b.substr(161, 6), "a\r\nb\r\n");
    EXPECT_EQ(DataSizeAt(b, 167), 0);
    // The stored zero byte marks the value as present, so the read gives "" and not the default.
    EXPECT_EQ(f->ReadString("S", "empty", "default"), "");
    rtl::TMemoryStream m;
    EXPECT_EQ(f->ReadStream("S", "none", m), 0);
    EXPECT_EQ(m.Size(), 0);
    // Name fields are zero-filled after the terminating zero.
    EXPECT_EQ(b.substr(4 + 1, 35), std::string(35, '\0'));
}

TEST_F(DataFileTest, ScramblingFollowsTheKeyLength) {
    struct Case {
        std::string key;
        char first;
    };
    for (const Case& c : {Case{"", 0x12}, Case{"K", static_cast<char>(0x12 ^ 'K')}, Case{"abc", 0x12}}) {
        // The file left by the previous key has to go first, as its records would not descramble
        // under the next one.
        std::filesystem::remove(Path());
        auto f = Open(c.key);
        f->WriteInteger("S", "v", 7);
        const std::string b = Bytes();
        EXPECT_EQ(b[0], c.first) << c.key;
        // With "abc" the first byte stays as it is, then the key repeats from the second byte on:
        // a, b, c, and a again for byte 4. A one-character key does change the first byte, as the
        // case "K" shows.
        if (c.key.size() == 3) {
            EXPECT_EQ(b[1], static_cast<char>(0x01 ^ 'a'));
            EXPECT_EQ(b[2], 'b');  // 0x00 ^ 'b'
            EXPECT_EQ(b[3], 'c');
            EXPECT_EQ(b[4], static_cast<char>('S' ^ 'a'));
            EXPECT_EQ(b[80], 7);  // the payload starts afresh: its first byte stays
        }
        EXPECT_EQ(f->ReadInteger("S", "v", 0), 7);
    }
}

// A rewrite drops the old record and appends a new one, so "ONE" replaces "one", comes after
// "two", and the count stays at 2.
TEST_F(DataFileTest, RewritingMovesTheValueToTheEndInTheNewLetterCase) {
    auto f = Open();
    f->WriteInteger("S", "one", 1);
    f->WriteInteger("S", "two", 2);
    f->WriteInteger("S", "ONE", 3);
    rtl::TStringList names;
    f->GetValueNames("S", names);
    EXPECT_EQ(names.Lines(), (std::vector<std::string>{"two", "ONE"}));
    EXPECT_EQ(f->ReadInteger("S", "one", 0), 3);
    EXPECT_EQ(f->GetSectionCount(), 2);
}

TEST_F(DataFileTest, NamesOfThirtySixFitAndLongerOnesAreRefused) {
    auto f = Open("");
    // 36 characters fill the name field completely and leave no room for a terminating zero, so
    // readers must stop at the field's width.
    const std::string name36(36, 'n');
    f->WriteInteger(name36, name36, 5);
    EXPECT_EQ(f->ReadInteger(name36, name36, 0), 5);
    EXPECT_EQ(Bytes().substr(4, 36), name36);  // no terminator
    const std::string before = Bytes();
    EXPECT_THROW(f->WriteInteger(std::string(37, 's'), "v", 1), rtl::EArgumentError);
    EXPECT_THROW(f->WriteInteger("s", std::string(37, 'v'), 1), rtl::EArgumentError);
    // "$test" is the wildcard that FindIdent understands, so it cannot be stored as a value's own
    // name.
    EXPECT_THROW(f->WriteInteger("s", "$test", 1), rtl::EArgumentError);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(DataFileTest, WildcardIdentFindsTheFirstValueOfASection) {
    auto f = Open();
    f->WriteInteger("A", "x", 1);
    f->WriteInteger("B", "y", 2);
    f->WriteInteger("B", "z", 3);
    IDataHeader h;
    ASSERT_TRUE(f->FindIdent("b", "$test", h));
    EXPECT_EQ(h.Ident, "y");
    // The wildcard itself is matched with letter case, although the section name "b" finds "B".
    EXPECT_FALSE(f->FindIdent("b", "$TEST", h));
    EXPECT_TRUE(f->SectionExists("A"));
    EXPECT_FALSE(f->SectionExists("C"));
}

TEST_F(DataFileTest, DeletingKeepsTheOtherRecordsInOrder) {
    auto f = Open();
    f->WriteInteger("A", "1", 1);
    f->WriteInteger("B", "2", 2);
    f->WriteInteger("A", "3", 3);
    f->WriteInteger("C", "4", 4);
    const std::string before = Bytes();
    f->Delete("A", "missing");
    EXPECT_EQ(Bytes(), before);
    f->DeleteSection("a");
    rtl::TStringList sections;
    f->GetSectionNames(sections);
    EXPECT_EQ(sections.Lines(), (std::vector<std::string>{"B", "C"}));
    // Two records remain, each an 80-byte header with a 4-byte integer.
    EXPECT_EQ(std::filesystem::file_size(Path()), 2u * 84u);
    f->Delete("B", "2");
    EXPECT_EQ(f->GetSectionCount(), 1);
    EXPECT_EQ(f->ReadInteger("C", "4", 0), 4);
}

TEST_F(DataFileTest, FixedWidthReadsFallBackOnShortPayloadsAndMayReadLongOnes) {
    auto f = Open();
    const char two[] = {1, 2};
    f->WriteData("S", "short", two, 2);
    // Two bytes are too few for a 4-byte integer or an 8-byte double, so both reads give the
    // default.
    EXPECT_EQ(f->ReadInteger("S", "short", -1), -1);
    EXPECT_EQ(f->ReadDouble("S", "short", -1.5), -1.5);
    f->WriteDouble("S", "d", 1.0);  // 00 00 00 00 00 00 F0 3F
    // A longer payload is accepted and only its first four bytes are used. For 1.0 these are all
    // zero, hence 0 and not the default.
    EXPECT_EQ(f->ReadInteger("S", "d", -1), 0);
    // ReadData is told the buffer's size and never writes past it.
    char buf[3] = {'x', 'x', 'x'};
    EXPECT_EQ(f->ReadData("S", "d", buf, 2), 2);
    EXPECT_EQ(buf[2], 'x');
    // A missing value gives -1, which sets it apart from an empty one, whose length is 0.
    EXPECT_EQ(f->ReadData("S", "nothing", buf, 2), -1);
}

TEST_F(DataFileTest, FontsRoundTripAndNotifyOnce) {
    auto f = Open();
    vcl::TFont font;
    font.SetName("Courier New");
    font.SetSize(10);
    font.SetColor(vcl::clNavy);
    font.SetCharset(238);
    font.SetPitch(vcl::TFontPitch::fpFixed);
    font.SetStyle(vcl::fsBold | vcl::fsUnderline);
    f->WriteFont("S", "font", font);
    vcl::TFont back;
    int notified = 0;
    // ReadFont changes several settings, yet the handler must run once for the whole font and not
    // once for each setting.
    back.OnChange = [&](vcl::TFont&) { ++notified; };
    f->ReadFont("S", "font", back);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(back.Name(), "Courier New");
    EXPECT_EQ(back.Size(), 10);
    EXPECT_EQ(back.Color(), vcl::clNavy);
    EXPECT_EQ(back.Charset(), 238);
    EXPECT_EQ(back.Pitch(), vcl::TFontPitch::fpFixed);
    EXPECT_EQ(back.Style(), vcl::fsBold | vcl::fsUnderline);
    // Nine bytes are too few for a stored font, so the read leaves the font alone and does not
    // call the handler.
    const char nine[9] = {};
    f->WriteData("S", "short", nine, 9);
    f->ReadFont("S", "short", back);
    EXPECT_EQ(back.Name(), "Courier New");
    EXPECT_EQ(notified, 1);
}

TEST_F(DataFileTest, TrailingFragmentIsIgnored) {
    {
        auto f = Open();
        f->WriteInteger("S", "v", 9);
    }
    std::string b = Bytes();
    // 79 bytes are one short of a header, so the tail cannot be a record and counts as the end of
    // the file. One more byte would make it a header with a bad signature.
    SetBytes(b + std::string(79, 'z'));
    auto f = Open();
    EXPECT_EQ(f->GetSectionCount(), 1);
    EXPECT_EQ(f->ReadInteger("S", "v", 0), 9);
}

// A write onto a file that ends in a fragment gives the bytes the same write gives on the file
// without it: the new record follows the last whole one, and the fragment goes.
TEST_F(DataFileTest, WritesOntoATrailingFragmentFollowTheLastWholeRecord) {
    struct Write {
        const char* what;
        std::function<void(TDataFile&)> write;
    };
    const Write writes[] = {
        {"a new value", [](TDataFile& f) { f.WriteString("T", "new", "appended"); }},
        {"the first value again", [](TDataFile& f) { f.WriteInteger("S", "a", 7); }},
        {"the last value again", [](TDataFile& f) { f.WriteString("S", "b", "longer than before"); }},
    };
    const auto build = [this] {
        std::filesystem::remove(Path());
        auto f = Open();
        f->WriteInteger("S", "a", 1);
        f->WriteString("S", "b", "two");
    };
    for (const Write& w : writes) {
        build();
        // The temporary from Open() lives until the end of this statement, so the file is closed
        // before its bytes are read.
        w.write(*Open());
        const std::string expected = Bytes();
        // One byte and 79 bytes are the shortest and the longest tails that are still less than a
        // header.
        for (const std::size_t fragment : {std::size_t{1}, df::kHeaderSize - 1}) {
            build();
            SetBytes(Bytes() + std::string(fragment, '\n'));
            w.write(*Open());
            EXPECT_EQ(Bytes(), expected) << w.what << ", fragment of " << fragment;
        }
    }
}

TEST_F(DataFileTest, WriteDataRefusesANegativeCountOrAMissingBuffer) {
    auto f = Open();
    f->WriteInteger("S", "v", 1);
    const std::string before = Bytes();
    const char byte = 'x';
    EXPECT_THROW((void)f->WriteData("S", "v", &byte, -1), rtl::EArgumentError);
    EXPECT_THROW((void)f->WriteData("S", "v", &byte, INT64_MIN), rtl::EArgumentError);
    EXPECT_THROW((void)f->WriteData("S", "v", nullptr, 4), rtl::EArgumentError);
    EXPECT_EQ(Bytes(), before);
    // A null buffer is allowed when the count is 0. The write goes ahead and replaces the integer
    // with an empty payload, so the next read gives its default of 5.
    EXPECT_EQ(f->WriteData("S", "v", nullptr, 0), 0);
    EXPECT_EQ(f->ReadInteger("S", "v", 5), 5);
}

// Damage that makes the file unreadable: every operation says so and nothing changes.
TEST_F(DataFileTest, DamagedFilesRaiseInvalidFormatAndStayUnchanged) {
    // Each record takes 84 bytes, so offset 84 is the second one's signature and 84 + 79 the top
    // byte of its size, where 0xFF makes the size negative. Cutting 2 bytes leaves half of its
    // payload. In these three cases the first record stays intact, so an operation meets the
    // damage only by walking on past it.
    struct Damage {
        const char* what;
        std::function<void(DataFileTest&)> apply;
    };
    const Damage damages[] = {
        {"signature", [](DataFileTest& t) { t.SetByte(84 + 0, 0x13); }},
        {"negative size", [](DataFileTest& t) { t.SetByte(84 + 79, static_cast<char>(0xFF)); }},
        {"payload past the end", [](DataFileTest& t) { t.ShrinkSize(2); }},
        {"another kind of file", [](DataFileTest& t) { t.SetBytes(std::string(200, 'x')); }},
    };
    for (const Damage& d : damages) {
        std::filesystem::remove(Path());
        {
            auto f = Open("");
            f->WriteInteger("S", "a", 1);
            f->WriteInteger("S", "b", 2);
        }
        d.apply(*this);
        const std::string before = Bytes();
        // Opening a damaged file does not raise. The format is checked when an operation walks the
        // records, which is why DeleteSection fails too, although no section T exists.
        auto f = Open("");
        for (const auto& op : std::vector<std::function<void()>>{
                 [&] { (void)f->GetSectionCount(); },
                 [&] { (void)f->ReadInteger("S", "b", 0); },
                 [&] { f->WriteInteger("S", "b", 3); },
                 [&] { f->Delete("S", "b"); },
                 [&] { f->DeleteSection("T"); },
             }) {
            // The error is caught by hand because its text is checked as well as its type.
            try {
                op();
                ADD_FAILURE() << d.what << ": no error";
            } catch (const rtl::EInvalidOperation& e) {
                EXPECT_STREQ(e.what(), "Invalid file format.") << d.what;
            }
        }
        EXPECT_EQ(Bytes(), before) << d.what;
    }
}

TEST_F(DataFileTest, AWrongKeyIsAFormatError) {
    {
        auto f = Open("first key");
        f->WriteInteger("S", "v", 1);
    }
    auto f = Open("other key!");
    // The wrong key shows up in the signature. Its second byte, 0x01, was stored XORed with 'f'
    // and is descrambled with 'o', which gives 0x08. The error comes from the first lookup, not
    // from opening the file.
    EXPECT_THROW((void)f->ValueExists("S", "v"), rtl::EInvalidOperation);
}

TEST_F(DataFileTest, FilesThatCannotBeOpenedRaiseFileErrors) {
    EXPECT_THROW(TDataFile(dir_.Path()), rtl::EFileStreamError);                // a directory
    EXPECT_THROW(TDataFile(dir_.File("no/such/dir.vav")), rtl::EFCreateError);  // a path that cannot be made
    EXPECT_THROW(TDataFile(dir_.File("missing.vav"), TDataFileAccess::ReadOnly), rtl::EFOpenError);
    // Read-only access must not create the missing file, unlike the default access.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.vav")));
    // A file without read permission, tried as an ordinary user (root reads anything).
    {
        auto f = Open();
        f->WriteInteger("S", "v", 1);
    }
    std::filesystem::permissions(Path(), std::filesystem::perms::none);
    // Giving up root cannot be undone, so the attempt runs in a child process and the test process
    // keeps its rights. The exit code carries the outcome: 0 for the expected error, 1 if the file
    // opened, 2 if root could not be dropped, 3 for another exception.
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) {
            _exit(2);
        }
        try {
            TDataFile f(Path());
            // _exit ends the child at once without running destructors, so it neither destroys the
            // shared fixture's temporary directory nor goes on to run the remaining tests.
            _exit(1);
        } catch (const rtl::EFOpenError&) {
            _exit(0);
        } catch (...) {
            _exit(3);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::permissions(Path(), std::filesystem::perms::owner_all);
}

TEST_F(DataFileTest, ReadOnlyAccessRefusesWrites) {
    {
        auto f = Open();
        f->WriteInteger("S", "v", 1);
    }
    const std::string before = Bytes();
    // The password is not set here, so this read relies on a new object starting with the default
    // key.
    TDataFile f(Path(), TDataFileAccess::ReadOnly);
    EXPECT_EQ(f.ReadInteger("S", "v", 0), 1);
    EXPECT_THROW(f.WriteInteger("S", "w", 2), rtl::EWriteError);
    EXPECT_THROW(f.Delete("S", "v"), rtl::EWriteError);
    EXPECT_EQ(Bytes(), before);
}

// The font's handler runs once all the settings are in place; its error reaches the caller, and
// the font keeps its handler.
TEST_F(DataFileTest, AFontHandlersErrorReachesTheCaller) {
    auto f = Open();
    vcl::TFont font;
    font.SetName("Courier New");
    f->WriteFont("S", "font", font);
    vcl::TFont back;
    int calls = 0;
    back.OnChange = [&calls](vcl::TFont&) {
        ++calls;
        throw rtl::EInvalidOperation("the host refuses the font");
    };
    EXPECT_THROW(f->ReadFont("S", "font", back), rtl::EInvalidOperation);
    EXPECT_EQ(calls, 1);
    // The settings loaded before the handler threw stay in the font; they are not rolled back.
    EXPECT_EQ(back.Name(), "Courier New");
    EXPECT_TRUE(back.OnChange);
}

// A derived class that changes the scheme changes it for headers and payloads alike.
class PlainDataFile : public TDataFile {
  public:
    using TDataFile::TDataFile;
    // Headers and payloads both pass through these two hooks, so emptying them leaves the whole
    // file in plain bytes whatever the password is. They have to be overridden as a pair, or what
    // is written could not be read back.
    void EncryptBuf(char*, std::int64_t) override {}
    void DecryptBuf(char*, std::int64_t) override {}
};

TEST_F(DataFileTest, OverriddenScramblingAppliesToTheWholeFile) {
    PlainDataFile f(Path());
    f.WriteString("S", "v", "plain");
    const std::string b = Bytes();
    EXPECT_EQ(b.substr(4, 1), "S");
    EXPECT_EQ(b.substr(80, 5), "plain");
    EXPECT_EQ(f.ReadString("S", "v", ""), "plain");
}

}  // namespace
}  // namespace vuzazuz
