// Listing a big folder on SQLite: RunSQLSelectReports and the walk that folder export makes over its
// rows (name and id of each), next to the same walk written directly against the sqlite3 API.
//
// The database (10,000 items of 200 KB templates in one folder, about 2 GB) is built once in
// $VUZAZUZ_BENCH_DIR (default /tmp) and reused by later runs. Each benchmark reports the process's
// peak resident set so far as peak_rss_MB; run in Release.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace {

constexpr int kItems = 10000;
constexpr std::size_t kTemplateBytes = 200 * 1024;
constexpr std::int32_t kFolder = 1;

std::string DatabasePath() {
    const char* dir = std::getenv("VUZAZUZ_BENCH_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vuzazuz-bench-explorer.db";
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The component on the benchmark database, filled on first use.
struct Explorer {
    ado::TADOConnection connection{"sqlite:" + DatabasePath()};
    rb::TppReportExplorer explorer{nullptr};
    ado::TADOQuery query{&connection};
    vuzazuz::TVuzazuz component{nullptr};

    Explorer() {
        component.SetReportExplorer(&explorer);
        component.SetAdoQuery(&query);
        (void)rb::CreateExplorerTables(connection);
        if (component.RunSQLSelectReports(kFolder) && query.RecordCount() == kItems) {
            return;
        }
        (void)component.RunSQLDeleteAllReports();
        std::string templ = "object ppReport1: TppReport\r\n";
        while (templ.size() < kTemplateBytes) {
            templ += "  Description = 'benchmark line of a report template'\r\n";
        }
        templ.resize(kTemplateBytes);
        ado::TTransactionGuard transaction(connection);
        for (int i = 0; i < kItems; ++i) {
            if (!component.RunSQLInsertReport(kFolder, "Report " + std::to_string(i), templ, false)) {
                std::abort();
            }
        }
        transaction.Commit();
    }
};

Explorer& Shared() {
    static Explorer explorer;
    return explorer;
}

void BM_RunSQLSelectReports(benchmark::State& state) {
    Explorer& e = Shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.component.RunSQLSelectReports(kFolder));
        if (e.query.RecordCount() != kItems) {
            state.SkipWithError("wrong record count");
        }
    }
    e.query.Close();
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_WalkThroughComponent(benchmark::State& state) {
    Explorer& e = Shared();
    for (auto _ : state) {
        std::int64_t sum = 0;
        std::size_t names = 0;
        if (!e.component.RunSQLSelectReports(kFolder)) {
            state.SkipWithError("no items");
        }
        for (; !e.query.Eof(); e.query.Next()) {
            names += e.query.FieldByName(e.component.ItemNameColumn).AsString().size();
            sum += e.component.VarToInt(e.query.FieldByName(e.component.ItemIdColumn).Value());
        }
        e.query.Close();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(names);
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// The same statement and the same reads, straight on the engine.
void BM_WalkDirectSqlite(benchmark::State& state) {
    (void)Shared();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, &sqlite3_close);
    sqlite3_stmt* raw = nullptr;
    const char* sql = " SELECT * FROM RBITEM WHERE FolderId=?1 ORDER BY ItemId";
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    int nameColumn = -1;
    int idColumn = -1;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
        const std::string name = sqlite3_column_name(raw, i);
        nameColumn = name == "Name" ? i : nameColumn;
        idColumn = name == "ItemId" ? i : idColumn;
    }
    for (auto _ : state) {
        std::int64_t sum = 0;
        std::size_t names = 0;
        sqlite3_reset(raw);
        sqlite3_bind_int(raw, 1, kFolder);
        while (sqlite3_step(raw) == SQLITE_ROW) {
            names += std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, nameColumn))).size();
            sum += sqlite3_column_int(raw, idColumn);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(names);
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

}  // namespace

BENCHMARK(BM_RunSQLSelectReports)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkDirectSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkThroughComponent)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkDirectSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
