// Data-set basics shared by every query: field types, the database error, fields of the current row,
// the abstract data set and the data source that report pipelines point at.
//
// A TField belongs to its data set and is valid while the data set stays open; it reads the current
// row's value on demand, so a walk that never asks for a blob never copies one. Failures raise
// ado::EDatabaseError, whose message is the engine's own text where the engine reported one.
// Objects are used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/Variants.h"

namespace ado {

// Field and parameter data types. The ordinals are part of the interface: callers pass them as
// numbers (ftBlob is 15), so new kinds go only at the end.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
};
static_assert(static_cast<int>(TFieldType::ftBlob) == 15, "ftBlob is ordinal 15");
static_assert(static_cast<int>(TFieldType::ftLargeint) == 25, "ordinals follow the platform's order");

// Kinds whose content is a byte string that SaveToStream can copy.
[[nodiscard]] VUZAZUZ_API bool IsBlobType(TFieldType type);
// Kinds that travel as bytes rather than as text.
[[nodiscard]] VUZAZUZ_API bool IsBinaryType(TFieldType type);
[[nodiscard]] VUZAZUZ_API const char* FieldTypeName(TFieldType type);

class VUZAZUZ_API EDatabaseError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

// The engine could not get a lock that another connection holds (not within its wait), or another
// writer overtook the transaction's snapshot: the transaction, run again from its start, may well
// succeed (RunOwnTransaction does that).
class VUZAZUZ_API EDatabaseBusy : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};

// The server asks for a password and the connection string gives none: connecting again with one
// (WithPassword) may succeed. The message is the server's.
class VUZAZUZ_API EPasswordNeeded : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
};

class TDataSet;

// One column of a data set's current row.
class VUZAZUZ_API TField {
  public:
    TField(TDataSet& dataSet, int index, std::string name, TFieldType type)
        : dataSet_(&dataSet), index_(index), name_(std::move(name)), type_(type) {}

    [[nodiscard]] const std::string& FieldName() const { return name_; }
    [[nodiscard]] TFieldType DataType() const { return type_; }
    [[nodiscard]] int Index() const { return index_; }

    // Null when the column holds SQL NULL; blobs come as byte variants, date-times as date variants;
    // text of a fixed-width column (ftFixedChar: CHAR(n)) comes without the blanks that pad it.
    [[nodiscard]] rtl::Variant Value() const;
    [[nodiscard]] bool IsNull() const;
    [[nodiscard]] std::string AsString() const { return Value().AsString(); }
    [[nodiscard]] std::int32_t AsInteger() const { return Value().AsInteger(); }
    [[nodiscard]] double AsFloat() const { return Value().AsDouble(); }
    // Writes the column's bytes at the stream's position (nothing for NULL); raises EDatabaseError
    // for a field that is not a blob or memo field.
    void SaveToStream(rtl::TStream& stream) const;

  private:
    TDataSet* dataSet_;
    int index_;
    std::string name_;
    TFieldType type_;
};

// A set of rows with a current row. Open/Close may be repeated; Close on a closed set does nothing.
class VUZAZUZ_API TDataSet {
  public:
    TDataSet() = default;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    virtual ~TDataSet() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    [[nodiscard]] virtual bool Active() const = 0;
    [[nodiscard]] virtual bool Eof() const = 0;
    virtual void Next() = 0;
    [[nodiscard]] virtual int RecordCount() = 0;
    [[nodiscard]] virtual int FieldCount() const = 0;
    [[nodiscard]] virtual TField& Fields(int index) = 0;
    // Column names compare without regard to (ASCII) letter case, as SQL identifiers do; a name in
    // double quotes finds the column of the name between them (exactly, else regardless of case). Raises
    // EDatabaseError "Field 'NAME' not found" when the row has no such column.
    [[nodiscard]] TField& FieldByName(std::string_view name);
    [[nodiscard]] TField* FindField(std::string_view name);

  protected:
    friend class TField;
    [[nodiscard]] virtual rtl::Variant FieldValue(int index) = 0;
    [[nodiscard]] virtual bool FieldIsNull(int index) = 0;
    virtual void SaveFieldToStream(int index, rtl::TStream& stream) = 0;
};

// The link between a data-aware consumer (a report pipeline) and its data set; refers, never owns.
class VUZAZUZ_API TDataSource {
  public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) : DataSet(dataSet) {}
    TDataSet* DataSet = nullptr;
};

}  // namespace ado
