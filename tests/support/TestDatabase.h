// The engines the tests run on, named once: every engine-parameterised test reads AllEngines (or
// EnginePairs), and TestDatabase makes a fresh, empty database of one of them for one test, removed
// with it.
//
// SQLite: a file in the test's temporary directory. PostgreSQL: a schema of its own on the server
// whose URL is in VUZAZUZ_TEST_PG_URL (CTest starts that server and sets the variable), reached
// through a search_path option so that the tables' plain names resolve there; the schema is dropped
// afterwards. An engine that cannot be tested here (its server is not running, its package is not
// installed) is skipped by name: ServerMissing says so and NoServerMessage says why; with its
// server's variable set, a server that cannot be reached fails the cases.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {

enum class Engine { SQLite, PostgreSQL };

// The list: one line per engine.
inline const std::vector<Engine>& AllEngines() {
    static const std::vector<Engine> engines = {Engine::SQLite, Engine::PostgreSQL};
    return engines;
}

inline std::string NameOf(Engine engine) {
    switch (engine) {
        case Engine::SQLite:
            return "SQLite";
        case Engine::PostgreSQL:
            break;
    }
    return "PostgreSQL";
}

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return NameOf(info.param);
}

// Every engine with every engine, itself included: (from, to).
inline std::vector<std::pair<Engine, Engine>> EnginePairs() {
    std::vector<std::pair<Engine, Engine>> pairs;
    for (const Engine from : AllEngines()) {
        for (const Engine to : AllEngines()) {
            pairs.emplace_back(from, to);
        }
    }
    return pairs;
}

// The server URL, or empty when the tests run without one.
inline std::string PostgresUrl() {
    const char* url = std::getenv("VUZAZUZ_TEST_PG_URL");
    return url != nullptr ? std::string(url) : std::string();
}

// The URL with its password replaced.
inline std::string WithPassword(const std::string& url, const std::string& password) {
    const std::size_t scheme = url.find("://");
    const std::size_t at = url.find('@');
    const std::size_t colon = url.find(':', scheme + 3);
    if (scheme == std::string::npos || at == std::string::npos || colon > at) {
        return url;
    }
    return url.substr(0, colon + 1) + password + url.substr(at);
}

// The server URL (postgresql://USER:PASSWORD@HOST:PORT/DBNAME, as CTest sets it) as libpq keyword
// pairs.
inline std::string KeywordPairs(const std::string& url) {
    const std::size_t user = url.find("://") + 3;
    const std::size_t colon = url.find(':', user);
    const std::size_t at = url.find('@', colon);
    const std::size_t port = url.find(':', at);
    const std::size_t slash = url.find('/', port);
    const std::size_t end = url.find('?', slash);
    return "host=" + url.substr(at + 1, port - at - 1) + " port=" + url.substr(port + 1, slash - port - 1) +
           " user=" + url.substr(user, colon - user) + " password=" + url.substr(colon + 1, at - colon - 1) +
           " dbname=" + url.substr(slash + 1, end == std::string::npos ? end : end - slash - 1);
}

class TestDatabase {
  public:
    explicit TestDatabase(Engine engine) : engine_(engine) {
        if (engine == Engine::SQLite) {
            dir_ = std::make_unique<TempDir>();
            url_ = "sqlite:" + dir_->File("explorer.db");
            return;
        }
        const std::string server = PostgresUrl();
        static std::atomic<int> counter{0};
        schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin_ = std::make_unique<ado::TADOConnection>(server);
        admin_->Execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
        admin_->Execute("CREATE SCHEMA " + schema_);
        url_ = server + (server.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
               schema_;
    }
    ~TestDatabase() {
        if (admin_ != nullptr) {
            try {
                admin_->Execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "dropping the test schema: " << e.what();
            }
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    [[nodiscard]] Engine Kind() const { return engine_; }
    [[nodiscard]] const std::string& Url() const { return url_; }
    // The database as libpq keyword pairs (PostgreSQL only), its schema in a quoted options value.
    [[nodiscard]] std::string Keywords() const {
        return KeywordPairs(PostgresUrl()) + " options='-csearch_path=" + schema_ + "'";
    }
    // The SQLite file's directory (SQLite only).
    [[nodiscard]] const TempDir& Dir() const { return *dir_; }

  private:
    Engine engine_;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ado::TADOConnection> admin_;
    std::string schema_;
    std::string url_;
};

// Why the engine cannot be tested here, or empty when it can.
[[nodiscard]] inline std::string WhyMissing(Engine engine) {
    if (engine == Engine::PostgreSQL && PostgresUrl().empty()) {
        return "VUZAZUZ_TEST_PG_URL is not set: run through CTest, which starts the test server";
    }
    return {};
}

// True for a case on an engine that cannot be tested here; the caller then skips with
// NoServerMessage.
[[nodiscard]] inline bool ServerMissing(Engine engine) {
    return !WhyMissing(engine).empty();
}
[[nodiscard]] inline std::string NoServerMessage(Engine engine) {
    return NameOf(engine) + " skipped: " + WhyMissing(engine);
}

}  // namespace vuzazuz::testing
