// Colours and TFont.
//
// TColor is a 32-bit colour value: 0x00BBGGRR for plain colours, 0x80000000 | index for the
// system's colours. TFont holds a font's name, size, character set, colour, pitch and style and
// calls OnChange after each change; while OnChange is unset, changes notify nobody. Raises nothing.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Export.h"

namespace vcl {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clInfoBk = clSystemColor | 24;

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;

enum class TFontPitch : std::uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// Style bits as the font record stores them.
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

class VUZAZUZ_API TFont {
  public:
    // Screen resolution that Height and Size convert by.
    static constexpr int PixelsPerInch = 96;

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] int Size() const { return size_; }
    // Negative: character height in pixels; positive: cell height.
    [[nodiscard]] int Height() const;
    [[nodiscard]] TFontCharset Charset() const { return charset_; }
    [[nodiscard]] TColor Color() const { return color_; }
    [[nodiscard]] TFontPitch Pitch() const { return pitch_; }
    [[nodiscard]] TFontStyles Style() const { return style_; }

    void SetName(std::string name);
    void SetSize(int size);
    void SetHeight(int height);
    void SetCharset(TFontCharset charset);
    void SetColor(TColor color);
    void SetPitch(TFontPitch pitch);
    void SetStyle(TFontStyles style);
    void Assign(const TFont& other);

    std::function<void(TFont&)> OnChange;

  private:
    void Changed();

    std::string name_ = "MS Sans Serif";
    int size_ = 8;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    TFontPitch pitch_ = TFontPitch::fpDefault;
    TFontStyles style_ = 0;
};

}  // namespace vcl
