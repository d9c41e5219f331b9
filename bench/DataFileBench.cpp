// Exchange file round trip with a 100 KB template, against writing and reading the same bytes with
// plain file I/O. Run in a Release build: bench_DataFileBench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace {

// Appends whole labels until the text reaches the requested size, then closes the report, so the
// result is always somewhat longer than asked. For 0 bytes the loop is skipped, leaving the
// 29-byte header and 5-byte end line, 34 bytes.
std::string SampleTemplate(std::size_t bytes) {
    std::string t = "object ppReport1: TppReport\r\n";
    int i = 0;
    while (t.size() < bytes) {
        const std::string n = std::to_string(++i);
        t += "  object ppLabel" + n + ": TppLabel\r\n    Caption = 'Label text number " + n +
             "'\r\n    Left = 1200\r\n  end\r\n";
    }
    t += "end\r\n";
    return t;
}

// Built once before main, so its cost stays out of the timings; both benchmarks only read it.
const std::string kTemplate = SampleTemplate(100 * 1024);

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void ExchangeRoundTrip(benchmark::State& state) {
    // Setup before the loop is not timed. The explorer is declared before the component that is
    // given its address, so it outlives it.
    rb::TppReportExplorer explorer(nullptr);
    vuzazuz::TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    const std::string path = TempPath("vuzazuz-bench.vav");
    vuzazuz::TZavaItemInfo info;
    info.ItemName = "Monthly Summary";
    info.ItemId = 1;
    info.Template = kTemplate;
    for (auto _ : state) {
        // Makes each pass start without a file; when none exists, remove just returns false. The
        // removal is timed, here and in the baseline.
        std::filesystem::remove(path);
        {
            // The inner scope destroys the writing object before the same path is opened for
            // reading.
            vuzazuz::TDataFile file(path);
            benchmark::DoNotOptimize(component.SaveExchangeData(&file, &info));
        }
        vuzazuz::TDataFile file(path);
        vuzazuz::TZavaItemInfo back;
        benchmark::DoNotOptimize(component.ReadExchangeData(&file, &back));
        benchmark::DoNotOptimize(back.Template.data());
    }
    // Template bytes count twice, once written and once read: about 200 KB per pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTemplate.size() * 2));
}
BENCHMARK(ExchangeRoundTrip)->Unit(benchmark::kMicrosecond);

// The baseline: the same template bytes written to a new file and read back with open/write/read.
void PlainFileRoundTrip(benchmark::State& state) {
    const std::string path = TempPath("vuzazuz-bench.raw");
    for (auto _ : state) {
        std::filesystem::remove(path);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, kTemplate.data(), kTemplate.size()));
        ::close(fd);
        // A new descriptor starts reading at offset 0 and mirrors the second open in the exchange
        // benchmark.
        fd = ::open(path.c_str(), O_RDONLY);
        // Sized beforehand because read fills existing storage; this allocation and zero fill are
        // timed too.
        std::string back(kTemplate.size(), '\0');
        benchmark::DoNotOptimize(::read(fd, back.data(), back.size()));
        ::close(fd);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTemplate.size() * 2));
}
BENCHMARK(PlainFileRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
