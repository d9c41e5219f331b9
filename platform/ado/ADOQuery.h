// TADOQuery: a statement with named parameters and, once opened, its result rows.
//
// SQL is a list of lines; the parameters are derived from the `:NAME` markers of its text (see
// SqlText.h) whenever the text has changed since they were last derived, so a new text starts with
// new, unset parameters. Values are always bound, never put into the text. Open runs a statement
// that returns rows and makes the first row current; ExecSQL runs any other statement and records
// RowsAffected. RecordCount is exact. The query refers to its connection (not owned) and owns its
// result; fields are valid until the next Close. Raises EDatabaseError (engine failures, unknown
// parameters or fields, use of a closed query). One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/DataSet.h"
#include "platform/ado/SqlText.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Export.h"

namespace ado {

struct BoundValue;
class DriverResult;
class TADOConnection;

class VUZAZUZ_API TParameter {
  public:
    explicit TParameter(std::string name) : Name(std::move(name)) {}
    std::string Name;
    // ftUnknown binds by the value's own kind; a binary type sends a string value as bytes.
    TFieldType DataType = TFieldType::ftUnknown;
    rtl::Variant Value;
};

class VUZAZUZ_API TParameters {
  public:
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] TParameter& operator[](int index) { return items_.at(static_cast<std::size_t>(index)); }
    // Names compare without regard to letter case; raises EDatabaseError "Parameter 'NAME' not found".
    [[nodiscard]] TParameter& ParamByName(std::string_view name);
    [[nodiscard]] TParameter* FindParam(std::string_view name);

  private:
    friend class TADOQuery;
    std::vector<TParameter> items_;
};

class VUZAZUZ_API TADOQuery : public TDataSet {
  public:
    TADOQuery();
    explicit TADOQuery(TADOConnection* connection);
    ~TADOQuery() override;

    void SetConnection(TADOConnection* connection);
    [[nodiscard]] TADOConnection* Connection() const { return connection_; }

    [[nodiscard]] rtl::TStringList& SQL() { return sql_; }
    [[nodiscard]] TParameters& Parameters();
    [[nodiscard]] TParameter& ParamByName(std::string_view name) { return Parameters().ParamByName(name); }

    void Open() override;
    // Answers the number of rows the statement changed, as RowsAffected does afterwards.
    int ExecSQL();
    void Close() override;
    [[nodiscard]] bool Active() const override { return result_ != nullptr; }
    [[nodiscard]] bool Eof() const override;
    void Next() override;
    [[nodiscard]] int RecordCount() override;
    [[nodiscard]] int RowsAffected() const { return rowsAffected_; }
    [[nodiscard]] int FieldCount() const override { return static_cast<int>(fields_.size()); }
    [[nodiscard]] TField& Fields(int index) override;

  protected:
    [[nodiscard]] rtl::Variant FieldValue(int index) override;
    [[nodiscard]] bool FieldIsNull(int index) override;
    void SaveFieldToStream(int index, rtl::TStream& stream) override;

  private:
    friend class TADOConnection;
    void Prepare();
    [[nodiscard]] std::vector<BoundValue> Bindings() const;
    [[nodiscard]] DriverResult& Result() const;
    [[nodiscard]] TADOConnection& RequireConnection() const;

    TADOConnection* connection_ = nullptr;
    rtl::TStringList sql_;
    std::string parsedText_;
    ParsedSql parsed_;
    TParameters parameters_;
    std::unique_ptr<DriverResult> result_;
    std::vector<TField> fields_;
    int rowsAffected_ = 0;
};

}  // namespace ado
