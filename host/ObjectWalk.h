// ObjectWalk: a reader of a template's object tree (the object stream's events) that knows where
// it is: the path of the object in hand, the property whose value comes, and each scalar value as
// text. Search (host/Search.h) and what a report uses (host/Uses.h) are built on it.
//
// An object's place in the path is its name, or its class name where it has none:
// "ppReport1.ppDetailBand1.ppDBText3". A property of a collection item is named after the
// collection and the item's index: "Columns[2].FieldName". A subclass hears the walk through the
// On... hooks; the walk raises nothing of its own. One walk per template, one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/objstream/Events.h"

namespace vuzazuz::host {

// A scalar value as a user means it (plain: a string's characters, UTF-8 for a wide one), and as the
// text form writes it (Shown: 'It''s', 12, True, [fsBold, fsItalic]), made when asked for.
struct ValueText {
    enum class Kind { String, Other };
    Kind kind = Kind::Other;
    std::string plain;
    [[nodiscard]] std::string Shown() const;
};

class ObjectWalk : public rtl::objstream::TObjectEvents {
  public:
    // The path of the object in hand (empty before the root begins).
    [[nodiscard]] std::string ObjectPath() const;
    // The class of the object in hand.
    [[nodiscard]] std::string_view ClassName() const;
    // The property whose value comes, as written (dotted names stay whole), with the collection
    // items it is inside: "Columns[2].FieldName".
    [[nodiscard]] const std::string& PropertyName() const { return property_; }
    // Inside a collection item.
    [[nodiscard]] bool InCollection() const { return !collections_.empty(); }
    // Whether the values of the property in hand reach OnValue: set from OnProperty (off at each
    // property), so that a walk spends nothing on the values it does not look at.
    void WantValues(bool want) { wantValues_ = want; }

    void BeginObject(const rtl::objstream::TObjectHeader& header) final;
    void EndObject() final;
    void Property(std::string_view name) final;
    void IntegerValue(std::int64_t value) final;
    void FloatValue(const rtl::objstream::TExtended& value, rtl::objstream::TFloatKind kind) final;
    void CurrencyValue(std::int64_t scaledBy10000) final;
    void StringValue(std::string_view bytes) final;
    void WideStringValue(std::u16string_view units) final;
    void IdentValue(std::string_view ident) final;
    void BooleanValue(bool value) final;
    void NilValue() final;
    void NullValue() final;
    void BinaryValue(std::string_view bytes) final;
    void SetValue(std::span<const std::string_view> elements) final;
    void BeginList() final;
    void EndList() final;
    void BeginCollection() final;
    void BeginItem(std::optional<std::int64_t> index) final;
    void EndItem() final;
    void EndCollection() final;

  protected:
    // An object begins (its path and class are in hand), its properties are all read (its first
    // child begins, or it ends; it is still in hand), or it ends (still in hand).
    virtual void OnBeginObject() {}
    virtual void OnPropertiesRead() {}
    virtual void OnEndObject() {}
    virtual void OnProperty() {}
    // A scalar value of the property; listIndex is its place in the property's list, if in one.
    virtual void OnValue(const ValueText& value, std::optional<std::size_t> listIndex) = 0;
    // Binary data ({...}) is no text: it is only told that it was there.
    virtual void OnBinary() {}
    // The property's list begins or ends (nested lists are told as one).
    virtual void OnBeginList() {}
    virtual void OnEndList() {}

  private:
    void Scalar(ValueText value);
    // A value nobody wants: only its place in a list counts.
    [[nodiscard]] bool Skipped();

    struct Collection {
        std::string property;  // the collection's property, with the items it is inside
        std::string item;      // the item in hand: property[index]
        std::int64_t next = 0;
    };
    struct Object {
        std::string segment;
        std::string className;
        bool propertiesRead = false;
    };
    // Tells OnPropertiesRead of the object in hand, once.
    void PropertiesRead();
    std::vector<Object> objects_;
    std::vector<Collection> collections_;
    std::string property_;
    bool wantValues_ = false;
    int listDepth_ = 0;
    std::size_t listIndex_ = 0;
};

}  // namespace vuzazuz::host
