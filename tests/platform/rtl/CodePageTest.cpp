/*
 * Checks the single-byte code pages, which map a byte to a character and back, and the text coding
 * that converts whole strings between such a page and UTF-8. The built-in windows-1252 table is
 * held against known pairs and against iconv, and other pages are looked up by name. The
 * process-wide page decides how text that isn't valid UTF-8 is read; one test changes it, and the
 * fixture restores it afterwards.
 */
#include "platform/rtl/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Utf8.h"

namespace rtl {
namespace {

// Every byte from 0x20 to 0xFF, sixteen to a line, each line ended by CR LF: the 8-bit template the
// editors are tested with.
std::string EveryByte() {
    std::string text;
    // The counter is an int because an unsigned char could never pass 0xFF and the loop would not
    // end. The first break follows 0x2F, and the 224 bytes make 14 lines.
    for (int b = 0x20; b <= 0xFF; ++b) {
        text += static_cast<char>(b);
        if (b % 16 == 15) {
            text += "\r\n";
        }
    }
    return text;
}

// Puts the process's page back as the test found it.
class CodePageTest : public ::testing::Test {
  protected:
    void TearDown() override { SetAnsiCodePage(saved_); }
    // Taken when gtest builds the fixture, before the test body can change the page. It is a
    // reference and not a copy, so the page must outlive the test.
    const TCodePage& saved_ = AnsiCodePage();
};

TEST_F(CodePageTest, Windows1252ReadsEveryByteAsACharacterOfItsOwnAndWritesItBack) {
    const TCodePage& page = TCodePage::Windows1252();
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t c = page.ToUnicode(static_cast<unsigned char>(b));
        // insert answers false for a character already seen. Two bytes sharing one could not both
        // come back through FromUnicode.
        EXPECT_TRUE(seen.insert(c).second)
            << "byte " << b << " shares U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(page.FromUnicode(c), static_cast<unsigned char>(b)) << "byte " << b;
    }
    // Distinct characters and a clean round trip would also hold for a shuffled table; these pairs
    // pin bytes to their actual characters.
    const struct {
        unsigned char byte;
        char32_t character;
    } known[] = {{0x41, U'A'},
                 {0x80, U'€'},
                 {0x8A, U'Š'},
                 {0x9F, U'Ÿ'},
                 {0xA0, U'\u00A0'},
                 {0xBD, U'½'},
                 {0xE9, U'é'},
                 {0xFF, U'ÿ'},
                 // the five bytes the page leaves undefined: the C1 control codes of their number
                 {0x81, 0x81},
                 {0x8D, 0x8D},
                 {0x8F, 0x8F},
                 {0x90, 0x90},
                 {0x9D, 0x9D}};
    for (const auto& k : known) {
        EXPECT_EQ(page.ToUnicode(k.byte), k.character) << int{k.byte};
    }
    EXPECT_EQ(page.FromUnicode(U'ŋ'), std::nullopt);
    EXPECT_EQ(page.FromUnicode(0x80), std::nullopt);  // the euro sign's byte is no C1 code
}

// The system's converter as a second opinion on the built-in table, where it defines the byte.
TEST_F(CodePageTest, Windows1252AgreesWithTheSystemsConverter) {
    const iconv_t converter = ::iconv_open("UTF-32LE", "CP1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "The system's converters have no CP1252";
    }
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        // iconv moves the pointers and lowers the counts it is given, so they are set up afresh
        // for each byte.
        char byte = static_cast<char>(b);
        char* in = &byte;
        std::size_t inLeft = 1;
        unsigned char out[4] = {};
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        (void)::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // The converter refuses bytes it holds undefined; those are passed over and not counted.
        if (::iconv(converter, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
            continue;
        }
        // Put together from little-endian bytes by hand, so the host's byte order doesn't matter:
        // 0x80 gives AC 20 00 00, which is U+20AC.
        const auto c = static_cast<char32_t>(out[0] | out[1] << 8U | out[2] << 16U | out[3] << 24U);
        EXPECT_EQ(TCodePage::Windows1252().ToUnicode(static_cast<unsigned char>(b)), c) << "byte " << b;
        ++compared;
    }
    ::iconv_close(converter);
    // 256 bytes less the five undefined ones. Without this a converter that refused everything
    // would pass; one that maps some of the five as well may give more.
    EXPECT_GE(compared, 251);
}

TEST_F(CodePageTest, OtherPagesComeFromTheSystemsConverters) {
    const struct {
        const char* name;
        unsigned char byte;
        char32_t character;
    } cases[] = {
        {"windows-1250", 0x8A, U'Š'}, {"WINDOWS-1250", 0xB9, U'ą'}, {"iso-8859-2", 0xA1, U'Ą'},
        {"koi8-r", 0xC1, U'а'},       {"ISO-8859-15", 0xA4, U'€'},  {"CP1252", 0x80, U'€'},
        {"windows-1251", 0xC0, U'А'},
    };
    for (const auto& c : cases) {
        const TCodePage& page = TCodePage::Named(c.name);
        EXPECT_EQ(page.ToUnicode(c.byte), c.character) << c.name;
        EXPECT_EQ(page.FromUnicode(c.character), c.byte) << c.name;
        std::set<char32_t> seen;
        for (int b = 0; b < 256; ++b) {
            const char32_t ch = page.ToUnicode(static_cast<unsigned char>(b));
            EXPECT_TRUE(seen.insert(ch).second) << c.name << ": byte " << b;
            EXPECT_EQ(page.FromUnicode(ch), static_cast<unsigned char>(b)) << c.name << ": byte " << b;
        }
    }
    // The addresses are compared: names differing in case lead to one shared object, and the
    // cp1252 alias leads to the built-in page instead of a second table from the system.
    EXPECT_EQ(&TCodePage::Named("Windows-1250"), &TCodePage::Named("windows-1250"));
    EXPECT_EQ(&TCodePage::Named("cp1252"), &TCodePage::Windows1252());
}

TEST_F(CodePageTest, NamesThatAreNoSingleBytePageAreRefusedSayingWhy) {
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"no-such-page", "is not known here"},
        {"UTF-8", "is not a single-byte code page"},
        {"SHIFT_JIS", "is not a single-byte code page"},
        {"UTF-16", "is not a single-byte code page"},
        {"", "is empty"},
    };
    for (const auto& c : cases) {
        try {
            (void)TCodePage::Named(c.name);
            // Records the failure without leaving the loop, so the remaining names are still
            // tried.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const EArgumentError& e) {
            // The name is quoted directly before its reason, as in "UTF-8" is not a single-byte
            // code page; the empty name shows as a bare pair of quotes.
            EXPECT_NE(e.Message().find(std::string("\"") + c.name + "\" " + c.why), std::string::npos)
                << e.Message();
            EXPECT_NE(e.Message().find("windows-1252"), std::string::npos) << e.Message();
        }
    }
}

TEST_F(CodePageTest, ATextIsReadAsUtf8WhenItAllIsElseInTheProcesssPage) {
    EXPECT_TRUE(TTextCoding::Of("plain").IsUtf8());
    EXPECT_TRUE(TTextCoding::Of("caf\xC3\xA9").IsUtf8());
    // E9 opens a three-byte sequence in UTF-8 and nothing follows it, so the text falls to the
    // process's page. This expects windows-1252 to be in force, which the test doesn't set itself.
    EXPECT_EQ(TTextCoding::Of("caf\xE9"), TTextCoding(TCodePage::Windows1252()));
    EXPECT_EQ(DisplayText("caf\xE9 \xBD"), "café ½");
    EXPECT_EQ(DisplayText("caf\xC3\xA9"), "café");
    SetAnsiCodePage(TCodePage::Named("windows-1250"));
    // 8A is a continuation byte with no lead byte, hence not UTF-8. Both Windows pages read it as
    // Š, so the name is what shows that the new page was used.
    EXPECT_EQ(TTextCoding::Of("\x8A").Name(), "windows-1250");
    EXPECT_EQ(DisplayText("\x8A"), "Š");
}

TEST_F(CodePageTest, EveryByteComesBackAndWhatThePageLacksIsRefusedByName) {
    const std::string bytes = EveryByte();
    for (const TCodePage* page : {&TCodePage::Windows1252(), &TCodePage::Named("iso-8859-2")}) {
        const TTextCoding coding(*page);
        const std::string text = coding.Decode(bytes);
        EXPECT_TRUE(IsValidUtf8(text));
        EXPECT_EQ(coding.Encode(text), bytes) << page->Name();
    }
    const TTextCoding windows(TCodePage::Windows1252());
    // The two UTF-8 bytes of ½ shrink to the single byte BD, and the decoded text after it is
    // unaffected.
    EXPECT_EQ(windows.Encode("½" + windows.Decode(bytes)), "\xBD" + bytes);
    std::string out;
    char32_t refused = 0;
    // TryEncode reports by its result and hands back the character that stopped it; Encode, below,
    // raises for the same text.
    EXPECT_FALSE(windows.TryEncode("abcŋd", out, refused));
    EXPECT_EQ(refused, U'ŋ');
    try {
        (void)windows.Encode("abcŋd");
        ADD_FAILURE() << "ŋ was written";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "The character \"ŋ\" (U+014B) is not in the code page windows-1252");
    }
    EXPECT_EQ(TTextCoding::Utf8().Encode("ŋ½"), "ŋ½");
    // A control code is described by its number alone, padded to four digits, without the quoted
    // character that the message for ŋ shows.
    EXPECT_EQ(DescribeCharacter(0x81), "U+0081");
}

}  // namespace
}  // namespace rtl
