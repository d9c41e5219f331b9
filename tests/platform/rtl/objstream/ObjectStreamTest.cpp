// The component-stream converter: tag choices, the text layout, errors with their positions, and
// round trips over the corpus of real templates and forms.
#include "platform/rtl/objstream/ObjectStream.h"

#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/BinaryReader.h"
#include "platform/rtl/objstream/BinaryWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace rtl {
namespace {

// Spaces are skipped wherever they stand, even between the two digits of a byte, so the tables can
// group bytes freely. Both letter cases are accepted. A last digit without a partner is dropped,
// and other characters are not rejected, so the literals must be well formed.
std::string FromHex(std::string_view hex) {
    std::string out;
    // -1 means that no first digit is waiting. With 4 waiting and 1 read, the byte is 4 * 16 + 1 =
    // 0x41.
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') {
            continue;
        }
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // With a signed char, bytes from 0x80 up would shift to a negative table index.
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Converter errors pass through as exceptions, which the error tests below catch.
std::string ToBinary(std::string_view text) {
    TStringStream in{text};
    TStringStream out;
    ObjectTextToBinary(in, out);
    return out.DataString();
}

std::string ToText(std::string_view binary) {
    TStringStream in{binary};
    TStringStream out;
    ObjectBinaryToText(in, out);
    return out.DataString();
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

// The bytes of property X's value in "object A: TB X = <value> end".
std::string ValueBytes(const std::string& value) {
    const std::string bin = ToBinary("object A: TB\r\n  X = " + value + "\r\nend\r\n");
    // Signature TPF0, then class name TB, object name A and property name X, each behind a length
    // byte. An empty object name is a single 00.
    const std::string head = FromHex("54504630 025442 0141 0158");
    EXPECT_EQ(bin.substr(0, head.size()), head);
    // The first zero ends the property list, the second the list of child objects. Both are cut
    // off below, so the table holds nothing but the value.
    EXPECT_EQ(bin.substr(bin.size() - 2), std::string(2, '\0'));
    return ToHex(bin.substr(head.size(), bin.size() - head.size() - 2));
}

// Integers take the smallest signed form that holds them: tag 02 for one byte, 03 for two, 04 for
// four and 13 for eight, low byte first. So 127 is 027F but 128 needs 038000. Unsigned 64-bit
// input is taken as its bit pattern: 18446744073709551615 becomes -1 and so 02FF. $FFFFFFFF is
// positive and too large for four signed bytes, hence tag 13.
TEST(ObjectTextToBinary, ValueTags) {
    struct Case {
        std::string text;
        const char* hex;
    } const cases[] = {
        {"0", "0200"},
        {"-0", "0200"},
        {"007", "0207"},
        {"127", "027F"},
        {"128", "038000"},
        {"-128", "0280"},
        {"-129", "037FFF"},
        {"32768", "0400800000"},
        {"-32769", "04FF7FFFFF"},
        {"2147483648", "130000008000000000"},
        {"-2147483649", "13FFFFFF7FFFFFFFFF"},
        {"-9223372036854775808", "130000000000000080"},
        {"9223372036854775808", "130000000000000080"},
        {"18446744073709551615", "02FF"},
        {"$FF", "03FF00"},
        {"$7f", "027F"},
        {"$FFFFFFFF", "13FFFFFFFF00000000"},
        {"$FFFFFFFFFFFFFFFF", "02FF"},
        {"$0008000000000000000", "130000000000000080"},
        {"1.5", "0500000000000000C0FF3F"},
        {"1.5s", "0500000000000000C0FF3F"},
        {"15E-1c", "0500000000000000C0FF3F"},
        {"0.1", "05CDCCCCCCCCCCCCCCFB3F"},
        {"-2.25d", "05000000000000009000C0"},
        {"1E10", "050000000000F902952040"},
        {"-0.0", "0500000000000000000080"},
        {"5.", "0500000000000000A00140"},
        {"'abc'", "0603616263"},
        {"''", "0600"},
        {"'' + ''", "0600"},
        {"'it''s'", "060469742773"},
        {"#13#10", "06020D0A"},
        {"'x'#0'y'", "0603780079"},
        {"#127", "06017F"},
        {"#128", "12010000008000"},
        {"#233", "1201000000E900"},
        {"'a'#8364'b'", "12030000006100AC206200"},
        {"'a' +\r\n\r\n    #8364", "12020000006100AC20"},
        {"#65535", "1201000000FFFF"},
        {"'\xC3\xA9'", "0602C3A9"},
        {"'\xE9'", "0601E9"},
        {"'\xE9'#8364", "1202000000E900AC20"},
        {"clRed", "0705636C526564"},
        {"a.b.c", "0705612E622E63"},
        {"end", "0703656E64"},
        {"True", "09"},
        {"false", "08"},
        {"NIL", "0D"},
        {"Null", "00"},
        {"[a, b]", "0B0161016200"},
        {"[]", "0B00"},
        {"[TRUE, Nil]", "0B0454525545034E696C00"},
        {"(1 2 3)", "0102010202020300"},
        {"()", "0100"},
        {"((1) 'x' ())", "0101020100060178010000"},
        {"{0102 0304\r\n AbCdeF}", "0A070000000102030 4ABCDEF"},
        {"{}", "0A00000000"},
        {"<>", "0E00"},
        {"< >", "0E00"},
        {"<item end>", "0E010000"},
        {"<\r\n item\r\n  X = 1\r\n  Object = 'o'\r\n end\r\n item end>",
         "0E010158020106 4F626A656374 06016F00010000"},
        {"<item [3] X = 1 end>", "0E0203015802010000"},
    };
    // A string turns wide (tag 12, counted in 16-bit units) as soon as one # code exceeds 127;
    // bytes above 127 within quotes alone leave it narrow. True, false, nil and null have tags of
    // their own as values, yet within a set they stay plain names with their spelling kept.
    for (const auto& c : cases) {
        std::string expected = c.hex;
        // ToHex writes no spaces, so the grouping in the table has to go before comparing.
        std::erase(expected, ' ');
        EXPECT_EQ(ValueBytes(c.text), expected) << c.text;
    }
}

TEST(ObjectTextToBinary, LongStringTags) {
    // 255 is the most that the single length byte of tag 06 can state. One more byte calls for tag
    // 0C with a four-byte length, 256 being 00010000.
    EXPECT_EQ(ValueBytes("'" + std::string(255, 'a') + "'"), "06FF" + ToHex(std::string(255, 'a')));
    // Neither part is long by itself: the pieces are joined first, and the tag is chosen by the
    // length of the whole.
    EXPECT_EQ(ValueBytes("'" + std::string(200, 'b') + "' + '" + std::string(56, 'b') + "'"),
              "0C00010000" + ToHex(std::string(256, 'b')));
    std::string wide;
    for (int i = 0; i < 300; ++i) {
        // One UTF-16 unit for the letter a, low byte first.
        wide += "6100";
    }
    // The count covers units, not bytes: 300 letters and the euro sign make 301, or 0x12D.
    EXPECT_EQ(ValueBytes("'" + std::string(300, 'a') + "'#8364"), "122D010000" + wide + "AC20");
}

// A plain object has no prefix. Otherwise a byte of 0xF0 plus flags comes first: 1 for inherited,
// 2 for a child position, 4 for inline, so inherited with a position is F3. The position follows
// as a tagged integer (200 is 03C800), then the class name, and only then the object name, the
// reverse of their order in the text.
TEST(ObjectTextToBinary, Headers) {
    struct Case {
        std::string text;
        const char* hex;
    } const cases[] = {
        {"object A: TB\nend", "54504630 025442 0141 00 00"},
        {"object TB\nend", "54504630 025442 00 00 00"},
        {"inherited A: TB\nend", "54504630 F1 025442 0141 00 00"},
        {"INLINE A: TB\rEND", "54504630 F4 025442 0141 00 00"},
        {"object A: TB [3]\nend", "54504630 F2 0203 025442 0141 00 00"},
        {"inherited A: TB [200]\nend", "54504630 F3 03C800 025442 0141 00 00"},
        {"inline A: TB[ 70000 ]\nend", "54504630 F6 0470110100 025442 0141 00 00"},
        {"object end: object\nend", "54504630 066F626A656374 03656E64 00 00"},
        {"object A: TB\n object C: TD\n end\nend", "54504630 025442 0141 00 025444 0143 00 00 00"},
        {"object A: TB\n a . b = 1\n a.b = 2\nobject C: TD end end",
         "54504630 025442 0141 03612E620201 03612E620202 00 025444 0143 00 00 00"},
        // A byte-order mark and UTF-8 names, as newer files have them.
        {"\xEF\xBB\xBFinherited Situa\xC3\xA7\xC3\xA3o: TLabel\r\nend\r\n",
         "54504630 F1 06544C6162656C 0A5369747561C3A7C3A36F 00 00"},
        // A NUL byte ends text input.
        {std::string("object A: TB\nend\n\0garbage", 25), "54504630 025442 0141 00 00"},
    };
    // The cases also fix that keywords ignore case but still serve as names (object end: object),
    // that a lone CR ends a line, and that blanks around the dot of a property name are dropped.
    for (const auto& c : cases) {
        std::string expected = c.hex;
        std::erase(expected, ' ');
        EXPECT_EQ(ToHex(ToBinary(c.text)), expected) << c.text;
    }
}

TEST(ObjectTextToBinary, LongNamesAreCutTo255Bytes) {
    const std::string name(300, 'n');
    const std::string bin = ToBinary("object A: TB\n" + name + " = x" + name + "\nend");
    // The header takes 4 + 3 + 2 = 9 bytes. The length byte 0xFF and 255 name bytes then end at
    // 265, where the symbol value begins; it is cut in the same way.
    EXPECT_EQ(bin.substr(9, 256), "\xFF" + std::string(255, 'n'));
    EXPECT_EQ(bin.substr(265, 3), "\x07\xFFx");
}

TEST(ObjectTextToBinary, ReadsFromPositionAndAppendsAtPosition) {
    TStringStream in{"junk object A: TB\nend\n  "};
    // Skips the five bytes of "junk ", which would not parse as an object header.
    in.SetPosition(5);
    TStringStream out{"keep"};
    // The end of "keep"; the output has to follow it and leave it whole.
    out.SetPosition(4);
    ObjectTextToBinary(in, out);
    EXPECT_EQ(ToHex(out.DataString()), ToHex("keep" + FromHex("54504630 025442 0141 00 00")));
    // The blanks after the root's end are consumed too, so the input stands at its end.
    EXPECT_EQ(in.Position(), in.Size());
}

TEST(ObjectTextToBinary, ErrorsCarryTheStreamOffset) {
    // Line and column count from where the text starts; the offset is the byte in the stream.
    TStringStream in{"junk object A: TB\n  X = @\nend\n"};
    in.SetPosition(5);
    TStringStream out;
    try {
        ObjectTextToBinary(in, out);
        FAIL() << "no error";
    } catch (const EParserError& e) {
        ASSERT_TRUE(e.Position().has_value());
        EXPECT_EQ(e.Position()->line, 2u);
        EXPECT_EQ(e.Position()->column, 7u);
        // 5 bytes of "junk ", 13 for the first line with its line feed and 6 for "  X = " put the
        // @ at byte 24. The line count starts behind the junk, and so does the column count on the
        // first line.
        EXPECT_EQ(e.Position()->offset, 24);
        EXPECT_STREQ(e.what(), "property value expected but '@' found at line 2, column 7, offset 24");
    }
}

// What follows the root object's end is not read: an end-of-file byte, a second end, a note, even
// text that would not parse. The input stops after the root's end and the blanks after it.
TEST(ObjectTextToBinary, TextAfterTheRootObjectIsIgnored) {
    const std::string root = "object A: TB\r\n  X = 1\r\nend\r\n";
    const std::string expected = ToBinary(root);
    // The tails would each fail or change the output if they were read as part of the object: an
    // open string, a second object, a byte that starts no token. The blanks at the end of the root
    // must not draw the reader into them.
    const std::string tails[] = {
        "\x1A",
        "end\r\n",
        "// saved by hand\r\n",
        "object C: TD\r\nend\r\n",
        "'unterminated",
        std::string("\0\x1A", 2),
        "{ note } \xFF",
    };
    for (const std::string& tail : tails) {
        TStringStream in{root + tail};
        TStringStream out;
        ObjectTextToBinary(in, out);
        EXPECT_EQ(ToHex(out.DataString()), ToHex(expected)) << ToHex(tail);
        // The position lets a caller go on with whatever follows the object in the same stream.
        EXPECT_EQ(in.Position(), static_cast<std::int64_t>(root.size())) << ToHex(tail);
    }
}

// One faulty input and a piece of the message it must produce. The piece is searched for, not
// compared whole, so a case can leave out the parts of the position it does not care about.
struct ErrorCase {
    std::string body;  // property lines inside "object A: TB" ... "end", or a whole text with `whole`
    const char* message;
    bool whole = false;
};

TEST(ObjectTextToBinary, ErrorsNameWhatWasExpectedAndTheLine) {
    const ErrorCase cases[] = {
        {"", "object, inherited or inline expected but end of input found at line 1, column 1", true},
        {"object A: TB\r\n  X = 1\r\n",
         "property name, object or end expected but end of input found at line 3", true},
        {"object A: TB\n  object C: TD\n  X = 1\nend",
         "object or end expected but end of input found at line 4", true},
        {"xbject A: TB\nend", "object, inherited or inline expected but symbol 'xbject' found at line 1",
         true},
        {"object A: TB\n object C: TD\n end\n X = 1\nend",
         "object or end expected but symbol 'X' found at line 4", true},
        {"object TB [5]\nend", "property name, object or end expected but '[' found at line 1", true},
        {"object A: TB [x]\nend", "child position (integer) expected but symbol 'x' found at line 1", true},
        {"object A: TB [4294967295]\nend", "Child position out of the 32-bit range at line 1", true},
        {"object A: " + std::string(240, 'T') + "\nend", "Class name longer than 239 bytes at line 1", true},
        {"// comment\nobject A: TB\nend", "expected but '/' found at line 1", true},
        {"X 1", "'=' expected but integer 1 found at line 2, column 3"},
        {"X = 'abc", "Unterminated string at line 2, column 5"},
        {"X = 'ab\n'", "Unterminated string at line 2"},
        {"X = {123}", "Unterminated byte value"},
        {"X = {0G}", "Unterminated byte value"},
        {"X = {00 G y = 5}", "Hexadecimal digit or '}' expected at line 2, column 9"},
        {"object A: TB\n X = {00", "'}' expected but end of input found at line 2", true},
        {"X = @", "property value expected but '@' found at line 2"},
        {"X = -$10", "property value expected but '-' found"},
        {"X = +5", "property value expected but '+' found"},
        {"X = .5", "property value expected but '.' found"},
        {"X = (1, 2)", "property value expected but ',' found"},
        {"X = (1 2", "')' expected but end of input found"},
        {"X = \x01", "property value expected but byte $01 found"},
        {"X = \xC3\xA9x\xFF", "expected but byte $FF found"},
        {"X = 99999999999999999999", "Integer out of range '99999999999999999999' at line 2"},
        {"X = -9223372036854775809", "Integer out of range"},
        {"X = $10000000000000000", "Integer out of range"},
        {"X = $", "Invalid integer number '$'"},
        {"X = 12abc", "Invalid number '12abc'"},
        {"X = 1.5e", "Invalid floating point number '1.5e'"},
        {"X = 1E+", "Invalid floating point number '1E+'"},
        {"X = 2E4932", "Float value out of the extended range '2E4932' at line 2"},
        {"X = 1E4996", "Float value out of the extended range"},
        {"X = 1" + std::string(300, '0'), "Number too long"},
        {"X = #65536", "Character code above 65535 at line 2"},
        {"X = #655350", "Character code above 65535"},
        {"X = #$41", "Character code (digits after #) expected"},
        {"X = [a b]", "',' or ']' expected but symbol 'b' found"},
        {"X = [a,]", "set element (symbol) expected but ']' found"},
        {"X = [1]", "set element (symbol) expected but integer 1 found"},
        {"X = [a.b]", "',' or ']' expected but '.' found"},
        {"X = 'a' 'b'", "property name, object or end expected but string found"},
        {"X = 'a' + 2", "string after '+' expected but integer 2 found"},
        {"X = < Y = 1 >", "item or '>' expected but symbol 'Y' found"},
        {"X = <item [3.5] end>", "item index (integer) expected but float 3.5 found"},
        {"X = <item Y = 1>", "end of collection item expected but '>' found"},
        {"X = a.", "Symbol expected after '.' in an identifier"},
        {"X = a..b", "Symbol expected after '.'"},
        {"X = True.x", "cannot be followed by '.'"},
        {"X = (Null)", "Null cannot be an element of a list"},
        {"a..b = 1", "name part after '.' expected but '.' found"},
    };
    for (const auto& c : cases) {
        // The wrapper adds a closing end, so a body that breaks off may meet the word end where
        // its next token should be. Cases about the end of the input therefore bring their whole
        // text or let the bracket swallow that word as an element.
        const std::string text = c.whole ? c.body : "object A: TB\n" + c.body + "\nend\n";
        try {
            (void)ToBinary(text);
            // Reached only when the conversion succeeds, which is itself a failure for these
            // inputs.
            ADD_FAILURE() << "no error for: " << text;
        } catch (const EParserError& e) {
            // Only EParserError is caught; another exception type leaves the loop and fails the
            // test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << "\n  for: " << text;
        }
    }
}

TEST(ObjectTextToBinary, DeepNestingIsRefusedNotFollowed) {
    // Nested values are a matter of recursion depth: following 100000 levels could exhaust the
    // stack and end the whole test program. Lists, collections and objects are tried separately,
    // as each nests through a construct of its own.
    EXPECT_THROW((void)ToBinary("object A: TB\n X = " + std::string(100000, '(')), EParserError);
    EXPECT_THROW((void)ToBinary("object A: TB\n X = " + std::string(100000, '<')), EParserError);
    std::string objects;
    for (int i = 0; i < 5000; ++i) {
        objects += "object A: TB\n";
    }
    EXPECT_THROW((void)ToBinary(objects), EParserError);
    // The depth limit must still admit 200 nested lists, so it cannot be lowered below what this
    // line needs.
    std::string fine = "object A: TB X = ";
    fine += std::string(200, '(') + std::string(200, ')') + " end";
    EXPECT_NO_THROW((void)ToBinary(fine));
}

// ---- binary to text ----

std::string Wrap(const std::string& propertiesHex) {
    // Puts properties into the same object A: TB that ValueBytes uses. The final zeros close the
    // property list and the empty child list; callers must not add them.
    return FromHex("54504630 025442 0141" + propertiesHex + "00 00");
}

TEST(ObjectBinaryToText, ReadsEveryTagInTheOriginalLayout) {
    // 70 units exceed the 64 that one output line takes, so this value shows the line break; 70 is
    // the 0x46 in the length of V.
    std::string wideLong;
    for (int i = 0; i < 70; ++i) {
        wideLong += "6100";
    }
    // Several tags here are not what ValueTags gets from text, so the reader accepts more than the
    // text converter was seen to write. Currency is an integer count of ten-thousandths: 0x3039 is
    // 12345, or 1.2345. The suffixes s, c and d in the text keep single, currency and date apart
    // from plain floats.
    const std::string props =
        "0149 0401000000"                     // I = int32 1
        "014A 13FFFFFFFFFFFFFFFF"             // J = int64 -1
        "0146 05CDCCCCCCCCCCCCCCFB3F"         // F = 0.1
        "0153 0F0000C03F"                     // S = single 1.5
        "0143 1039300000 00000000"            // C = currency 1.2345
        "0144 11000000000000F83F"             // D = date 1.5
        "0155 1408000000 C3A9F09F9880 41 42"  // U = UTF-8 "é😀AB"
        "0157 150200000027 00E900"            // W = unicode "'é"
        "014E 00"                             // N = Null
        "0148 0C0300000061E927"               // H = long string a, byte E9, quote
        "014C 01 0600 0100 00"                // L = ('' ())
        "0142 0A03000000 01AB FF"             // B = {01ABFF}
        "0145 0E 0202 01580201 00 01 00 00"   // E = <item [2] X = 1 end item end>
        "0147 0E00"                           // G = <>
        "0154 0B 0161 0162 00"                // T = [a, b]
        "0156 12 46000000" +
        wideLong;  // V = 70 wide 'a'
    // UTF-8 strings are shown by UTF-16 units, so the emoji in U becomes the pair #55357#56832. A
    // narrow string keeps byte E9 raw within its quotes. A quote is written as #39 rather than
    // doubled. An empty list or collection closes at once, while a filled one puts each element on
    // a line of its own.
    const std::string expected =
        "object A: TB\r\n"
        "  I = 1\r\n"
        "  J = -1\r\n"
        "  F = 0.1\r\n"
        "  S = 1.5s\r\n"
        "  C = 1.2345c\r\n"
        "  D = 1.5d\r\n"
        "  U = #233#55357#56832'AB'\r\n"
        "  W = #39#233\r\n"
        "  N = Null\r\n"
        "  H = 'a\xE9'#39\r\n"
        "  L = (\r\n"
        "    ''\r\n"
        "    ())\r\n"
        "  B = {01ABFF}\r\n"
        "  E = <\r\n"
        "    item [2]\r\n"
        "      X = 1\r\n"
        "    end\r\n"
        "    item\r\n"
        "    end>\r\n"
        "  G = <>\r\n"
        "  T = [a, b]\r\n"
        "  V = \r\n"
        "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +\r\n"
        "    'aaaaaa'\r\n"
        "end\r\n";
    // V goes to a new line although the blank behind its equals sign stays. Editors that strip
    // blanks at line ends would not harm this literal, but the output must contain that blank.
    EXPECT_EQ(ToText(Wrap(props)), expected);
}

TEST(ObjectBinaryToText, HeadersAndChildren) {
    // The root's property list closes before its children begin. Each child brings its own two
    // closing zeros, and the last zero ends the root's list of children.
    const std::string bin = FromHex(
        "54504630 F3 03C800 025442 0141 00"
        "  F4 025444 0143 00 00"
        "  025445 00 00 00"
        "00");
    // An empty object name drops the colon as well, giving "object TE". Each level indents by two
    // blanks.
    EXPECT_EQ(ToText(bin),
              "inherited A: TB [200]\r\n"
              "  inline C: TD\r\n"
              "  end\r\n"
              "  object TE\r\n"
              "  end\r\n"
              "end\r\n");
}

TEST(ObjectBinaryToText, StringsAndBinaryDataBreakIntoLines) {
    std::string s;
    for (int i = 0; i < 66; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    // The control character is the 64th of 66, so the break falls directly behind it. Pieces are
    // measured in characters of the value, not in output width: the first line holds 64 characters
    // although #13 takes three.
    s[63] = '\r';
    // 0x42 is 66, the string length, once with a four-byte and once with a one-byte count. 0x21 is
    // 33 bytes of binary data, one more than the 32 that fill a line of 64 hex digits.
    const std::string text =
        ToText(Wrap("0158 0C" + ToHex(std::string("\x42\0\0\0", 4)) + ToHex(s) + "014C 01 0642" + ToHex(s) +
                    "00" + "0142 0A21000000" + ToHex(std::string(33, '\x11'))));
    const std::string p1 = s.substr(0, 63);
    // Within a list a long string starts on a further line and is indented one level deeper, which
    // leaves a line of blanks only behind the bracket. The pieces of a string are joined with +,
    // binary data simply runs on.
    EXPECT_EQ(text,
              "object A: TB\r\n"
              "  X = \r\n"
              "    '" +
                  p1 +
                  "'#13 +\r\n"
                  "    'mn'\r\n"
                  "  L = (\r\n"
                  "    \r\n"
                  "      '" +
                  p1 +
                  "'#13 +\r\n"
                  "      'mn')\r\n"
                  "  B = {\r\n"
                  "    " +
                  std::string(64, '1') +
                  "\r\n"
                  "    11}\r\n"
                  "end\r\n");
}

// Values as large as the writers' buffer and larger: written whole, in the same layout, both ways.
TEST(ObjectStreamRoundTrip, ValuesAcrossTheWritersBufferKeepTheirBytes) {
    // Builds the four-byte length field, low byte first: 65536 gives 00 00 01 00.
    auto le32 = [](std::size_t n) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    // Lengths just below, at and above 65536, and one far beyond it.
    for (const std::size_t stringLength : {65535u, 65536u, 65537u, 100003u}) {
        // Binary data doubles in hex, so 32768 bytes make 65536 digits and meet the same limit on
        // the text side.
        for (const std::size_t binaryLength : {32767u, 32768u, 40001u}) {
            std::string letters;
            std::string data;
            for (std::size_t i = 0; i < stringLength; ++i) {
                // 7 and 26 share no factor, so all letters occur before the pattern repeats, and a
                // shifted or repeated piece shows up unless the shift is a multiple of 26.
                letters.push_back(static_cast<char>('a' + i * 7 % 26));
            }
            for (std::size_t i = 0; i < binaryLength; ++i) {
                // 131 is odd, so the bytes run through all 256 values, zeros included; adding the
                // string length varies the start between rounds.
                data.push_back(static_cast<char>(i * 131 + stringLength));
            }
            // The second \x01 stands in a literal apart from the B: joined, B would be read as a
            // further hex digit of the escape.
            const std::string binary = FromHex("54504630 025442 0141") + "\x01S\x0C" + le32(stringLength) +
                                       letters +
                                       "\x01"
                                       "B\x0A" +
                                       le32(binaryLength) + data + std::string(2, '\0');
            std::string expected = "object A: TB\r\n  S = \r\n    '";
            for (std::size_t at = 0; at < stringLength; at += 64) {
                // Every piece but the first closes the quote of the piece before it and joins on
                // with a plus sign.
                expected += (at > 0 ? "' +\r\n    '" : "") + letters.substr(at, 64);
            }
            expected += "'\r\n  B = {";
            const std::string hex = ToHex(data);
            for (std::size_t at = 0; at < hex.size(); at += 64) {
                expected += "\r\n    " + hex.substr(at, 64);
            }
            expected += "}\r\nend\r\n";
            const std::string text = ToText(binary);
            // The length is compared first because the check below prints only its name and the
            // sizes, not two texts of many thousand characters.
            EXPECT_EQ(text.size(), expected.size()) << stringLength << " " << binaryLength;
            EXPECT_TRUE(text == expected) << stringLength << " " << binaryLength;
            // The way back has to join some thousand string pieces and still arrive at one value
            // with its old tag.
            EXPECT_TRUE(ToBinary(text) == binary) << stringLength << " " << binaryLength;
        }
    }
    // UTF-16 text goes out in pieces of its own.
    for (const std::size_t units : {16383u, 16384u, 16385u, 40000u}) {
        std::string codes;
        std::string bytes;
        for (std::size_t i = 0; i < units; ++i) {
            codes += "#" + std::to_string(1040 + i % 32);
            // The codes run from 1040 to 1071, or 0x0410 to 0x042F. The low byte 0x10 to 0x2F
            // comes first, then 0x04.
            bytes += std::string{static_cast<char>(16 + i % 32), '\x04'};
        }
        EXPECT_TRUE(ToBinary("object A: TB\r\n  W = " + codes + "\r\nend\r\n") ==
                    FromHex("54504630 025442 0141") + "\x01W\x12" + le32(units) + bytes +
                        std::string(2, '\0'))
            << units;
    }
}

TEST(ObjectBinaryToText, IgnoresTrailingBytesAndLeavesPositionAfterTheRoot) {
    const std::string bin = FromHex("54504630 025442 0141 00 00");
    TStringStream in{"ab" + bin + std::string("\0\xFFjunk", 6)};
    // The signature stands at byte 2; reading from 0 would meet "ab" instead.
    in.SetPosition(2);
    TStringStream out;
    ObjectBinaryToText(in, out);
    EXPECT_EQ(out.DataString(), "object A: TB\r\nend\r\n");
    // The position counts from the start of the stream: 2 bytes in front plus the 11 of the
    // object. The six trailing bytes remain unread.
    EXPECT_EQ(in.Position(), static_cast<std::int64_t>(2 + bin.size()));
}

// The offset names the place where the element at fault begins. A tag behind the property name X
// is at 4 + 3 + 2 + 2 = 11, and the data behind its four-byte length at 16.
TEST(ObjectBinaryToText, ErrorsNameTheOffset) {
    struct Case {
        std::string bytes;
        const char* message;
    } const cases[] = {
        {"", "Stream read error: signature cut short at offset 0"},
        {"TPF", "signature cut short at offset 0"},
        {"TPF1\x02TB", "Illegal stream image: signature TPF0 expected at offset 0"},
        {"TPF0", "object header cut short at offset 4"},
        {FromHex("54504630 0054 00"), "Empty class name at offset 4"},
        {FromHex("54504630 025442 0141 0158 16"), "Invalid property type 22 at offset 11"},
        {FromHex("54504630 025442 0141 0158 17"), "Invalid property type 23 at offset 11"},
        {FromHex("54504630 025442 0141 0158 0C FFFFFFFF 41"), "long string cut short at offset 16"},
        {FromHex("54504630 025442 0141 0158 12 FFFFFFFF"), "wide string cut short at offset 16"},
        {FromHex("54504630 025442 0141 0158 05 0000000000000080FF7F"), "without a text form"},
        {FromHex("54504630 025442 0141 0158 05 0000000000000040FF3F"), "without a text form"},
        {FromHex("54504630 025442 0141 0158 14 02000000 C328"), "Malformed UTF-8 string at offset 16"},
        {FromHex("54504630 025442 0141 0158 0E 0658 00"),
         "Collection item expected, found tag 6 at offset 12"},
        {FromHex("54504630 F2 0658 025442 0141 00 00"), "Integer expected for child position at offset 5"},
        {FromHex("54504630 F2 130000000001000000 025442 0141 00 00"),
         "Child position out of the 32-bit range"},
    };
    // Lengths of FFFFFFFF must end in a read error, as the stream holds nearly none of the bytes
    // claimed. The two floats without a text form are an infinity and a number whose integer bit
    // is clear although its exponent is not zero. The last child position is 2^32, the first value
    // past 32 bits.
    for (const auto& c : cases) {
        try {
            (void)ToText(c.bytes);
            ADD_FAILURE() << "no error for " << ToHex(c.bytes);
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ObjectBinaryToText, EveryTruncationIsAReadError) {
    // The sample mixes value kinds, an indexed header and a child object, so the cuts fall inside
    // names, lengths, numbers and lists as well as between them.
    const std::string bin = ToBinary(
        "inherited A: TB [3]\n X = 'abc' + #8364\n Y = (1 2.5 [a] {0102} <item Z = $FFFFFFFF end>)\n"
        " object C: TD\n end\nend");
    // The last byte closes the root, so even the prefix that lacks only that byte is incomplete.
    for (std::size_t n = 0; n < bin.size(); ++n) {
        try {
            (void)ToText(bin.substr(0, n));
            ADD_FAILURE() << "no error at length " << n;
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find("at offset"), std::string::npos);
        }
    }
    EXPECT_NO_THROW((void)ToText(bin));
}

TEST(ObjectBinaryToText, DeepNestingIsRefused) {
    // Each 01 opens another list within the one before.
    std::string lists = FromHex("54504630 025442 0141 0158") + std::string(100000, '\x01');
    EXPECT_THROW((void)ToText(lists), EReadError);
    std::string objects = "TPF0";
    for (int i = 0; i < 5000; ++i) {
        // A header and an empty property list: what follows is read as a child, so each round goes
        // one level deeper.
        objects += FromHex("025442 0141 00");
    }
    EXPECT_THROW((void)ToText(objects), EReadError);
}

// ---- round trips ----

TEST(ObjectStreamRoundTrip, TextToBinaryToTextIsStable) {
    // The text is already in the layout the writer produces, otherwise the first comparison could
    // not hold. The values are touchy ones: F and G lie at the ends of the float range, H keeps
    // its minus sign, K must stay a float, and S holds a surrogate without a partner and a zero
    // character. -129 is the first negative number that needs two bytes.
    const std::string text =
        "inherited A: TB [3]\r\n"
        "  I = -129\r\n"
        "  F = 1.189731495357231765E4932\r\n"
        "  G = 4E-4951\r\n"
        "  H = -0.0\r\n  K = 100.0\r\n"
        "  S = 'caf'#233' '#55296#0\r\n"
        "  T = [x, y]\r\n"
        "  L = (\r\n"
        "    (\r\n"
        "      1)\r\n"
        "    ())\r\n"
        "  C = <\r\n"
        "    item\r\n"
        "      Name.Sub = nil\r\n"
        "    end>\r\n"
        "  object TD\r\n"
        "  end\r\n"
        "end\r\n";
    const std::string bin = ToBinary(text);
    EXPECT_EQ(ToText(bin), text);
    // Text is compared above and binary here, so a loss in either direction shows.
    EXPECT_EQ(ToBinary(ToText(bin)), bin);
}

std::filesystem::path Corpus() {
    return VUZAZUZ_CORPUS_DIR;
}

std::string UnifyLineEnds(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            // A pair counts as one line end, while a CR by itself still yields one.
            if (i + 1 < s.size() && s[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

// Later versions of the original platform write floats as fixed text with 18 decimals
// ("0.750000000000000000"), where ours is the shortest form that reads back ("0.75").
std::string ShortenFixedFloats(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find(" = ");
        const auto point = line.rfind('.');
        // A point and 18 digits make 19 characters. Between the equals sign and the point only
        // digits and a minus may stand, so strings, names and floats with a suffix or exponent are
        // left alone.
        if (eq != std::string::npos && point != std::string::npos && point > eq &&
            line.size() - point == 19 &&
            line.find_first_not_of("0123456789", point + 1) == std::string::npos &&
            line.find_first_not_of("-0123456789", eq + 3) == point) {
            // The point stops this at the latest, so zeros of the whole part survive:
            // 10.000000000000000000 becomes "10." and then "10.0".
            line.erase(line.find_last_not_of('0') + 1);
            if (line.back() == '.') {
                line.push_back('0');
            }
        }
        // The last line gets a line feed even if it had none; both sides of a comparison pass
        // through here, so that evens out.
        out += line + '\n';
    }
    return out;
}

TEST(ObjectStreamRoundTrip, CorpusTextFilesComeBackByteForByte) {
    // Files that do not come back exactly, and why.
    const std::set<std::string> fixedFloats = {
        "Iranielodea__sidomper_delphi__uDMRelVersao.dfm",
        "KenZengYK__vss__cgddyu.dfm",
        "KenZengYK__vss__dlu.dfm",
        "KenZengYK__vss__printzmd1u.dfm",
        "NetVaIT__delphi-standard__CuentasXPagarPagosForm.dfm",
        "NetVaIT__delphi-standard___ReportDMod.dfm",
        "cybersoftsistemas-team__ERP-Importa__frmImpressao_Estoque_FichaInventario.dfm",
        "helpstore__Fontes__PosicaoEstoqueGrade_FRel.dfm",
        "helpstore__Fontes__PosicaoEstoqueGrafico_FRel.dfm",  // also a date float written with its d suffix
        "helpstore__Fontes__rptOrcamento.rtm",
        "marciowb__Meus-Projetos__uAgenda.dfm",
    };
    const std::string withBom = "Iranielodea__sidomper_delphi__uSolicitacao.dfm";
    const std::string strayByte = "helpstore__Fontes__Receber_FRel22.dfm";
    int exact = 0;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Corpus() / "text")) {
        const std::string name = entry.path().filename().string();
        const std::string original = ReadFile(entry.path());
        ++files;
        if (name == strayByte) {
            EXPECT_THROW((void)ToBinary(original), EParserError);
            continue;
        }
        const std::string bin = ToBinary(original);
        const std::string text = ToText(bin);
        // Holds for the listed exceptions too: their text may change once, but the binary made
        // from it may not.
        EXPECT_TRUE(ToBinary(text) == bin) << name;
        const std::string a = UnifyLineEnds(original);
        const std::string b = UnifyLineEnds(text);
        if (fixedFloats.contains(name)) {
            // Keeps the list up to date: a listed file that begins to come back exactly fails here
            // and has to be taken off.
            EXPECT_NE(a, b) << name;
            // The d behind the date float is no digit, so ShortenFixedFloats would leave that line
            // as it is and the texts would still differ.
            if (name != "helpstore__Fontes__PosicaoEstoqueGrafico_FRel.dfm") {
                EXPECT_EQ(ShortenFixedFloats(a), ShortenFixedFloats(b)) << name;
            }
        } else if (name == withBom) {
            // The three bytes of the byte-order mark are read but not written back.
            EXPECT_TRUE(a.substr(3) == b) << name;
        } else {
            // Binary keeps no line ends, so those of the source file cannot be recovered and are
            // evened out before comparing.
            EXPECT_TRUE(a == b) << name;
            exact += a == b ? 1 : 0;
        }
    }
    // An empty directory would otherwise pass without having tested anything.
    EXPECT_GT(files, 0);
    std::cout << "[ corpus  ] text files: " << files << ", exact round trips: " << exact << "\n";
}

// Reading a binary form and writing it straight back as binary decodes UTF-8 strings into wide ones
// and otherwise keeps every byte: the result B -> text -> B must match.
std::string BinaryCopy(const std::string& bin) {
    TStringStream out;
    objstream::TBinaryWriter writer(out);
    // The same reading step as for text, but with a binary writer to receive the values. The
    // original may carry bytes behind its root, so fewer bytes may be used than given.
    const std::size_t used = objstream::ReadObjectBinary(bin, writer);
    // Must come before the stream's content is taken, as the writer may still hold output back.
    writer.Finish();
    EXPECT_LE(used, bin.size());
    return out.DataString();
}

TEST(ObjectStreamRoundTrip, CorpusBinaryFilesComeBackByteForByte) {
    const std::set<std::string> withUtf8Strings = {
        "Iranielodea__sidomper_delphi__Orcamento_Detalhado.rtm",
        "NetVaIT__delphi-standard__CFDIInterva.rtm",
        "bringout-fmk__delphirb__delrb.payload.dfm",
        "cybersoftsistemas-team__ERP-Importa__Controle_Navios.rtm",
        "cybersoftsistemas-team__ERP-Importa__Fluxo_Caixa_Detalhado2.rtm",
        "cybersoftsistemas-team__ERP-Importa__rMedia.rtm",
        "helpstore__Fontes__Cadastros_Dm2.payload.dfm",
        "helpstore__Fontes__Pdv_Frm.payload.dfm",
        "marciowb__Meus-Projetos__Fazyp_Novo_RelNfDetalhado.rtm",
        "marciowb__Meus-Projetos__Fazyp_Teste_atCurvaABC.rtm",
        "marciowb__Meus-Projetos__uPrincipal_AutoBackup.payload.dfm",
        "ruannicolini__Tear__F02004_Programacao_da_Producao.rtm",
    };
    int files = 0;
    int exact = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Corpus() / "binary")) {
        // The subdirectory of files to be refused lies in the same place and has its own loop
        // below.
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const std::string original = ReadFile(entry.path());
        ++files;
        TStringStream in{original};
        TStringStream text;
        ObjectBinaryToText(in, text);
        // Bytes behind the root object are not converted, so only the part up to the reader's
        // position can be expected back.
        const std::string root = original.substr(0, static_cast<std::size_t>(in.Position()));
        const std::string back = ToBinary(text.DataString());
        // BinaryCopy skips the detour through text. If the two agree, differences from the
        // original stem from reading the binary, not from the text form.
        EXPECT_TRUE(back == BinaryCopy(original)) << name;
        if (withUtf8Strings.contains(name)) {
            // UTF-8 strings return with the wide tag, so the bytes must differ, while the text
            // made from either is the same. A file that no longer differs has to leave the list.
            EXPECT_NE(back, root) << name;
            EXPECT_TRUE(ToText(back) == text.DataString()) << name;
        } else {
            EXPECT_TRUE(back == root) << name;
            exact += back == root ? 1 : 0;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(Corpus() / "binary" / "resheader")) {
        // These files must be refused with a read error, not converted in part.
        EXPECT_THROW((void)ToText(ReadFile(entry.path())), EReadError) << entry.path();
    }
    EXPECT_GT(files, 0);
    std::cout << "[ corpus  ] binary files: " << files << ", exact round trips: " << exact << "\n";
}

}  // namespace
}  // namespace rtl
