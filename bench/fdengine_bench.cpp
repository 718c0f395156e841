// Throughput of the plane kernels: the orthorhombic elastic plane stepped by 1
// to 32 threads, the general anisotropic plane elastic and with three
// relaxation mechanisms, the orthorhombic visco-elastic plane, and 32
// independent single-thread planes in 32 processes at once; and the memory
// bandwidth of the machine at the same time (stream triad); and the cost of a
// cell of the absorbing strips against an interior cell (BM_LayerCells).
//
// Counters: cells/s is cell updates per second (one cell through the stress and
// the velocity half steps); GB/s is cells/s times the bytes the two kernels move
// per cell update (derived below for each stencil), to compare with the memory
// bandwidth of the machine.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"
#include "fdengine/PlaneDriver.h"
#include "BenchPlane.h"

namespace {

// SIM25D_BENCH_ISA=x86-64 or AVX2 runs the kernels of that
// instruction set instead of the widest one the processor runs.
const bool g_isaChosen = [] {
    const char* wanted = std::getenv("SIM25D_BENCH_ISA");
    if (!wanted) return false;
    for (KernelIsa isa : {KernelIsa::kGeneric, KernelIsa::kAvx2})
        if (std::string(wanted) == KernelIsaName(isa)) return SelectKernelIsa(isa);
    std::fprintf(stderr, "SIM25D_BENCH_ISA: unknown or unsupported instruction set %s\n", wanted);
    std::exit(2);
}();

// Memory traffic of one cell update, in bytes, when the plane is far larger than
// the caches (neighbouring cells come from cache, each cell's lines once):
//   stress update:   wavefield read 72 + material record 88 (nine moduli spread
//                    over the 22-float record) + wavefield written back 72
//   velocity update: wavefield read 72 + material 72 (slots 0 and 3 touch 9 of
//                    every 11 cache lines) + wavefield written back 72
constexpr double kBytesPerCell = 232.0 + 216.0;

// Steps of the source wavelet.
constexpr int kSourceSteps = 48;

// An orthorhombic elastic half-space (vertical transverse isotropy with
// distinct horizontal moduli), the explosion of a 100 Hz Ricker wavelet.

PlaneSetup OrthoPlane(int gridX, int gridZ, int threads) {
    PlaneSetup s;
    s.nx = gridX;
    s.nz = gridZ;
    s.dt = 0.0005f;
    s.dx = 5.0f;
    s.k2 = 0.002f;
    s.threads = threads;
    s.usePml = true;
    s.pmlWidth = 32;
    s.f0 = 20.0;
    s.sourceType = 0;
    s.material = [](int, int) {
        return OrthorhombicMaterial(2300.0f, 15.5e9f, 14.8e9f, 14.4e9f, 5.1e9f, 4.6e9f, 4.4e9f, 4.0e9f,
                                    3.6e9f, 4.2e9f);
    };
    s.sources = {{gridX / 2, gridZ / 3}};
    // A short source, so that the timed steps are those without injection, as
    // nearly all steps of a run are.
    s.signal = RickerSamples(100.0, 0.0005, 0.012, kSourceSteps);
    s.afterSources = StepWholePlane;
    return s;
}

void SetCounters(benchmark::State& state, double cellsPerIteration, double bytesPerCell = kBytesPerCell) {
    state.counters["cells/s"] =
        benchmark::Counter(cellsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["GB/s"] = benchmark::Counter(cellsPerIteration * bytesPerCell * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/cell"] = bytesPerCell;
}

// One 2000 x 1000 plane, one time step per iteration, state.range(0) threads.
void BM_OrthoPlaneSteps(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    CPlaneDriver driver(OrthoPlane(2000, 1000, threads));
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
    SetCounters(state, 2000.0 * 1000.0);
}
BENCHMARK(BM_OrthoPlaneSteps)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// Memory traffic of the general stencil: the whole 88-byte material record
// (all 21 moduli) instead of the nine moduli's cache lines; the wavefield
// traffic is that of the orthorhombic stencil (neighbour rows come from cache).
constexpr double kBytesPerCellGeneral = 88.0 + 144.0 + 216.0;
// Visco-elastic cells add per mechanism one 12-byte record read and one 48-byte
// set of memory variables read and written back.
constexpr double kBytesPerMechanism = 12.0 + 96.0;

// A transversely isotropic half-space, tilted (every cell couples, so the whole
// plane takes the full 21-modulus stencil) or vertical (orthorhombic stencil),
// with L relaxation mechanisms and quality factors when L > 0, filled through
// the engine's own cell set-up.
PlaneSetup TiPlane(int gridX, int gridZ, int threads, int L, bool tilted) {
    PlaneSetup s = OrthoPlane(gridX, gridZ, threads);
    s.material = nullptr;
    s.configure = [L](CCalc25D& calc) {
        calc.m_nL = L;
        calc.m_bAttenuation = false;
    };
    s.fill = FillThroughSetup([L, tilted](int, int) {
        CellInputs in;
        in.ro = 2300.0f;
        in.vp = 2600.0f;
        in.vs = 1300.0f;
        in.eps = 0.2f;
        in.del = 0.08f;
        in.gam = 0.1f;
        in.alpha1 = tilted ? 35.0f : 0.0f;
        in.phi1 = tilted ? 20.0f : 0.0f;
        in.qp = L > 0 ? 60.0f : 0.0f;
        in.qs = L > 0 ? 40.0f : 0.0f;
        return in;
    });
    return s;
}

// Steps a 2000 x 1000 plane once per iteration.
void StepPlane(benchmark::State& state, const PlaneSetup& setup, double bytesPerCell) {
    CPlaneDriver driver(setup);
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
    SetCounters(state, 2000.0 * 1000.0, bytesPerCell);
}

// General anisotropic stencil, elastic (range(1) = 0) or with range(1)
// relaxation mechanisms, range(0) threads.
void BM_GeneralPlaneSteps(benchmark::State& state) {
    const int L = static_cast<int>(state.range(1));
    StepPlane(state, TiPlane(2000, 1000, static_cast<int>(state.range(0)), L, true),
              kBytesPerCellGeneral + L * kBytesPerMechanism);
}
BENCHMARK(BM_GeneralPlaneSteps)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({1, 3})
    ->Args({8, 3})
    ->Args({16, 3})
    ->Args({32, 3})
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// Orthorhombic visco-elastic stencil with three mechanisms, range(0) threads.
void BM_ViscoOrthoPlaneSteps(benchmark::State& state) {
    StepPlane(state, TiPlane(2000, 1000, static_cast<int>(state.range(0)), 3, false),
              kBytesPerCell + 3 * kBytesPerMechanism);
}
BENCHMARK(BM_ViscoOrthoPlaneSteps)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// Cost of a cell of the absorbing strips against an interior cell, for every
// stress stencil and layer scheme. Each case steps 4096 x 64 (rows) or 64 x
// 4096 (columns) cells that all lie in the strips, or as many cells that all
// lie in the interior; the ratio of the two cell rates is the relative cost of
// a strip cell:
//   strips:   a 4096 x 64 (64 x 4096) grid with strips of 32 cells, the whole
//             grid stepped: every cell is in the top or bottom (left or
//             right) strip, 1.6 % of them in a corner;
//   interior: the same cells as the interior of a 4160 x 128 (128 x 4160)
//             grid; its window is reset before every step, so the stress
//             phase updates 4094 x 62 cells and the velocity phase 4096 x 64.
// The planes have no source; their wavefield is set to the same pseudo-random
// state before the first step and again every 16 steps (outside the timing),
// so no case drifts into subnormal numbers as its waves are absorbed.
struct LayerStencil {
    const char* name;
    bool general; // 21-modulus stencil, else orthorhombic
    int L;        // relaxation mechanisms
    bool split;   // split layer scheme, else recursive convolution
};
const LayerStencil kLayerStencils[] = {
    {"OrthoElastic/Convolutional", false, 0, false},  {"OrthoVisco/Convolutional", false, 3, false},
    {"GeneralElastic/Convolutional", true, 0, false}, {"GeneralElastic/Split", true, 0, true},
    {"GeneralVisco/Convolutional", true, 3, false},   {"GeneralVisco/Split", true, 3, true},
};

constexpr int kStripWidth = 32;
constexpr int kLayerLong = 4096, kLayerShort = 64;

void BM_LayerCells(benchmark::State& state, LayerStencil stencil, bool strips, bool rows, int threads) {
    const int w = kStripWidth;
    const int along = kLayerLong + (strips ? 0 : 2 * w), across = kLayerShort + (strips ? 0 : 2 * w);
    const int gx = rows ? along : across, gz = rows ? across : along;
    PlaneSetup setup = stencil.general || stencil.L > 0 ? TiPlane(gx, gz, threads, stencil.L, stencil.general)
                                                        : OrthoPlane(gx, gz, threads);
    setup.pmlWidth = w;
    setup.sources = {{gx / 2, gz / 2}};
    // No source: the field comes from the seed below, and every step is one
    // without injection.
    setup.signal.clear();
    const bool split = stencil.split;
    // Interior: the windows the step grows from these (the stress window one
    // cell, the velocity window two cells wider on each side) stay inside the strips.
    auto window = [strips, w, gx, gz] {
        const int inset = strips ? 1 : w + 2;
        ix1 = inset;
        iz1 = inset;
        ix2 = gx - 1 - inset;
        iz2 = gz - 1 - inset;
    };
    setup.afterSources = [split, window](CCalc25D&) {
        g_bUsePML_N = split;
        window();
    };
    CPlaneDriver driver(setup);
    if (!driver.Prepare()) {
        state.SkipWithError("plane set-up failed");
        return;
    }
    if (g_bUsePML_N != split) {
        state.SkipWithError("layer scheme not selected");
        return;
    }
    driver.Run(3); // every array touched once before the timing
    // A reproducible field of order one in every component of every cell.
    std::complex<float>* field = driver.Calc().m_pField;
    const size_t values = 9 * static_cast<size_t>(gx) * gz;
    std::vector<std::complex<float>> seed(values);
    uint32_t x = 12345u;
    for (auto& v : seed) {
        x = x * 1664525u + 1013904223u;
        const float re = static_cast<float>(x >> 8) * (1.0f / 16777216.0f) - 0.5f;
        x = x * 1664525u + 1013904223u;
        const float im = static_cast<float>(x >> 8) * (1.0f / 16777216.0f) - 0.5f;
        v = {re, im};
    }
    int step = 0;
    for (auto _ : state) {
        if (step++ % 16 == 0) {
            state.PauseTiming();
            std::copy(seed.begin(), seed.end(), field);
            state.ResumeTiming();
        }
        window();
        if (!driver.Run(1)) {
            state.SkipWithError("plane became unstable");
            break;
        }
    }
    driver.Finish();
    // Cells of a step: the mean of the stress and the velocity windows.
    const double inner = static_cast<double>(kLayerLong - 2) * (kLayerShort - 2);
    const double cells = strips ? inner : 0.5 * (inner + static_cast<double>(kLayerLong) * kLayerShort);
    const double bytes =
        (stencil.general ? kBytesPerCellGeneral : kBytesPerCell) + stencil.L * kBytesPerMechanism;
    SetCounters(state, cells, bytes);
}

const bool g_layerCellsRegistered = [] {
    for (const LayerStencil& stencil : kLayerStencils)
        for (const bool rows : {true, false})
            for (const bool strips : {true, false})
                for (const int threads : {1, 8, 32}) {
                    const std::string name = std::string("BM_LayerCells/") + stencil.name + "/" +
                                             (rows ? "Rows/" : "Columns/") +
                                             (strips ? "Strips/" : "Interior/") + std::to_string(threads);
                    // No minimum time of its own: --benchmark_min_time sets it.
                    benchmark::RegisterBenchmark(name.c_str(), BM_LayerCells, stencil, strips, rows, threads)
                        ->UseRealTime()
                        ->Unit(benchmark::kMillisecond);
                }
    return true;
}();

// 32 processes, each stepping its own 300 x 300 plane on one thread (the kernel
// globals allow one plane per process, as in a run with one plane per MPI
// process). Timed from the moment all planes are set up until the last one has
// done its steps.
void BM_IndependentPlanes(benchmark::State& state) {
    const int planes = static_cast<int>(state.range(0));
    const int steps = 200;
    for (auto _ : state) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        std::fflush(stdout);
        std::vector<pid_t> children;
        for (int p = 0; p < planes; ++p) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(ready[0]);
                close(go[1]);
                CPlaneDriver driver(OrthoPlane(300, 300, 1));
                const bool ok = driver.Prepare();
                char c = ok ? 1 : 0;
                if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1 || !ok) _exit(1);
                const bool stable = driver.Run(steps);
                driver.Finish();
                _exit(stable ? 0 : 1);
            }
            if (pid < 0) break;
            children.push_back(pid);
        }
        close(ready[1]);
        close(go[0]);
        bool ok = static_cast<int>(children.size()) == planes;
        for (size_t p = 0; p < children.size(); ++p) {
            char c = 0;
            ok = read(ready[0], &c, 1) == 1 && c == 1 && ok;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::vector<char> release(children.size(), 1);
        ok = write(go[1], release.data(), release.size()) == static_cast<ssize_t>(release.size()) && ok;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        const auto stop = std::chrono::steady_clock::now();
        close(ready[0]);
        close(go[1]);
        if (!ok) {
            state.SkipWithError("a plane process failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    SetCounters(state, static_cast<double>(planes) * 300.0 * 300.0 * steps);
}
BENCHMARK(BM_IndependentPlanes)
    ->Arg(1)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Stream triad c = a + 1.5 b over three arrays of 64 Mi floats on range(0)
// threads: the memory bandwidth the planes share, measured in the same run.
// GB/s counts the 12 bytes a triad element reads and writes.
void BM_StreamTriad(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const size_t n = size_t(64) << 20;
    std::vector<float> a(n, 1.0f), b(n, 2.0f), c(n, 0.0f);
    auto pass = [&](int t) {
        const size_t lo = n * t / threads, hi = n * (t + 1) / threads;
        for (size_t i = lo; i < hi; ++i)
            c[i] = a[i] + 1.5f * b[i];
    };
    for (auto _ : state) {
        std::vector<std::thread> team;
        for (int t = 1; t < threads; ++t)
            team.emplace_back(pass, t);
        pass(0);
        for (std::thread& t : team)
            t.join();
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["GB/s"] =
        benchmark::Counter(12.0 * n * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamTriad)->Arg(1)->Arg(32)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
