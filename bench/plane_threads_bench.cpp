// Cell rate of one isotropic elastic plane with perfectly matched layers by
// plane size and thread count: where a plane stops gaining from more threads,
// which sets the rule by which a run chooses the threads of each plane
// (PlaneThreadCount).
//
//   plane_threads_bench --benchmark_filter='BM_PlaneThreads/317/217/'
//
// Arguments: the plane's columns, rows (border cells included) and threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fdengine/FdGlobals.h"
#include "fdengine/PlaneDriver.h"
#include "BenchPlane.h"

namespace {

// Steps of the source wavelet before the timed steps.
constexpr int kSourceSteps = 48;

PlaneSetup IsotropicPlane(int gridX, int gridZ, int threads) {
    PlaneSetup s;
    s.nx = gridX;
    s.nz = gridZ;
    s.dt = 0.001f;
    s.dx = 10.0f;
    s.k2 = 0.01f;
    s.threads = threads;
    s.usePml = true;
    s.pmlWidth = 58;
    s.f0 = 10.0;
    s.material = [](int, int) { return IsotropicMaterial(3000.0f, 1700.0f, 2200.0f); };
    s.sources = {{gridX / 2, gridZ / 2}};
    s.signal = RickerSamples(20.0, 0.001, 0.024, kSourceSteps);
    s.afterSources = StepWholePlane;
    return s;
}

void BM_PlaneThreads(benchmark::State& state) {
    const int gridX = static_cast<int>(state.range(0)), gridZ = static_cast<int>(state.range(1));
    CPlaneDriver driver(IsotropicPlane(gridX, gridZ, static_cast<int>(state.range(2))));
    if (!driver.Prepare()) {
        state.SkipWithError("plane set-up failed");
        return;
    }
    driver.Run(kSourceSteps + 5);
    for (auto _ : state) {
        if (!driver.Run(1)) {
            state.SkipWithError("plane became unstable");
            break;
        }
    }
    driver.Finish();
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(gridX) * gridZ, benchmark::Counter::kIsIterationInvariantRate);
}

void PlaneSizes(benchmark::internal::Benchmark* b) {
    const int sizes[][2] = {{177, 177}, {317, 217}, {633, 433}, {1265, 865}};
    for (const auto& s : sizes)
        for (int threads : {1, 2, 4, 8, 16, 32})
            b->Args({s[0], s[1], threads});
}
BENCHMARK(BM_PlaneThreads)->Apply(PlaneSizes)->UseRealTime()->MinTime(0.5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
