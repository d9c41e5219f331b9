// Speed and memory of the component-stream converter, both directions: a generated 3 MB template
// with every kind of value, a 3 MB template made of the corpus's text files, and the largest file
// of the corpus. Speed is "MB=N/s" (10^6 bytes of input a second); memory is the peak of heap bytes
// in use during one conversion (output stream included), reported as a multiple of the input.
//
//   bench_ObjectStreamBench [benchmark options]
//   bench_ObjectStreamBench --write-corpus-template=PATH   writes the corpus template's text form
// The second form gives bench/startup.sh the same template for its whole-process runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/ObjectStream.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size + sizeof(std::max_align_t));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(p) = size;
    const std::size_t now = liveBytes += size;
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + sizeof(std::max_align_t);
}

void operator delete(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    char* block = static_cast<char*>(p) - sizeof(std::max_align_t);
    liveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

// A template of about `bytes` bytes that uses every construct of the text form.
std::string GeneratedTemplate(std::size_t bytes) {
    std::string t = "object Report: TppReport\r\n  Version = '12.03'\r\n";
    int n = 0;
    while (t.size() < bytes) {
        const std::string i = std::to_string(n);
        t += "  object Label" + i + ": TppLabel [" + std::to_string(n % 50) + "]\r\n";
        t += "    UserName = 'Label" + i + "'\r\n";
        t += "    Caption = 'Total for customer '#13#10'caf'#233' '#8364' ok'\r\n";
        t += "    Font.Charset = DEFAULT_CHARSET\r\n    Font.Style = [fsBold, fsItalic]\r\n";
        t += "    Transparent = True\r\n    Visible = False\r\n    DataPipeline = nil\r\n";
        t += "    mmHeight = " + std::to_string(n % 100) + "\r\n    mmLeft = " + std::to_string(1000 + n) +
             "\r\n    mmTop = " + std::to_string(70000 + n) + "\r\n    mmWidth = -" + std::to_string(n) +
             "\r\n";
        t += "    Big = 5000000000" + std::to_string(n % 10) + "\r\n";
        t += "    Weight = 0.75\r\n    Ratio = " + std::to_string(n) +
             ".125\r\n    Third = 0.333333333333333333342\r\n";
        t += "    Date = 39083.4404304861\r\n";
        t +=
            "    Text = \r\n      'SELECT customer.CustNo, customer.Company, customer.Addr1, customer.' +\r\n"
            "      'Addr2 FROM customer WHERE customer.CustNo = :CustNo ORDER BY 1'\r\n";
        t += "    Lines.Strings = (\r\n      'first line'\r\n      'second line'\r\n      42)\r\n";
        t += "    Data = {\r\n      0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n      "
             "2021}\r\n";
        t +=
            "    Columns = <\r\n      item\r\n        Width = 60\r\n        Caption = 'Name'\r\n      end\r\n"
            "      item\r\n        Width = 120\r\n      end>\r\n";
        t += "  end\r\n";
        ++n;
    }
    return t + "end\r\n";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ToBinary(const std::string& text) {
    rtl::TStringStream in{text};
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

// Takes the output and keeps only its size, so that the peak shows the converter's own memory.
class TDiscardStream final : public rtl::TStream {
  public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t count) override {
        position_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override {
        position_ = origin == rtl::TSeekOrigin::soBeginning ? offset : position_ + offset;
        return position_;
    }
    void SetSize(std::int64_t) override {}
    [[nodiscard]] std::int64_t Size() override { return position_; }

  private:
    std::int64_t position_ = 0;
};

template <void (*Convert)(rtl::TStream&, rtl::TStream&), typename Output = rtl::TStringStream>
void Run(benchmark::State& state, const std::string& input) {
    rtl::TStringStream in{input};
    std::size_t peak = 0;
    for (auto _ : state) {
        in.SetPosition(0);
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        {
            Output out;
            Convert(in, out);
            benchmark::DoNotOptimize(out.Position());
        }
        peak = std::max(peak, peakBytes.load() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["MB"] = benchmark::Counter(static_cast<double>(input.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
    state.counters["input_MB"] = static_cast<double>(input.size()) / 1e6;
    state.counters["peak_x_input"] = static_cast<double>(peak) / static_cast<double>(input.size());
}

const std::string& Generated() {
    static const std::string text = GeneratedTemplate(3'000'000);
    return text;
}

// The corpus's text files in name order, each as a child of one root, until there are `bytes` (a
// file that would go more than a tenth beyond is passed over): real
// layouts (LF and CR LF lines, long SQL strings, images as binary data, collections). A file that
// does not convert is left out; a byte-order mark and what follows a root object's end are cut.
std::string CorpusTemplate(std::size_t bytes) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VUZAZUZ_CORPUS_DIR) + "/text")) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::string t = "object Corpus: TCorpus\r\n";
    for (const auto& file : files) {
        if (t.size() >= bytes) {
            break;
        }
        std::string text = ReadFile(file.string());
        if (std::string_view(text).starts_with("\xEF\xBB\xBF")) {
            text.erase(0, 3);
        }
        rtl::TStringStream in{text};
        rtl::TStringStream out;
        try {
            rtl::ObjectTextToBinary(in, out);
        } catch (const rtl::Exception&) {
            continue;
        }
        const auto used = static_cast<std::size_t>(in.Position());
        if (t.size() + used > bytes + bytes / 10) {
            continue;
        }
        t.append(text, 0, used);
        if (!t.ends_with('\n')) {
            t += "\r\n";
        }
    }
    return t + "end\r\n";
}

const std::string& Corpus() {
    static const std::string text = CorpusTemplate(3'000'000);
    return text;
}

const std::string& LargestCorpusText() {
    static const std::string text =
        ReadFile(std::string(VUZAZUZ_CORPUS_DIR) + "/text/marciowb__Meus-Projetos__uAgenda.dfm");
    return text;
}

void BM_TextToBinary_Generated(benchmark::State& s) {
    Run<rtl::ObjectTextToBinary>(s, Generated());
}
void BM_BinaryToText_Generated(benchmark::State& s) {
    static const std::string bin = ToBinary(Generated());
    Run<rtl::ObjectBinaryToText>(s, bin);
}
void BM_TextToBinary_Corpus(benchmark::State& s) {
    Run<rtl::ObjectTextToBinary>(s, Corpus());
}
void BM_BinaryToText_Corpus(benchmark::State& s) {
    static const std::string bin = ToBinary(Corpus());
    Run<rtl::ObjectBinaryToText>(s, bin);
}
void BM_TextToBinary_LargestCorpusFile(benchmark::State& s) {
    Run<rtl::ObjectTextToBinary>(s, LargestCorpusText());
}
void BM_BinaryToText_LargestCorpusFile(benchmark::State& s) {
    static const std::string bin = ToBinary(LargestCorpusText());
    Run<rtl::ObjectBinaryToText>(s, bin);
}

// The same conversions with the output discarded: the converter's working memory alone.
void BM_TextToBinary_Generated_Discard(benchmark::State& s) {
    Run<rtl::ObjectTextToBinary, TDiscardStream>(s, Generated());
}
void BM_BinaryToText_Generated_Discard(benchmark::State& s) {
    static const std::string bin = ToBinary(Generated());
    Run<rtl::ObjectBinaryToText, TDiscardStream>(s, bin);
}

BENCHMARK(BM_TextToBinary_Generated_Discard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryToText_Generated_Discard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBinary_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryToText_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBinary_Corpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryToText_Corpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBinary_LargestCorpusFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryToText_LargestCorpusFile)->Unit(benchmark::kMillisecond);

constexpr std::string_view kWriteCorpusTemplate = "--write-corpus-template=";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kWriteCorpusTemplate)) {
            const std::string path(arg.substr(kWriteCorpusTemplate.size()));
            std::ofstream out(path, std::ios::binary);
            out << Corpus();
            out.close();
            if (!out) {
                std::cerr << "cannot write " << path << "\n";
                return 1;
            }
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
