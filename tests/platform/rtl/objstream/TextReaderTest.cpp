// The text reader's places: where each object, property and value of the text begins.
#include "platform/rtl/objstream/TextReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/objstream/BinaryWriter.h"

namespace rtl::objstream {
namespace {

class Places final : public TTextPlaces {
  public:
    void At(std::size_t offset) override { offsets.push_back(offset); }
    std::vector<std::size_t> offsets;
};

TEST(TextPlaces, EveryObjectPropertyAndValueIsToldWhereItBegins) {
    const std::string text =
        "object A: TA\r\n"
        "  P = 'x' + 'y'\r\n"
        "  L = (\r\n"
        "    1\r\n"
        "    two)\r\n"
        "  C = <\r\n"
        "    item\r\n"
        "      Q = [a, b]\r\n"
        "    end>\r\n"
        "  inherited B: TB\r\n"
        "  end\r\n"
        "end\r\n";
    TMemoryStream sink;
    TBinaryWriter writer(sink);
    Places places;
    (void)ReadObjectText(text, writer, 0, &places);
    // object A, P, its value, L, its list, 1, two, C, its collection, Q, its set, inherited B.
    const std::vector<std::string> tokens = {"object A", "P =", "'x'", "L =", "(",      "1\r\n",
                                             "two)",     "C =", "<",   "Q =", "[a, b]", "inherited B"};
    std::vector<std::size_t> expected;
    for (const std::string& token : tokens) {
        expected.push_back(text.find(token, expected.empty() ? 0 : expected.back()));
    }
    EXPECT_EQ(places.offsets, expected);
}

// Without places the reader reads as before: the same binary form.
TEST(TextPlaces, AreOptional) {
    const std::string text = "object A: TA\r\n  P = 1\r\nend\r\n";
    TMemoryStream withPlaces;
    TMemoryStream without;
    Places places;
    TBinaryWriter a(withPlaces);
    TBinaryWriter b(without);
    EXPECT_EQ(ReadObjectText(text, a, 0, &places), ReadObjectText(text, b));
    a.Finish();
    b.Finish();
    EXPECT_EQ(withPlaces.View(), without.View());
    EXPECT_EQ(places.offsets.size(), 3U);
}

}  // namespace
}  // namespace rtl::objstream
