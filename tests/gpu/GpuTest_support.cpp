// Helpers of the GPU module's tests.
#include "GpuTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "fdengine/FdGlobals.h"
#include "fdengine/KernelGlobals.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"

using namespace gpu25d;

EmulatedDeviceScope::EmulatedDeviceScope() : m_nGpu(g_nGPU), m_nThreads(g_nNumThreads) {
    SetDeviceBackend(&device);
}

// The order matters: a plane left over must be freed while the emulated device is still the
// backend, and the backend must be reset before the device member is destroyed, which happens
// after this body.
EmulatedDeviceScope::~EmulatedDeviceScope() {
    CUDA_25D_FreeData();
    SetDeviceBackend(nullptr);
    g_nGPU = m_nGpu;
    g_nNumThreads = m_nThreads;
    threads_exit.store(0);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Peaks at 1 for t = t0 and is nearly quiet at the start: with fp = 25 and t0 = 0.04, t = 0 gives
// a = pi and a value of about -0.001.
double Ricker(double t, double fp, double t0) {
    const double a = kPi * fp * (t - t0);
    return (1.0 - 2.0 * a * a) * std::exp(-a * a);
}

// Layer memories of the calculator's layer and of the device record, in record
// order. The device holds them in the edge order of the layer's arrays.
struct LayerMemory {
    // Pointers to members let one table reach both sides: pml.*cpu for the calculator's arrays and
    // dPmlH.*device for the device addresses.
    std::complex<float>* CPml25D::*cpu;
    TDeviceComplex* T25DPML::*device;
    CPml25D::Strip strip;
};
// The position in this table is the index in CpuState::layer, both for reading either side and for
// writing, so a new or moved entry shifts every strip after it.
const LayerMemory kLayerMemories[] = {
    {&CPml25D::pmlU1L, &T25DPML::pmlU1L, CPml25D::kLeft},
    {&CPml25D::pmlU1R, &T25DPML::pmlU1R, CPml25D::kRight},
    {&CPml25D::pmlU2L, &T25DPML::pmlU2L, CPml25D::kLeft},
    {&CPml25D::pmlU2R, &T25DPML::pmlU2R, CPml25D::kRight},
    {&CPml25D::pmlU3L, &T25DPML::pmlU3L, CPml25D::kLeft},
    {&CPml25D::pmlU3R, &T25DPML::pmlU3R, CPml25D::kRight},
    {&CPml25D::pmlT11L, &T25DPML::pmlT11L, CPml25D::kLeft},
    {&CPml25D::pmlT11R, &T25DPML::pmlT11R, CPml25D::kRight},
    {&CPml25D::pmlT12L, &T25DPML::pmlT12L, CPml25D::kLeft},
    {&CPml25D::pmlT12R, &T25DPML::pmlT12R, CPml25D::kRight},
    {&CPml25D::pmlT13L, &T25DPML::pmlT13L, CPml25D::kLeft},
    {&CPml25D::pmlT13R, &T25DPML::pmlT13R, CPml25D::kRight},
    {&CPml25D::pmlU1T, &T25DPML::pmlU1T, CPml25D::kTop},
    {&CPml25D::pmlU1B, &T25DPML::pmlU1B, CPml25D::kBottom},
    {&CPml25D::pmlU2T, &T25DPML::pmlU2T, CPml25D::kTop},
    {&CPml25D::pmlU2B, &T25DPML::pmlU2B, CPml25D::kBottom},
    {&CPml25D::pmlU3T, &T25DPML::pmlU3T, CPml25D::kTop},
    {&CPml25D::pmlU3B, &T25DPML::pmlU3B, CPml25D::kBottom},
    {&CPml25D::pmlT33T, &T25DPML::pmlT33T, CPml25D::kTop},
    {&CPml25D::pmlT33B, &T25DPML::pmlT33B, CPml25D::kBottom},
    {&CPml25D::pmlT23T, &T25DPML::pmlT23T, CPml25D::kTop},
    {&CPml25D::pmlT23B, &T25DPML::pmlT23B, CPml25D::kBottom},
    {&CPml25D::pmlT13T, &T25DPML::pmlT13T, CPml25D::kTop},
    {&CPml25D::pmlT13B, &T25DPML::pmlT13B, CPml25D::kBottom},
};

size_t LayerLength(const LayerMemory& m) {
    return pml.Length(m.strip);
}

// Averaged-term memories of the calculator's layer and of the device record,
// in the device record's order.
struct AveragedMemory {
    std::complex<float>* cpu;
    TDeviceComplex* T25DPML::*device;
    CPml25D::Strip strip;
};

// Those the CPU engine steps: a general plane whose layer has the anisotropic
// layout and the convolutional scheme.
std::vector<AveragedMemory> CpuAveragedMemories(const CCalc25D& calc) {
    // The list is empty unless the layer is on, its scheme is the convolutional one, the plane is
    // general and the memories exist, so callers can loop over it without testing anything
    // themselves.
    if (!g_bUsePML || pml.width <= 0 || g_bUsePML_N || calc.m_bOrtho || !pml.pmlX8[0]) return {};
    // The two arrays number their strips differently: in pmlX8 the N5 pair is 2 and 3 and the Q1
    // pair 0 and 1, while in pmlZ8 the N5 pair comes first. Strips are paired by position, so this
    // order must match DeviceAveragedMemories.
    return {{pml.pmlX8[2], &T25DPML::pmlN5L, CPml25D::kLeft}, {pml.pmlX8[3], &T25DPML::pmlN5R, CPml25D::kRight},
            {pml.pmlX8[0], &T25DPML::pmlQ1L, CPml25D::kLeft}, {pml.pmlX8[1], &T25DPML::pmlQ1R, CPml25D::kRight},
            {pml.pmlZ8[0], &T25DPML::pmlN5T, CPml25D::kTop},  {pml.pmlZ8[1], &T25DPML::pmlN5B, CPml25D::kBottom},
            {pml.pmlZ8[2], &T25DPML::pmlQ3T, CPml25D::kTop},  {pml.pmlZ8[3], &T25DPML::pmlQ3B, CPml25D::kBottom}};
}

// The device record's averaged-term memories in the same order.
std::vector<AveragedMemory> DeviceAveragedMemories() {
    return {{nullptr, &T25DPML::pmlN5L, CPml25D::kLeft}, {nullptr, &T25DPML::pmlN5R, CPml25D::kRight},
            {nullptr, &T25DPML::pmlQ1L, CPml25D::kLeft}, {nullptr, &T25DPML::pmlQ1R, CPml25D::kRight},
            {nullptr, &T25DPML::pmlN5T, CPml25D::kTop},  {nullptr, &T25DPML::pmlN5B, CPml25D::kBottom},
            {nullptr, &T25DPML::pmlQ3T, CPml25D::kTop},  {nullptr, &T25DPML::pmlQ3B, CPml25D::kBottom}};
}

size_t AveragedLength(const AveragedMemory& m) {
    return pml.Length(m.strip);
}

// Device plane of each wavefield component in the CPU's cell order
// (v1 v2 v3 t11 t22 t33 t23 t13 t12).
TDeviceComplex* DevicePlane(int component) {
    const TDeviceField& f = dU.f;
    TDeviceComplex* const planes[9] = {f.u1, f.u2, f.u3, f.t11, f.t22, f.t33, f.t23, f.t13, f.t12};
    return planes[component];
}

// Relaxation memory arrays on the device in the order of TViscoG.
TDeviceComplex* DeviceVisco(int k) {
    // An index k must mean the same stress here as in ViscoField, since the two are called with
    // one k to pair a device array with a record field.
    const TViscoPlanes& v = dV.v;
    TDeviceComplex* const arrays[6] = {v.g11, v.g22, v.g33, v.g23, v.g13, v.g12};
    return arrays[k];
}

std::complex<float>* ViscoField(TViscoG& g, int k) {
    std::complex<float>* const fields[6] = {&g.r11, &g.r22, &g.r33, &g.r23, &g.r13, &g.r12};
    return fields[k];
}

// n counts complex values, not bytes. A failed copy fails the test but still returns n elements,
// so the callers' indexing stays valid.
std::vector<TDeviceComplex> Download(const TDeviceComplex* from, size_t n) {
    std::vector<TDeviceComplex> out(n);
    EXPECT_EQ(DeviceBackend().Memcpy(out.data(), from, n * sizeof(TDeviceComplex), ECopy::kDeviceToHost), 0);
    return out;
}

void Upload(TDeviceComplex* to, const std::vector<TDeviceComplex>& from) {
    EXPECT_EQ(
        DeviceBackend().Memcpy(to, from.data(), from.size() * sizeof(TDeviceComplex), ECopy::kHostToDevice),
        0);
}

std::complex<float> Value(const TDeviceComplex& v) {
    return {v.re, v.im};
}

TDeviceComplex Slot(std::complex<float> v) {
    TDeviceComplex s{};
    s.re = v.real();
    s.im = v.imag();
    return s;
}

} // namespace

// Sets the plain values at once and leaves the medium to the callbacks configure and fill, which
// capture copies because p may be gone when they run. The source and receiver cells are fixed, so
// the grid must reach beyond column 30 and row 28.
PlaneSetup MakePlane(const TestPlane& p) {
    PlaneSetup s;
    s.nx = p.nx;
    s.nz = p.nz;
    s.dt = 1e-3f;
    s.dx = 10.0f;
    s.k2 = p.k2;
    s.threads = 1;
    s.usePml = p.pml;
    s.pmlWidth = p.pmlWidth;
    s.f0 = 20.0;
    s.sourceType = p.sourceType;
    s.surfaceType = p.surface ? 1 : 2;
    const int top = p.surface ? 4 : 0;
    s.sources = {{19, 16}};
    s.receivers = {{12, 20}, {25, 9}, {19, 28}, {30, 16}, {19, top + 1}, {8, 12}};
    const int L = p.L;
    const bool attenuation = p.attenuation, split = p.split;
    // averagedMemories asks for the anisotropic layout without the split scheme; the fill callback
    // below then switches that scheme off.
    const bool anisoLayout = split || p.averagedMemories;
    s.configure = [L, attenuation, anisoLayout](CCalc25D& calc) {
        calc.m_vSlipAngles = {0.6};
        calc.m_nL = L;
        calc.m_bAttenuation = attenuation;
        calc.m_bAniso = anisoLayout;
    };
    const bool general = p.general;
    // Isotropic columns inside the left layer strip: cells of a general plane
    // that take the nine-modulus formulas.
    const int isotropicColumns = p.averagedMemories ? 4 : 0;
    const bool quality = L > 0 || attenuation;
    // Density depends on the row, vs on the column and vp on both, so a swapped or shifted index
    // changes the values: the source cell (19, 16) gets ro = 2160, vp = 2365 and vs = 1195.
    const auto fill = FillThroughSetup([=](int ix, int iz) {
        CellInputs in;
        if (iz < top) return in; // void above the free surface
        in.ro = 2000.0f + 10.0f * iz;
        in.vp = 2000.0f + 15.0f * ix + 5.0f * iz;
        in.vs = 1100.0f + 5.0f * ix;
        if (general && ix >= isotropicColumns) {
            in.eps = 0.15f;
            in.del = 0.05f;
            in.gam = 0.1f;
            in.alpha1 = 30.0f;
            in.phi1 = 20.0f;
        }
        if (quality) {
            in.qp = 40.0f;
            in.qs = 30.0f;
        }
        return in;
    });
    // The fill has to run first: it sets g_bUsePML_N, so an override made before it would be lost.
    s.fill = [fill, split](CCalc25D& calc) {
        const bool ok = fill(calc);
        if (!split) g_bUsePML_N = false; // the set-up picks the split scheme for the anisotropic layout
        return ok;
    };
    // The plane job negates the wavelet of these types; any sign serves a parity check.
    const double sign = p.sourceType == 4 || p.sourceType == 7 ? -1.0 : 1.0;
    // Eighty samples at the plane's step of 1 ms run from 0 to 79 ms, with the peak at i = 40.
    for (int i = 0; i < 80; ++i)
        s.signal.push_back(sign * Ricker(i * 1e-3, 25.0, 0.04));
    return s;
}

CpuState ReadCpuState(const CCalc25D& calc) {
    CpuState s;
    const size_t cells = static_cast<size_t>(calc.m_nx) * calc.m_nz;
    s.field.assign(calc.m_pField, calc.m_pField + 9 * cells);
    if (g_bUsePML && pml.width > 0)
        for (const LayerMemory& m : kLayerMemories) {
            s.layer.emplace_back(LayerLength(m));
            // The calculator's strips are brought into edge order, which is how the device stores
            // them; without this, equal memories would sit at different indices in the two states.
            pml.ToEdgeOrder(m.strip, pml.*m.cpu, s.layer.back().data());
        }
    for (const AveragedMemory& m : CpuAveragedMemories(calc)) {
        s.layer.emplace_back(AveragedLength(m));
        pml.ToEdgeOrder(m.strip, m.cpu, s.layer.back().data());
    }
    // A calculator set up without relaxation memories has a null pointer here and leaves visco
    // empty.
    if (calc.m_nL > 0 && calc.m_pViscoG) s.visco.assign(calc.m_pViscoG, calc.m_pViscoG + calc.m_nL * cells);
    return s;
}

// Converts the uploaded plane into the calculator's layout through host copies of whole arrays.
// The addresses and sizes come from dLoc, dU, dPmlH and dV, but the strip lengths from the
// calculator's pml, so both must describe the same plane.
CpuState ReadDeviceState(const CCalc25D& calc) {
    const int nx = calc.m_nx, nz = calc.m_nz, W = dLoc.W;
    const size_t plane = static_cast<size_t>(W) * dLoc.H;
    CpuState s;
    s.field.resize(9 * static_cast<size_t>(nx) * nz);
    // Each component is a plane of its own with rows W values apart; the loops leave out what lies
    // beyond nx and nz and interleave the nine components of a cell.
    for (int k = 0; k < 9; ++k) {
        const std::vector<TDeviceComplex> d = Download(DevicePlane(k), plane);
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix)
                s.field[9 * (static_cast<size_t>(iz) * nx + ix) + k] =
                    Value(d[static_cast<size_t>(iz) * W + ix]);
    }
    if (dPmlH.width > 0)
        for (const LayerMemory& m : kLayerMemories) {
            const std::vector<TDeviceComplex> d = Download(dPmlH.*m.device, LayerLength(m));
            std::vector<std::complex<float>> values;
            for (const TDeviceComplex& v : d)
                values.push_back(Value(v));
            s.layer.push_back(values);
        }
    // A set pmlN5T tells that the averaged terms have memories on the device; their eight strips
    // follow the 24 others, as in ReadCpuState.
    if (dPmlH.width > 0 && dPmlH.pmlN5T)
        for (const AveragedMemory& m : DeviceAveragedMemories()) {
            const std::vector<TDeviceComplex> d = Download(dPmlH.*m.device, AveragedLength(m));
            std::vector<std::complex<float>> values;
            for (const TDeviceComplex& v : d)
                values.push_back(Value(v));
            s.layer.push_back(values);
        }
    const int L = dV.v.mech;
    if (L > 0) {
        s.visco.resize(static_cast<size_t>(L) * nx * nz);
        for (int k = 0; k < 6; ++k) {
            // Mechanisms are innermost on both sides and only the row length differs. With L = 2,
            // nx = 40 and, say, W = 48, mechanism 1 of cell (3, 1) is device value (48 + 3) * 2 +
            // 1 = 103 and record (40 + 3) * 2 + 1 = 87.
            const std::vector<TDeviceComplex> d = Download(DeviceVisco(k), plane * L);
            for (int iz = 0; iz < nz; ++iz)
                for (int ix = 0; ix < nx; ++ix)
                    for (int l = 0; l < L; ++l)
                        *ViscoField(s.visco[(static_cast<size_t>(iz) * nx + ix) * L + l], k) =
                            Value(d[(static_cast<size_t>(iz) * W + ix) * L + l]);
        }
    }
    return s;
}

// The inverse of ReadDeviceState, for a plane that is already uploaded. Whole arrays are written,
// so the slots beyond nx and nz become zero.
void WriteDeviceState(const CCalc25D& calc, const CpuState& state) {
    const int nx = calc.m_nx, nz = calc.m_nz, W = dLoc.W;
    const size_t plane = static_cast<size_t>(W) * dLoc.H;
    for (int k = 0; k < 9; ++k) {
        std::vector<TDeviceComplex> d(plane, TDeviceComplex{});
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix)
                d[static_cast<size_t>(iz) * W + ix] =
                    Slot(state.field[9 * (static_cast<size_t>(iz) * nx + ix) + k]);
        Upload(DevicePlane(k), d);
    }
    if (dPmlH.width > 0) {
        constexpr size_t kFields = sizeof(kLayerMemories) / sizeof(kLayerMemories[0]);
        const std::vector<AveragedMemory> averaged =
            dPmlH.pmlN5T ? DeviceAveragedMemories() : std::vector<AveragedMemory>();
        // A mismatch returns from this function at once, with the wavefield written but no strip
        // and no relaxation memory. The device side expects 24 strips, or 32 with averaged terms,
        // so a state taken under another layer scheme stops here.
        ASSERT_EQ(state.layer.size(), kFields + averaged.size());
        for (size_t i = 0; i < state.layer.size(); ++i) {
            std::vector<TDeviceComplex> d;
            for (const std::complex<float>& v : state.layer[i])
                d.push_back(Slot(v));
            Upload(i < kFields ? dPmlH.*kLayerMemories[i].device : dPmlH.*averaged[i - kFields].device, d);
        }
    }
    const int L = dV.v.mech;
    if (L > 0) {
        for (int k = 0; k < 6; ++k) {
            std::vector<TDeviceComplex> d(plane * L, TDeviceComplex{});
            for (int iz = 0; iz < nz; ++iz)
                for (int ix = 0; ix < nx; ++ix)
                    for (int l = 0; l < L; ++l) {
                        // Copied because ViscoField returns a pointer through which the record can
                        // be changed, while state is const.
                        TViscoG g = state.visco[(static_cast<size_t>(iz) * nx + ix) * L + l];
                        d[(static_cast<size_t>(iz) * W + ix) * L + l] = Slot(*ViscoField(g, k));
                    }
            Upload(DeviceVisco(k), d);
        }
    }
}

// Braced initialisers are evaluated left to right, so each real part is drawn before its imaginary
// part. Void cells draw no numbers, so the values of later cells depend on the medium as well as
// on the seed.
void RandomiseCpuState(CCalc25D& calc, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int nx = calc.m_nx, nz = calc.m_nz;
    for (int iz = 1; iz < nz - 1; ++iz)
        for (int ix = 1; ix < nx - 1; ++ix) {
            const size_t c = static_cast<size_t>(iz) * nx + ix;
            if (calc.m_pModel[22 * c] == 0.0f) continue; // a void cell never holds a wave
            for (int k = 0; k < 9; ++k)
                calc.m_pField[9 * c + k] = {u(gen), u(gen)};
        }
    if (g_bUsePML && pml.width > 0)
        for (const LayerMemory& m : kLayerMemories)
            for (size_t i = 0; i < LayerLength(m); ++i)
                (pml.*m.cpu)[i] = {u(gen), u(gen)};
    for (const AveragedMemory& m : CpuAveragedMemories(calc))
        for (size_t i = 0; i < AveragedLength(m); ++i)
            m.cpu[i] = {u(gen), u(gen)};
    if (calc.m_nL > 0 && calc.m_pViscoG)
        for (size_t i = 0; i < static_cast<size_t>(calc.m_nL) * nx * nz; ++i)
            for (int k = 0; k < 6; ++k)
                *ViscoField(calc.m_pViscoG[i], k) = {u(gen), u(gen)};
    // The bounds are inclusive: a 40 by 34 grid gets columns 1 to 38 and rows 1 to 32. The field
    // is now filled up to there, so a smaller window left by the set-up would not enclose it.
    ix1 = 1;
    iz1 = 1;
    ix2 = nx - 2;
    iz2 = nz - 2;
}

double RelativeDifference(const std::vector<std::complex<float>>& a,
                          const std::vector<std::complex<float>>& b) {
    EXPECT_EQ(a.size(), b.size());
    double diff = 0.0, scale = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff = std::max(diff, static_cast<double>(std::abs(a[i] - b[i])));
        scale = std::max(scale, static_cast<double>(std::abs(b[i])));
    }
    // One scale for the whole state keeps tiny values from dominating: a = {2, 0.003} against b =
    // {2, 0.001} gives 0.002 / 2 = 0.001. If b is all zero, the absolute difference is returned.
    return scale > 0.0 ? diff / scale : diff;
}

// The result's ok turns true only after every step and the download of the gathers have succeeded;
// its upload field tells a plane that never reached the device from a later failure.
DeviceRun RunOnDevice(CCalc25D& calc, const std::vector<double>& signal, int steps, double sampleInterval) {
    DeviceRun run;
    const double dt = calc.m_fDt;
    GpuPlaneTimes times;
    times.end = steps * dt;
    times.recordEnd = (steps - 1) * dt;
    times.sampleInterval = sampleInterval;
    CGpuPlane gpu;
    run.upload = gpu.Upload(calc, times, signal);
    if (run.upload != EGpuUpload::kOnDevice) return run;
    double t = times.start;
    // Passing true for snapshots holds Advance to one step per call, so the loop count is the step
    // count; otherwise one call could take up to 20.
    for (int i = 0; i < steps; ++i)
        if (!gpu.Advance(t, true)) return run;
    run.field = ReadDeviceState(calc).field;
    // The 1.5 is the sample at time 0 plus a half that rounds the quotient: 101 steps of 1 ms
    // sampled every 2 ms give 0.1 / 0.002 = 50 and so 51 samples.
    const int samples = static_cast<int>(times.recordEnd / sampleInterval + 1.5);
    float* buffers[8];
    for (int b = 0; b < 8; ++b) {
        run.traces[b].assign(static_cast<size_t>(samples) * calc.m_vReceivers.size(), 0.0f);
        buffers[b] = run.traces[b].data();
    }
    run.ok = gpu.Seismograms(buffers) == EGpuResult::kOk;
    return run;
}

// A 10 by 8 grid gets the window {4, 3, 6, 5}, the centre cell (5, 4) with one cell on each side.
// The model starts at 0, so the planes not set below couple nothing.
UploadFixture::UploadFixture(int gridX, int gridZ, float ro, float lambda, float mu)
    : nx(gridX), nz(gridZ), model(22 * static_cast<size_t>(gridX) * gridZ, 0.0f),
      damping(kDampTableSize, 1.0f), window{gridX / 2 - 1, gridZ / 2 - 1, gridX / 2 + 1, gridZ / 2 + 1} {
    for (int iz = 0; iz < nz; ++iz)
        for (int ix = 0; ix < nx; ++ix) {
            // The sign is a flag and the magnitude is the buoyancy; a 0 here would mark a void
            // cell.
            Model(ix, iz, 0) = -ro; // nine-modulus cell
            Model(ix, iz, devk::kPlaneA11) = Model(ix, iz, devk::kPlaneA22) = Model(ix, iz, devk::kPlaneA33) =
                lambda + 2.0f * mu;
            Model(ix, iz, devk::kPlaneA12) = Model(ix, iz, devk::kPlaneA13) = Model(ix, iz, devk::kPlaneA23) =
                lambda;
            Model(ix, iz, devk::kPlaneA44) = Model(ix, iz, devk::kPlaneA55) = Model(ix, iz, devk::kPlaneA66) =
                mu;
        }
}

// The record borrows pointers into the fixture's vectors, so the fixture must outlive its use and
// the vectors must not be resized in between. Empty attsP, attsS, weights and visco become null
// pointers, while sources, slip, signal and receivers go with their counts.
T25DUpload UploadFixture::Upload() const {
    T25DUpload u;
    u.nx = nx;
    u.nz = nz;
    u.model = model.data();
    u.attsP = attsP.empty() ? nullptr : attsP.data();
    u.attsS = attsS.empty() ? nullptr : attsS.data();
    u.time = time;
    u.dt = dt;
    u.k2dx = k2dx;
    u.sourceType = sourceType;
    u.nSrc = static_cast<int>(sources.size());
    u.srcCells = sources.data();
    u.weights = weights.empty() ? nullptr : weights.data();
    u.nSlip = static_cast<int>(slip.size());
    u.slip = slip.data();
    u.nSignal = static_cast<int>(signal.size());
    u.signal = signal.data();
    u.nRec = static_cast<int>(receivers.size());
    u.recCells = receivers.data();
    u.recStart = recStart;
    u.recEnd = recEnd;
    u.recInterval = recInterval;
    u.ortho = ortho;
    u.L = L;
    u.visco = visco.empty() ? nullptr : visco.data();
    u.damping = damping.data();
    for (int k = 0; k < 4; ++k)
        u.window[k] = window[k];
    return u;
}

// The element is addressed with the device's row length W, not nx. A failed copy fails the test
// and the value returned is then 0.
std::complex<float> DeviceValue(int component, int ix, int iz) {
    TDeviceComplex v{};
    EXPECT_EQ(DeviceBackend().Memcpy(&v, DevicePlane(component) + static_cast<size_t>(iz) * dLoc.W + ix,
                                     sizeof(v), ECopy::kDeviceToHost),
              0);
    return Value(v);
}

// Only this one element is overwritten, so a test can plant a single value, such as a NaN at a
// receiver, in an otherwise unchanged plane.
void SetDeviceValue(int component, int ix, int iz, std::complex<float> v) {
    const TDeviceComplex slot = Slot(v);
    EXPECT_EQ(DeviceBackend().Memcpy(DevicePlane(component) + static_cast<size_t>(iz) * dLoc.W + ix, &slot,
                                     sizeof(slot), ECopy::kHostToDevice),
              0);
}
