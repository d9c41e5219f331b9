/*
 * Follows the events of an object stream and passes them on to the On... hooks with readable paths
 * and value texts. Objects and collections are kept on stacks, so begin and end calls must nest
 * properly. Property starts a new path and clears wantValues_ before OnProperty, so the values
 * that follow become text only if it is set again from then on. Each value method asks Skipped
 * first and then hands its text to Scalar, which adds the position in a list.
 */
#include "host/ObjectWalk.h"

#include <utility>

#include "platform/rtl/Utf8.h"

namespace vuzazuz::host {

namespace {

// A string as the text form writes it: quoted, quotes doubled, control characters as #codes.
std::string Quoted(std::string_view bytes) {
    std::string shown;
    bool open = false;
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are copied as they are.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20) {
            if (open) {
                shown += '\'';
                open = false;
            }
            shown += '#' + std::to_string(code);
            continue;
        }
        if (!open) {
            shown += '\'';
            open = true;
        }
        shown += c;
        if (c == '\'') {
            shown += '\'';
        }
    }
    // Closes a run still open. A text that ends in a #code needs nothing more, and an empty string
    // becomes a pair of quotes.
    if (open || shown.empty()) {
        shown += open ? "'" : "''";
    }
    return shown;
}

std::string Utf8Of(std::u16string_view units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        long code = units[i];
        // Joins a surrogate pair into one code: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A half without its partner goes to the encoder as it is.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        rtl::EncodeUtf8(code, text);
    }
    return text;
}

ValueText Other(std::string text) {
    ValueText value;
    value.plain = std::move(text);
    return value;
}

}  // namespace

std::string ValueText::Shown() const {
    return kind == Kind::String ? Quoted(plain) : plain;
}

std::string ObjectWalk::ObjectPath() const {
    std::string path;
    for (const Object& object : objects_) {
        path += (path.empty() ? "" : ".") + object.segment;
    }
    return path;
}

// Empty outside any object. The view points into the stack's top entry, so it should not be kept
// past the next BeginObject or EndObject.
std::string_view ObjectWalk::ClassName() const {
    return objects_.empty() ? std::string_view() : std::string_view(objects_.back().className);
}

// Called when a nested object begins or the object ends, whichever comes first. The flag keeps the
// hook to one call per object.
void ObjectWalk::PropertiesRead() {
    if (!objects_.empty() && !objects_.back().propertiesRead) {
        objects_.back().propertiesRead = true;
        OnPropertiesRead();
    }
}

void ObjectWalk::BeginObject(const rtl::objstream::TObjectHeader& header) {
    // Must come before the push, since it concerns the enclosing object, which is still on top.
    PropertiesRead();
    // An object without a name appears in paths under its class name.
    objects_.push_back(
        {std::string(header.name.empty() ? header.className : header.name), std::string(header.className)});
    property_.clear();
    OnBeginObject();
}

void ObjectWalk::EndObject() {
    PropertiesRead();
    // The hook runs before the pop, so ObjectPath and ClassName still tell of the object that
    // ends.
    OnEndObject();
    objects_.pop_back();
    property_.clear();
}

void ObjectWalk::Property(std::string_view name) {
    // Inside a collection the current item leads the path, as in Columns[0].Width.
    property_ = collections_.empty() ? std::string() : collections_.back().item + ".";
    property_ += name;
    listDepth_ = 0;
    listIndex_ = 0;
    wantValues_ = false;
    OnProperty();
}

// Counts a skipped list element itself, so later elements keep their true positions. When it
// returns false, the counting is left to Scalar, and each value is counted once.
bool ObjectWalk::Skipped() {
    if (wantValues_) {
        return false;
    }
    if (listDepth_ > 0) {
        ++listIndex_;
    }
    return true;
}

void ObjectWalk::Scalar(ValueText value) {
    if (listDepth_ == 0) {
        OnValue(value, std::nullopt);
        return;
    }
    OnValue(value, listIndex_++);
}

void ObjectWalk::IntegerValue(std::int64_t value) {
    if (Skipped()) {
        return;
    }
    Scalar(Other(std::to_string(value)));
}

void ObjectWalk::FloatValue(const rtl::objstream::TExtended& value, rtl::objstream::TFloatKind kind) {
    if (Skipped()) {
        return;
    }
    std::string text;
    rtl::objstream::AppendShortestText(value, text);
    if (kind == rtl::objstream::TFloatKind::Single) {
        text += 's';
    } else if (kind == rtl::objstream::TFloatKind::Date) {
        text += 'd';
    }
    Scalar(Other(std::move(text)));
}

void ObjectWalk::CurrencyValue(std::int64_t scaledBy10000) {
    if (Skipped()) {
        return;
    }
    const bool negative = scaledBy10000 < 0;
    // Negating as unsigned also works for the smallest 64-bit value, which has no positive
    // counterpart.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(scaledBy10000) + 1 : static_cast<std::uint64_t>(scaledBy10000);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    if (std::uint64_t fraction = magnitude % 10000; fraction != 0) {
        // Adding 10000 keeps the leading zeros of the fraction. For -500 the fraction 500 becomes
        // 10500, then "0500", then "05", and the text is -0.05c; 12500 gives 1.25c.
        std::string digits = std::to_string(fraction + 10000).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += '.' + digits;
    }
    Scalar(Other(text + 'c'));
}

void ObjectWalk::StringValue(std::string_view bytes) {
    if (Skipped()) {
        return;
    }
    ValueText value;
    value.kind = ValueText::Kind::String;
    value.plain = std::string(bytes);
    Scalar(std::move(value));
}

void ObjectWalk::WideStringValue(std::u16string_view units) {
    if (Skipped()) {
        return;
    }
    // StringValue asks Skipped a second time, but values are wanted by now, so nothing is counted
    // twice.
    StringValue(Utf8Of(units));
}

void ObjectWalk::IdentValue(std::string_view ident) {
    if (Skipped()) {
        return;
    }
    Scalar(Other(std::string(ident)));
}

void ObjectWalk::BooleanValue(bool value) {
    if (Skipped()) {
        return;
    }
    Scalar(Other(value ? "True" : "False"));
}

void ObjectWalk::NilValue() {
    if (Skipped()) {
        return;
    }
    Scalar(Other("nil"));
}

void ObjectWalk::NullValue() {
    if (Skipped()) {
        return;
    }
    Scalar(Other("Null"));
}

// Does not depend on wantValues_: the hook is called for each binary value, without its bytes.
void ObjectWalk::BinaryValue(std::string_view /*bytes*/) {
    if (listDepth_ > 0) {
        ++listIndex_;
    }
    OnBinary();
}

void ObjectWalk::SetValue(std::span<const std::string_view> elements) {
    if (Skipped()) {
        return;
    }
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::string(elements[i]);
    }
    Scalar(Other(text + "]"));
}

void ObjectWalk::BeginList() {
    // Only the outermost list resets the index and calls the hooks. Values of inner lists count on
    // in the same sequence, so ((1 2) 3) gives positions 0, 1 and 2.
    if (listDepth_++ == 0) {
        listIndex_ = 0;
        OnBeginList();
    }
}

void ObjectWalk::EndList() {
    if (--listDepth_ == 0) {
        OnEndList();
    }
}

void ObjectWalk::BeginCollection() {
    // Keeps the collection's own path, because the properties of its items overwrite property_;
    // EndCollection puts it back.
    collections_.push_back({property_, {}, 0});
}

void ObjectWalk::BeginItem(std::optional<std::int64_t> index) {
    Collection& collection = collections_.back();
    // An item without an index follows the one before it: none, 5, none gives 0, 5 and 6.
    const std::int64_t at = index.value_or(collection.next);
    collection.next = at + 1;
    collection.item = collection.property + "[" + std::to_string(at) + "]";
}

void ObjectWalk::EndItem() {}

void ObjectWalk::EndCollection() {
    property_ = collections_.back().property;
    collections_.pop_back();
}

}  // namespace vuzazuz::host
