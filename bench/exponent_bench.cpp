// How long the %e rendering takes per value, on the kinds of doubles that
// numeric keys hold.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "report_output/render_exponent.hpp"

namespace {

std::vector<std::uint64_t> random_finite(std::size_t n) {
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> v;
    while (v.size() < n) {
        const std::uint64_t bits = random();
        if (((bits >> 52) & 0x7ff) != 0x7ff) v.push_back(bits);
    }
    return v;
}

std::vector<std::uint64_t> amounts(std::size_t n) {
    std::mt19937_64 random(2);
    std::vector<std::uint64_t> v;
    for (std::size_t i = 0; i < n; ++i) {
        v.push_back(std::bit_cast<std::uint64_t>(static_cast<double>(random() % 100000000) / 100.0));
    }
    return v;
}

std::vector<std::uint64_t> julian_dates(std::size_t n) {
    std::vector<std::uint64_t> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(std::bit_cast<std::uint64_t>(2450000.0 + static_cast<double>(i % 20000)));
    return v;
}

template <std::vector<std::uint64_t> (*Make)(std::size_t), std::size_t (*Render)(keyrake::Binary64, char*)>
void render(benchmark::State& state) {
    const std::vector<std::uint64_t> values = Make(4096);
    char out[keyrake::EXPONENT_TEXT_MAX];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Render(keyrake::Binary64{values[i++ & 4095]}, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(render<random_finite, keyrake::render_exponent>)->Name("render_exponent/random_bits");
BENCHMARK(render<amounts, keyrake::render_exponent>)->Name("render_exponent/amounts");
BENCHMARK(render<julian_dates, keyrake::render_exponent>)->Name("render_exponent/julian_dates");
BENCHMARK(render<random_finite, keyrake::render_exponent_exact>)->Name("render_exponent_exact/random_bits");
BENCHMARK(render<amounts, keyrake::render_exponent_exact>)->Name("render_exponent_exact/amounts");

}  // namespace

BENCHMARK_MAIN();
