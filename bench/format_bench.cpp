// Number fields: one 7:2 field and one table row's worth of fields, each
// written by TextOut and by plain std::to_chars into a buffer with the same
// padding, so the two can be read side by side; full-precision numbers by
// the libraries and by the program's own writers of the same bytes.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/json_number.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"

namespace {

using namespace ascent;

// What a row of the flight table holds, in the ranges a flight visits.
struct Row {
    double t, a, vi, h0, r0, alpha, beta, theta, Pq, M;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = [] {
        std::mt19937_64 gen(7);
        auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
        std::vector<Row> r(1024);
        for (std::size_t i = 0; i < r.size(); ++i) {
            double t = 0.05 * static_cast<double>(i);
            double h = u(0, 2.0e5);
            r[i] = {t, u(0, 40), u(0, 8000), h, 6.378e6 + h, u(-10, 10), u(-90, 90), u(-5, 90), u(0, 35000), u(1.5e5, 3.0e6)};
        }
        return r;
    }();
    return all;
}

// The field as to_chars makes it, padded into `p`; returns the end.
char* to_chars_field(char* p, double x, int w, int d) {
    char tmp[420];
    char* end = std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, d).ptr;
    std::size_t n = static_cast<std::size_t>(end - tmp);
    std::size_t pad = static_cast<std::size_t>(w) > n ? static_cast<std::size_t>(w) - n : 0;
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, tmp, n);
    return p + pad + n;
}

char* to_chars_integer(char* p, double x, int w) {
    char tmp[24];
    char* end = std::to_chars(tmp, tmp + sizeof tmp, std::llrint(x)).ptr;
    std::size_t n = static_cast<std::size_t>(end - tmp);
    std::size_t pad = static_cast<std::size_t>(w) > n ? static_cast<std::size_t>(w) - n : 0;
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, tmp, n);
    return p + pad + n;
}

void BM_FieldToChars(benchmark::State& state) {
    const auto& r = rows();
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(to_chars_field(buf, r[i++ & 1023].alpha, 7, 2));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldToChars);

void BM_FieldTextOut(benchmark::State& state) {
    const auto& r = rows();
    TextOut out(std::make_unique<DiscardSink>());
    std::size_t i = 0;
    for (auto _ : state) {
        out.real(r[i++ & 1023].alpha, 7, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldTextOut);

// The ten fields and the line end of one table row.
void BM_RowToChars(benchmark::State& state) {
    const auto& r = rows();
    char buf[160];
    std::size_t i = 0;
    for (auto _ : state) {
        const Row& x = r[i++ & 1023];
        char* p = to_chars_field(buf, x.t, 7, 2);
        p = to_chars_field(p, x.a, 6, 1);
        p = to_chars_integer(p, x.vi, 6);
        p = to_chars_integer(p, x.h0, 8);
        p = to_chars_integer(p, x.r0, 10);
        p = to_chars_field(p, x.alpha, 7, 2);
        p = to_chars_field(p, x.beta, 7, 2);
        p = to_chars_field(p, x.theta, 7, 2);
        p = to_chars_field(p, x.Pq, 9, 1);
        p = to_chars_field(p, x.M, 10, 1);
        std::memcpy(p, "\r\n", 2);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowToChars);

void BM_RowTextOut(benchmark::State& state) {
    const auto& r = rows();
    TextOut out(std::make_unique<DiscardSink>());
    std::size_t i = 0;
    for (auto _ : state) {
        const Row& x = r[i++ & 1023];
        out.real(x.t, 7, 2)
            .real(x.a, 6, 1)
            .rounded(x.vi, 6)
            .rounded(x.h0, 8)
            .rounded(x.r0, 10)
            .real(x.alpha, 7, 2)
            .real(x.beta, 7, 2)
            .real(x.theta, 7, 2)
            .real(x.Pq, 9, 1)
            .real(x.M, 10, 1)
            .end_line();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowTextOut);

// Full-precision numbers as the CSV exports write them: the library's
// to_chars, and TextOut::shortest (the same bytes).
void BM_ShortestToChars(benchmark::State& state) {
    const auto& r = rows();
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        const Row& x = r[i++ & 1023];
        benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, x.h0 * 1.0000001).ptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortestToChars);

void BM_ShortestTextOut(benchmark::State& state) {
    const auto& r = rows();
    TextOut out(std::make_unique<DiscardSink>());
    std::size_t i = 0;
    for (auto _ : state) {
        out.shortest(r[i++ & 1023].h0 * 1.0000001);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortestTextOut);

// The same numbers as the JSON trajectory writes them: the JSON library's
// own conversion, and json_number (the same bytes).
void BM_JsonNumberLibrary(benchmark::State& state) {
    const auto& r = rows();
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::detail::to_chars(buf, buf + sizeof buf, r[i++ & 1023].h0 * 1.0000001));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonNumberLibrary);

void BM_JsonNumber(benchmark::State& state) {
    const auto& r = rows();
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(json_number(buf, r[i++ & 1023].h0 * 1.0000001));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonNumber);

}  // namespace
