#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "component/Vuzazuz.h"
#include "platform/rtl/Coding.h"
#include "platform/vcl/Registry.h"

namespace vuzazuz {
namespace {

TEST(Package, RegistersTheComponentOnTheRBuilderPage) {
    Register();
    const auto names = vcl::PaletteComponents("RBuilder");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "TVuzazuz");
}

TEST(Package, PaletteBitmapIsA24By24With256Colours) {
    Register();
    const auto bmp = vcl::FindResource("TVUZAZUZ");
    ASSERT_TRUE(bmp.has_value());
    ASSERT_GT(bmp->size(), 54u);
    EXPECT_EQ(bmp->substr(0, 2), "BM");
    const char* d = bmp->data();
    EXPECT_EQ(rtl::DecodeFixed32(d + 2), bmp->size());
    EXPECT_EQ(static_cast<std::int32_t>(rtl::DecodeFixed32(d + 18)), 24);  // width
    EXPECT_EQ(static_cast<std::int32_t>(rtl::DecodeFixed32(d + 22)), 24);  // height
    EXPECT_EQ(rtl::DecodeFixed16(d + 28), 8);                              // bits per pixel
    EXPECT_EQ(rtl::DecodeFixed32(d + 46), 256u);                           // colours used
    EXPECT_EQ(bmp->size(), 14u + 40u + 1024u + 24u * 24u);
    EXPECT_TRUE(vcl::FindResource("tvuzazuz").has_value());
    EXPECT_FALSE(vcl::FindResource("TOTHER").has_value());
}

}  // namespace
}  // namespace vuzazuz
