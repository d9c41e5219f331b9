// Template text/binary pairs with known bytes (tests/fixtures/templates/, the binary forms spelt out
// byte by byte from the streamed-component layout in make_fixtures.py): each form converts into the
// other exactly, through the component's two template-form operations.
#include <gtest/gtest.h>

#include <string>

#include "component/Vuzazuz.h"
#include "platform/rtl/Classes.h"
#include "support/Files.h"

namespace vuzazuz {
namespace {

// VUZAZUZ_SOURCE_DIR is joined on at compile time, so the fixtures are found whatever directory
// the tests run from.
std::string Fixture(const std::string& name) {
    return testing::ReadBytes(std::string(VUZAZUZ_SOURCE_DIR) + "/tests/fixtures/templates/" + name);
}

class TemplateFormFixturesTest : public ::testing::TestWithParam<const char*> {
  protected:
    TVuzazuz component_{nullptr};
};

TEST_P(TemplateFormFixturesTest, TextGivesTheKnownBinaryBytes) {
    const std::string text = Fixture(std::string(GetParam()) + ".txt");
    const std::string binary = Fixture(std::string(GetParam()) + ".bin");
    // An empty text fixture stops the test here, so a missing or blank file cannot pass as a valid
    // pair.
    ASSERT_FALSE(text.empty());
    rtl::TMemoryStream in;
    in.WriteString(text);
    const auto out = component_.TextStreamToBinaryStream(in);
    EXPECT_EQ(testing::FirstDifference(std::string(out->View()), binary), -1)
        << "the first byte that differs";
}

// The stream is not rewound between writing and converting, so SetASCIIFormat has to reach the
// first byte by itself. FirstDifference gives -1 when both strings are equal, and otherwise the
// place where they part.
TEST_P(TemplateFormFixturesTest, KnownBinaryBytesGiveTheText) {
    const std::string text = Fixture(std::string(GetParam()) + ".txt");
    rtl::TMemoryStream in;
    in.WriteString(Fixture(std::string(GetParam()) + ".bin"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(testing::FirstDifference(component_.SetASCIIFormat(in), text), -1)
        << "the first byte that differs";
}

INSTANTIATE_TEST_SUITE_P(Pairs, TemplateFormFixturesTest,
                         ::testing::Values("integers", "strings", "floats", "identifiers-and-sets",
                                           "binary-data", "lists-and-collections", "nested-objects"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so "binary-data" becomes "binarydata". Fixture
                             // names must stay distinct once their hyphens are gone.
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace vuzazuz
