// Speed of the isotropic eikonal solver on a 2000 x 1000 grid, next to
// scikit-fmm's fast marching (first and second order) on the same grid.
//
// The fast-marching times come from tests/traveltime/skfmm_times.py under the
// system's Python, which times only its travel_time call; they are reported
// as manual times of the same benchmark shape. Counter nodes/s: grid nodes
// per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "traveltime/Traveltime.h"

namespace {

constexpr int kNx = 2000, kNz = 1000;
constexpr double kSpacing = 5.0;                      // m
constexpr double kSourceX = 2500.0, kSourceZ = 100.0; // m

// Velocity rising with depth, with lateral and vertical undulations (m/s).
std::vector<float> Medium() {
    std::vector<float> v(static_cast<size_t>(kNx) * kNz);
    for (int j = 0; j < kNz; ++j)
        for (int i = 0; i < kNx; ++i) {
            const double x = i * kSpacing, z = j * kSpacing;
            v[static_cast<size_t>(j) * kNx + i] =
                static_cast<float>(2500.0 + 500.0 * std::sin(x / 300.0) * std::cos(z / 250.0) + 0.3 * z);
        }
    return v;
}

void BM_Eikonal(benchmark::State& state) {
    const auto v = Medium();
    const CRectR frame(0, 0, (kNx - 1) * kSpacing, (kNz - 1) * kSpacing);
    const CSizeN size(kNx, kNz);
    for (auto _ : state) {
        std::unique_ptr<float[]> t(Eikonal(v.data(), frame, size, CPointR(kSourceX, kSourceZ)));
        benchmark::DoNotOptimize(t.get());
    }
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(kNx) * kNz, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Eikonal)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ScikitFmm(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const std::string stem = "/tmp/traveltime_bench_" + std::to_string(getpid());
    const std::string in = stem + "_velocity.bin", out = stem + "_times.bin";
    {
        const auto v = Medium();
        FILE* f = std::fopen(in.c_str(), "wb");
        if (!f || std::fwrite(v.data(), sizeof(float), v.size(), f) != v.size()) {
            state.SkipWithError("cannot write the velocity grid");
            return;
        }
        std::fclose(f);
    }
    char args[256];
    std::snprintf(args, sizeof(args), " %d %d %g %g %g '%s' %d", kNx, kNz, kSpacing, kSourceX, kSourceZ,
                  out.c_str(), order);
    const std::string cmd = std::string(SIM25D_SYSTEM_PYTHON) + " '" + SIM25D_SOURCE_DIR +
                            "/tests/traveltime/skfmm_times.py' '" + in + "'" + args;
    for (auto _ : state) {
        FILE* pipe = popen(cmd.c_str(), "r");
        double seconds = -1.0;
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1 || pclose(pipe) != 0 || seconds < 0.0) {
            state.SkipWithError("scikit-fmm did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(kNx) * kNz, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScikitFmm)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("order")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
