/*
 * Runs one SQL text with named parameters on a connection and gives access to its rows. Prepare
 * parses the text and rebuilds the parameter list, Bindings pairs types with pointers to the
 * values, and Open or ExecSQL passes both to the connection's driver. Open keeps a result that
 * Next, Eof and the field methods work on until Close; ExecSQL keeps only the count of changed
 * rows. The query registers itself with its connection, which can then close it.
 */
#include "platform/ado/ADOQuery.h"

#include <limits>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/Driver.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

// Ignores case and answers the first match, or null where ParamByName raises. The pointer leads
// into the parameter list and is void once Prepare rebuilds that list for a new text.
TParameter* TParameters::FindParam(std::string_view name) {
    const std::string wanted = rtl::UpperCase(name);
    for (TParameter& p : items_) {
        if (rtl::UpperCase(p.Name) == wanted) {
            return &p;
        }
    }
    return nullptr;
}

TParameter& TParameters::ParamByName(std::string_view name) {
    TParameter* p = FindParam(name);
    if (p == nullptr) {
        throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
    }
    return *p;
}

TADOQuery::TADOQuery() = default;

TADOQuery::TADOQuery(TADOConnection* connection) {
    SetConnection(connection);
}

// The result goes while the connection is still there. connection_ is null when the connection was
// destroyed first, and then there is nothing to detach from.
TADOQuery::~TADOQuery() {
    result_.reset();
    if (connection_ != nullptr) {
        connection_->Detach(this);
    }
}

void TADOQuery::SetConnection(TADOConnection* connection) {
    if (connection == connection_) {
        return;
    }
    // The result came from the old connection's driver, so it must go before the query changes
    // over. The SQL text and parameter values stay.
    Close();
    if (connection_ != nullptr) {
        connection_->Detach(this);
    }
    connection_ = connection;
    if (connection_ != nullptr) {
        connection_->Attach(this);
    }
}

TADOConnection& TADOQuery::RequireConnection() const {
    if (connection_ == nullptr) {
        throw EDatabaseError("The query has no connection");
    }
    return *connection_;
}

void TADOQuery::Prepare() {
    std::string text = sql_.Text();
    // An unchanged text keeps its parameters, so values set once serve repeated runs; a changed
    // text discards them all. The test on Pieces matters for a fresh query, whose empty
    // parsedText_ would otherwise match an empty SQL text.
    if (text == parsedText_ && !parsed_.Pieces.empty()) {
        return;
    }
    parsed_ = ParseSql(text);
    // Stored only after ParseSql succeeded, so a text that fails to parse is tried again next
    // time.
    parsedText_ = std::move(text);
    parameters_.items_.clear();
    for (const std::string& name : parsed_.Names) {
        parameters_.items_.emplace_back(name);
    }
}

TParameters& TADOQuery::Parameters() {
    Prepare();
    return parameters_;
}

// The values are pointed to, not copied: the parameter list must stay unchanged while the driver
// uses them. The order is that of parsed_.Names.
std::vector<BoundValue> TADOQuery::Bindings() const {
    std::vector<BoundValue> values;
    values.reserve(parameters_.items_.size());
    for (const TParameter& p : parameters_.items_) {
        values.push_back({p.DataType, &p.Value});
    }
    return values;
}

// An active query returns at once and is not run again.
void TADOQuery::Open() {
    if (Active()) {
        return;
    }
    Prepare();
    if (rtl::Trim(parsedText_).empty()) {
        throw EDatabaseError("The query has no SQL text");
    }
    DriverConnection& driver = RequireConnection().Driver();
    const std::vector<BoundValue> values = Bindings();
    std::unique_ptr<DriverResult> result = driver.Open(parsed_, values);
    // Fields are collected in a local and both members are set last, so an exception on the way
    // leaves the query closed.
    std::vector<TField> fields;
    fields.reserve(static_cast<std::size_t>(result->ColumnCount()));
    for (int i = 0; i < result->ColumnCount(); ++i) {
        fields.emplace_back(*this, i, result->ColumnName(i), result->ColumnType(i));
    }
    fields_ = std::move(fields);
    result_ = std::move(result);
}

int TADOQuery::ExecSQL() {
    Close();
    Prepare();
    if (rtl::Trim(parsedText_).empty()) {
        throw EDatabaseError("The query has no SQL text");
    }
    DriverConnection& driver = RequireConnection().Driver();
    const std::vector<BoundValue> values = Bindings();
    // Stays at -1 if the statement fails, so an earlier run's count is not mistaken for this
    // one's.
    rowsAffected_ = -1;
    const std::int64_t changed = driver.Execute(parsed_, values);
    // The driver counts in 64 bits; a count of 3000000000 is answered as 2147483647 instead of
    // wrapping.
    rowsAffected_ = changed > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                              : static_cast<int>(changed);
    return rowsAffected_;
}

void TADOQuery::Close() {
    fields_.clear();
    result_.reset();
}

DriverResult& TADOQuery::Result() const {
    if (result_ == nullptr) {
        throw EDatabaseError("Cannot perform this operation on a closed query");
    }
    return *result_;
}

// A closed query counts as at its end, so a loop on !Eof() does not start, whereas Next raises on
// one.
bool TADOQuery::Eof() const {
    return result_ == nullptr || result_->Eof();
}

void TADOQuery::Next() {
    DriverResult& result = Result();
    if (!result.Eof()) {
        result.Next();
    }
}

int TADOQuery::RecordCount() {
    const std::int64_t count = Result().RowCount();
    return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(count);
}

// With three columns, indexes 0 to 2 pass. The reference is good only until Close, which clears
// fields_.
TField& TADOQuery::Fields(int index) {
    if (!Active()) {
        throw EDatabaseError("Cannot perform this operation on a closed query");
    }
    if (index < 0 || index >= FieldCount()) {
        throw EDatabaseError("Field index out of range: " + rtl::IntToStr(index));
    }
    return fields_[static_cast<std::size_t>(index)];
}

rtl::Variant TADOQuery::FieldValue(int index) {
    DriverResult& result = Result();
    // Past the last row, or with no rows at all, there is nothing to read; the same test guards
    // FieldIsNull and SaveFieldToStream.
    if (result.Eof()) {
        throw EDatabaseError("The query has no current row");
    }
    return result.Value(index);
}

bool TADOQuery::FieldIsNull(int index) {
    DriverResult& result = Result();
    if (result.Eof()) {
        throw EDatabaseError("The query has no current row");
    }
    return result.IsNull(index);
}

void TADOQuery::SaveFieldToStream(int index, rtl::TStream& stream) {
    DriverResult& result = Result();
    if (result.Eof()) {
        throw EDatabaseError("The query has no current row");
    }
    result.SaveToStream(index, stream);
}

}  // namespace ado
