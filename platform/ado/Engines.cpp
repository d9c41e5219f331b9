// The engine list: one line per engine. Adding an engine is a folder under platform/ado/ and a line
// here.
#include <algorithm>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/Driver.h"
#include "platform/ado/firebird/FirebirdDriver.h"
#include "platform/ado/mariadb/MariaDbDriver.h"
#include "platform/ado/odbc/OdbcDriver.h"
#include "platform/ado/postgres/PostgresDriver.h"
#include "platform/ado/sqlite/SqliteDriver.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

const std::vector<const TEngine*>& Engines() {
    // Asked in this order for a string without a scheme: SQLite, which takes any such string for a
    // file's path, comes last.
    static const std::vector<const TEngine*> engines = {
        &postgres::Engine(), &mariadb::Engine(), &firebird::Engine(), &odbc::Engine(), &sqlite::Engine(),
    };
    return engines;
}

const TEngine& EngineOf(std::string_view connectionString) {
    if (const std::string_view scheme = SchemeOf(connectionString); !scheme.empty()) {
        for (const TEngine* engine : Engines()) {
            if (std::ranges::any_of(engine->Schemes,
                                    [&](std::string_view known) { return rtl::SameText(known, scheme); })) {
                return *engine;
            }
        }
        std::string known;
        for (const TEngine* engine : Engines()) {
            for (const std::string_view s : engine->Schemes) {
                known += (known.empty() ? "" : ", ") + std::string(s) + ":";
            }
        }
        throw EDatabaseError("\"" + DescribeConnection(connectionString) +
                             "\": no database engine here takes " + std::string(scheme) + ": (known: " +
                             known + "; a file whose name has a ':' is sqlite:NAME or ./NAME)");
    }
    for (const TEngine* engine : Engines()) {
        if (engine->TakesBare != nullptr && engine->TakesBare(connectionString)) {
            return *engine;
        }
    }
    throw EDatabaseError("The connection string names no database");
}

std::string LastingConnectionString(std::string_view connectionString) {
    const TEngine& engine = EngineOf(connectionString);
    return engine.Lasting != nullptr ? engine.Lasting(connectionString) : std::string(connectionString);
}

bool TakesPassword(std::string_view connectionString) {
    const TEngine& engine = EngineOf(connectionString);
    return engine.WithPassword != nullptr &&
           (engine.TakesPasswordIn == nullptr || engine.TakesPasswordIn(connectionString));
}

std::string WithPassword(std::string_view connectionString, std::string_view password) {
    const TEngine& engine = EngineOf(connectionString);
    return engine.WithPassword != nullptr ? engine.WithPassword(connectionString, password)
                                          : std::string(connectionString);
}

std::unique_ptr<DriverConnection> ConnectDriver(std::string_view connectionString, TOpenMode mode) {
    const TEngine& engine = EngineOf(connectionString);
    try {
        return engine.Connect(connectionString, mode);
    } catch (const EPasswordNeeded& error) {
        throw EPasswordNeeded(WithoutPassword(error.Message(), connectionString));
    } catch (const EDatabaseError& error) {
        // The engines name what they were given, password and all.
        throw EDatabaseError(WithoutPassword(error.Message(), connectionString));
    }
}

std::string DriverConnection::CreateIndexStatement(std::string_view name, std::string_view table,
                                                   std::span<const std::string> columns, bool unique) const {
    std::string sql = unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    sql += name;
    sql += " ON ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + columns[i];
    }
    return sql + ")";
}

}  // namespace ado
