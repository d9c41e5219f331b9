// The template's two forms on the component: signatures, and the conversions through the platform's
// component-stream converter.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/Vuzazuz.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz {
namespace {

// Spacing, quoting and CR LF line ends match what the converter writes, because one test compares
// the converted text with this string exactly. The fraction in 1.5 brings the decimal separator
// into play.
const std::string kText = "object R: TppReport\r\n  Weight = 1.5\r\n  Caption = 'x'\r\nend\r\n";

class TemplateFormsTest : public ::testing::Test {
  protected:
    // FormatSettings is global to the process, so a comma left by one test would reach the tests
    // that follow.
    void TearDown() override { rtl::FormatSettings.DecimalSeparator = '.'; }

    [[nodiscard]] std::string Binary() {
        rtl::TMemoryStream text;
        text.WriteString(kText);
        return std::string(component_.TextStreamToBinaryStream(text)->View());
    }

    TVuzazuz component_{nullptr};
};

TEST_F(TemplateFormsTest, SignaturesLeaveThePositionWhereItWas) {
    // Both checks look at the bytes from the current position, not from the start: "xxobject" at
    // position 2 counts as text. Letter case matters, and a signature cut short ("objec", "TPF")
    // or an empty stream gives false instead of an error.
    struct Case {
        std::string content;
        std::int64_t position;
        bool ascii;
        bool binary;
    } const cases[] = {
        {"object A: TB", 0, true, false}, {"xxobject", 2, true, false}, {"TPF0\x02TB", 0, false, true},
        {"Object A", 0, false, false},    {" object", 0, false, false}, {"objec", 0, false, false},
        {"TPF", 0, false, false},         {"", 0, false, false},        {"xxTPF0", 2, false, true},
    };
    for (const auto& c : cases) {
        rtl::TStringStream stream{c.content};
        stream.SetPosition(c.position);
        EXPECT_EQ(component_.IsValidASCIISignature(stream), c.ascii) << c.content;
        EXPECT_EQ(stream.Position(), c.position) << c.content;
        EXPECT_EQ(component_.IsValidBinarySignature(stream), c.binary) << c.content;
        EXPECT_EQ(stream.Position(), c.position) << c.content;
    }
}

TEST_F(TemplateFormsTest, SetASCIIFormatCopiesTextAndConvertsBinary) {
    rtl::TStringStream text{"object whatever follows \x01\xFF"};
    // Starting from position 5 the stream would read "t whatever" and match neither form. The full
    // copy shows that the position passed in is disregarded, and the bytes 01 and FF that the text
    // comes through unparsed.
    text.SetPosition(5);
    EXPECT_EQ(component_.SetASCIIFormat(text), "object whatever follows \x01\xFF");

    rtl::TStringStream binary{Binary()};
    binary.SetPosition(3);
    EXPECT_EQ(component_.SetASCIIFormat(binary), kText);
}

// Only a lower-case "object" at the very start counts as text. Even "inherited", a valid opening
// word in form text, goes to the binary reader, which raises EReadError because the TPF0 signature
// is absent.
TEST_F(TemplateFormsTest, SetASCIIFormatSendsEverythingElseToTheBinaryConversion) {
    for (const std::string content :
         {"OBJECT A: TB\r\nend\r\n", " object A: TB\r\nend\r\n", "inherited A: TB\r\nend\r\n", "", "objec"}) {
        rtl::TStringStream stream{content};
        EXPECT_THROW((void)component_.SetASCIIFormat(stream), rtl::EReadError) << content;
    }
}

TEST_F(TemplateFormsTest, SetBinaryFormatKeepsBinaryAndReplacesText) {
    auto stream = std::make_unique<rtl::TMemoryStream>();
    stream->WriteString(Binary());
    // SetBinaryFormat takes the owning pointer by reference and may put another stream in it.
    // Comparing addresses shows that a stream already in binary form is kept, not copied.
    const rtl::TMemoryStream* before = stream.get();
    EXPECT_TRUE(component_.SetBinaryFormat(stream));
    EXPECT_EQ(stream.get(), before);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(stream->View(), Binary());

    auto text = std::make_unique<rtl::TMemoryStream>();
    text->WriteString(kText);
    EXPECT_TRUE(component_.SetBinaryFormat(text));
    EXPECT_EQ(text->View(), Binary());
    EXPECT_EQ(text->Position(), 0);

    auto broken = std::make_unique<rtl::TMemoryStream>();
    // The property has no value, so parsing fails part of the way through. The caller must still
    // hold the original text afterwards, so the stream may be replaced only once the conversion
    // has succeeded.
    broken->WriteString("object A: TB\r\n  X = \r\nend");
    EXPECT_THROW((void)component_.SetBinaryFormat(broken), rtl::EParserError);
    EXPECT_EQ(broken->View(), "object A: TB\r\n  X = \r\nend");
}

TEST_F(TemplateFormsTest, TextStreamToBinaryStreamRestoresTheDecimalSeparator) {
    rtl::FormatSettings.DecimalSeparator = ',';
    rtl::TMemoryStream text;
    text.WriteString(kText);
    const std::unique_ptr<rtl::TMemoryStream> binary = component_.TextStreamToBinaryStream(text);
    EXPECT_EQ(binary->View().substr(0, 4), "TPF0");
    // The result is left positioned at its end, whereas SetBinaryFormat leaves its stream at 0. A
    // caller that reads on from here must rewind first.
    EXPECT_EQ(binary->Position(), binary->Size());
    EXPECT_EQ(rtl::FormatSettings.DecimalSeparator, ',');

    // The separator has to come back on the error path too, not just after a successful
    // conversion.
    rtl::TMemoryStream notText;
    notText.WriteString("TPF0\x02TB");
    EXPECT_THROW((void)component_.TextStreamToBinaryStream(notText), rtl::EParserError);
    EXPECT_EQ(rtl::FormatSettings.DecimalSeparator, ',');
}

}  // namespace
}  // namespace vuzazuz
