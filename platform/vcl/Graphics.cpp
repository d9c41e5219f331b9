/*
 * Keeps a font's size in points, converts it to and from pixel heights, and reports each change
 * through OnChange after the new value is stored.
 */
#include "platform/vcl/Graphics.h"

#include <cmath>

namespace vcl {

int TFont::Height() const {
    return -static_cast<int>(std::lround(size_ * PixelsPerInch / 72.0));
}

void TFont::Changed() {
    if (OnChange) {
        OnChange(*this);
    }
}

void TFont::SetName(std::string name) {
    name_ = std::move(name);
    Changed();
}

void TFont::SetSize(int size) {
    size_ = size;
    Changed();
}

void TFont::SetHeight(int height) {
    // The sign is dropped and the size rounded to whole points, so a height may not read back
    // exactly: at 96 pixels per inch, 10 becomes 8 points, which Height gives as -11.
    size_ = static_cast<int>(std::lround(std::abs(height) * 72.0 / PixelsPerInch));
    Changed();
}

void TFont::SetCharset(TFontCharset charset) {
    charset_ = charset;
    Changed();
}

void TFont::SetColor(TColor color) {
    color_ = color;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    pitch_ = pitch;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    style_ = style;
    Changed();
}

// Notifies once for all six values and leaves this font's own OnChange in place.
void TFont::Assign(const TFont& other) {
    name_ = other.name_;
    size_ = other.size_;
    charset_ = other.charset_;
    color_ = other.color_;
    pitch_ = other.pitch_;
    style_ = other.style_;
    Changed();
}

}  // namespace vcl
