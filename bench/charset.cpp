// What finding a body's charset costs when the response names none, for 100 MiB bodies of real-looking
// HTML: the UTF-8 check (32 bytes a step, and a byte at a time as the processor without AVX2 runs it),
// the whole rule (sniffCharset: prescan, UTF-8 check, detection) and, as the peer every fetch pays anyway,
// decoding the same body as UTF-8 into UTF-16 (for the GBK body, as GB18030). Bodies: English HTML (all
// ASCII), Chinese HTML in UTF-8, and the same in GBK, where the check stops at the first Chinese character
// and uchardet reads its sample.
//
//   build/bench/charset --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdexcept>
#include <string>

#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"
#include "platform/net/utf8_check.h"

namespace {

constexpr std::size_t kBodySize = 100 * 1024 * 1024;

std::string htmlBody(bool chinese)
{
    std::string body = "<!DOCTYPE html><html><head><title>news</title></head><body><ul>\n";
    for (std::size_t n = 0; body.size() < kBodySize; ++n) {
        const std::string id = std::to_string(n);
        const std::string text = chinese ? "第" + id + "条新闻：北京今日天气晴朗，市民出行注意防晒"
                                         : "Item " + id + ": weather in the city is clear, mind the sun";
        body += "<li><a href=\"http://news.example.com/item/" + id + ".html\">" + text + "</a></li>\n";
    }
    body.resize(kBodySize);
    // Ends on a whole character: cut back to the last line end.
    body.resize(body.rfind('\n') + 1);
    return body;
}

std::string toGbk(const std::string& utf8)
{
    iconv_t cd = ::iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert UTF-8 to GBK");
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd, &in, &inLeft, &o, &outLeft);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

const std::string& body(int kind)
{
    static const std::string ascii = htmlBody(false);
    static const std::string utf8 = htmlBody(true);
    static const std::string gbk = toGbk(utf8);
    return kind == 0 ? ascii : kind == 1 ? utf8 : gbk;
}

const char* kKinds[] = {"ascii", "utf8", "gbk"};

const std::uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

void setUp(benchmark::State& state, const std::string& text)
{
    state.SetLabel(kKinds[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8Check(benchmark::State& state)
{
    const std::string& text = body(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvane::net::checkUtf8(bytesOf(text), text.size()));
    setUp(state, text);
}

void Utf8CheckByteAtATime(benchmark::State& state)
{
    const std::string& text = body(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvane::net::checkUtf8Scalar(bytesOf(text), text.size()));
    setUp(state, text);
}

void SniffUndeclared(benchmark::State& state)
{
    const std::string& text = body(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvane::net::sniffCharset(bytesOf(text), text.size(), "", "text/html"));
    setUp(state, text);
}

// The peer: the decoding that follows the choice on every fetch.
void Decode(benchmark::State& state)
{
    const std::string& text = body(static_cast<int>(state.range(0)));
    std::u16string decoded;
    tolvane::net::U16StringSink sink(decoded);
    const char* encoding = state.range(0) == 2 ? "GB18030" : "UTF-8";
    for (auto _ : state)
        tolvane::net::decodeInto(bytesOf(text), text.size(), encoding, sink);
    setUp(state, text);
}

BENCHMARK(Utf8Check)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Utf8CheckByteAtATime)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SniffUndeclared)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
