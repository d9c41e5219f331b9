#include "platform/ado/odbc/OdbcApi.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/ado/DataSet.h"
#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

namespace {

constexpr const char* kSoname = "libodbc.so.2";

// A record's text on one line, without the blanks that end it.
std::string OneLine(std::string_view text) {
    std::string out;
    for (const std::string& line : rtl::SplitLines(std::string(text))) {
        const std::string trimmed = rtl::Trim(line);
        if (trimmed.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += trimmed;
    }
    return out;
}

}  // namespace

TOdbcApi LoadOdbc(const std::string& soname) {
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        throw EDatabaseError("ODBC driver manager " + soname + " cannot be loaded (" +
                             (why != nullptr ? why : "unknown reason") +
                             "); the package libodbc2 installs it");
    }
    TOdbcApi api;
#define VUZAZUZ_ODBC_RESOLVE(name)                                                             \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                   \
    if (api.name == nullptr) {                                                                 \
        ::dlclose(library);                                                                    \
        throw EDatabaseError("ODBC driver manager " + soname +                                 \
                             " has no " #name                                                  \
                             " (an ODBC 3 driver manager, unixODBC 2.3 or later, is needed)"); \
    }
    VUZAZUZ_ODBC_FUNCTIONS(VUZAZUZ_ODBC_RESOLVE)
#undef VUZAZUZ_ODBC_RESOLVE
    return api;
}

const TOdbcApi& Odbc() {
    // Loaded once; a failed load raises and is tried again by the next open.
    static const TOdbcApi api = LoadOdbc(kSoname);
    return api;
}

std::vector<TDiagnostic> Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<TDiagnostic> records;
    if (handle == nullptr) {
        return records;
    }
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::string text(512, '\0');
        SQLRETURN rc =
            Odbc().SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, '\0');
            rc =
                Odbc().SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                                     static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        text.resize(std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), text.size()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        records.push_back({std::string(reinterpret_cast<const char*>(state)), native, std::move(text)});
    }
    return records;
}

std::string DiagnosticText(const std::vector<TDiagnostic>& records) {
    std::string out;
    std::vector<std::string> told;
    for (const TDiagnostic& record : records) {
        std::string line = OneLine(record.Text) + " (SQLSTATE " + record.State + ")";
        if (std::ranges::find(told, line) != told.end()) {
            continue;
        }
        if (!out.empty()) {
            out += "; ";
        }
        out += line;
        told.push_back(std::move(line));
    }
    return out;
}

bool IsBusy(const std::vector<TDiagnostic>& records, const TBusyCodes& busy) {
    return std::ranges::any_of(records, [&busy](const TDiagnostic& record) {
        if (record.State == "40001" || record.State == "40P01" || record.State == "HYT00") {
            return true;
        }
        return std::ranges::find(busy.States, record.State) != busy.States.end() ||
               std::ranges::find(busy.Natives, record.Native) != busy.Natives.end();
    });
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, std::string_view doing, const TBusyCodes& busy) {
    if (!SQL_SUCCEEDED(rc)) {
        Raise(Diagnostics(type, handle), busy, doing, rc);
    }
}

void Raise(const std::vector<TDiagnostic>& records, const TBusyCodes& busy, std::string_view doing,
           SQLRETURN rc) {
    std::string message = DiagnosticText(records);
    if (message.empty()) {
        message = std::string(doing) + " failed (ODBC return code " + std::to_string(rc) + ")";
    }
    if (IsBusy(records, busy)) {
        throw EDatabaseBusy(std::move(message));
    }
    throw EDatabaseError(std::move(message));
}

THandle::THandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    const SQLRETURN rc = Odbc().SQLAllocHandle(type, parent, &handle_);
    if (!SQL_SUCCEEDED(rc)) {
        handle_ = nullptr;
        const SQLSMALLINT parentType = type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
        Check(rc, parentType, type == SQL_HANDLE_ENV ? nullptr : parent, "Allocating an ODBC handle");
    }
}

THandle& THandle::operator=(THandle&& other) noexcept {
    if (this != &other) {
        Free();
        type_ = other.type_;
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void THandle::Free() noexcept {
    if (handle_ != nullptr) {
        Odbc().SQLFreeHandle(type_, handle_);
        handle_ = nullptr;
    }
}

}  // namespace ado::odbc
