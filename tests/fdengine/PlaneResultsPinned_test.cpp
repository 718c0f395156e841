// Whole planes of every stencil and medium, pinned to the exact bits they gave
// when these hashes were taken: the receiver gathers, the final wavefield and
// the memory variables must not change by one bit however the kernels are
// built or the work is shared between threads.
//
// The material, the relaxation records and the attenuation factors are written
// here directly rather than computed by the cell set-up, so the pins depend on
// the stepping alone. Sources are forces, monopoles and couples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"
#include "fdengine/PlaneDriver.h"

namespace {

// 64-bit FNV-1a over raw bytes.
struct Fnv1a {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
};

enum Stencil { kOrtho, kGeneral };
enum Boundary { kPml, kDampingBorder };

struct PinCase {
    const char* name;
    Stencil stencil;
    int L; // relaxation mechanisms, 0 = elastic
    Boundary boundary;
    bool convolutionalGeneral; // general plane with the convolutional layer scheme
    bool elasticAttenuation;   // per-cell LP, LS factors (elastic planes)
    bool taper;                // SV-suppression taper active in the first steps
    int sourceType;
    int width;               // grid columns, 0 for the boundary's default
    uint64_t gathers, field; // pinned hashes
};

// First medium row of column ix: a staircase of void cells makes the free
// surface and its topography.
int SurfaceRow(int ix) {
    return 3 + (ix / 9) % 3;
}

// Moduli in Pa of the two solid layers and the fluid; the lower layer of a
// general plane couples every stress with every strain (small coupling moduli
// with distinct values, so a swapped term changes the result).
CellMaterial PinMaterial(Stencil stencil, int nxGrid, int nzGrid, int ix, int iz) {
    if (iz < SurfaceRow(ix)) return VoidMaterial();
    const bool lake = ix < nxGrid / 3 && iz < SurfaceRow(ix) + 6;
    if (lake) return OrthorhombicMaterial(1030.0f, 2.3e9f, 2.3e9f, 2.3e9f, 2.3e9f, 2.3e9f, 2.3e9f, 0, 0, 0);
    if (iz < nzGrid / 2)
        return OrthorhombicMaterial(2000.0f, 9.0e9f, 8.5e9f, 8.0e9f, 2.9e9f, 2.6e9f, 2.4e9f, 2.1e9f, 2.0e9f,
                                    2.3e9f);
    CellMaterial m = OrthorhombicMaterial(2300.0f, 15.5e9f, 14.8e9f, 14.4e9f, 5.1e9f, 4.6e9f, 4.4e9f, 4.0e9f,
                                          3.6e9f, 4.2e9f);
    if (stencil == kGeneral) {
        const float coupling[12] = {0.31e9f,  -0.27e9f, 0.22e9f, 0.19e9f,  -0.35e9f, 0.13e9f,
                                    -0.17e9f, 0.24e9f,  0.11e9f, -0.21e9f, 0.29e9f,  0.15e9f};
        const int pairs[12][2] = {{1, 4}, {1, 5}, {1, 6}, {2, 4}, {2, 5}, {2, 6},
                                  {3, 4}, {3, 5}, {3, 6}, {4, 5}, {4, 6}, {5, 6}};
        for (int k = 0; k < 12; ++k)
            m.c[CCalc25D::pos6x6[pairs[k][0] - 1][pairs[k][1] - 1]] = coupling[k];
    }
    return m;
}

std::vector<double> Ricker(double f, double dt, int n) {
    std::vector<double> s(n);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double a = pi * f * (i * dt - 1.2 / f);
        s[i] = (1.0 - 2.0 * a * a) * std::exp(-a * a);
    }
    return s;
}

constexpr int kSteps = 110;
// The sources pause every fourth step and fall silent before the run ends;
// a step without injection runs both half steps in one pass down the rows, so
// both ways of stepping are pinned, from the first small windows on.
constexpr int kSourceSteps = 70;

std::vector<double> PausedRicker(double f, double dt) {
    std::vector<double> s = Ricker(f, dt, kSourceSteps);
    for (size_t i = 3; i < s.size(); i += 4)
        s[i] = 0.0;
    return s;
}

PlaneSetup PinPlane(const PinCase& c, int threads) {
    PlaneSetup s;
    // The damping bands are 57 cells wide: that grid needs 117 cells or more.
    s.nx = c.width > 0 ? c.width : (c.boundary == kPml ? 96 : 124);
    s.nz = c.boundary == kPml ? 80 : 120;
    s.dt = 0.001f;
    s.dx = 10.0f;
    s.k2 = 0.004f;
    s.threads = threads;
    s.usePml = c.boundary == kPml;
    s.pmlWidth = 12;
    s.f0 = 20.0;
    s.sourceType = c.sourceType;
    s.surfaceType = 2;
    const Stencil stencil = c.stencil;
    const int gx = s.nx, gz = s.nz;
    s.material = [stencil, gx, gz](int ix, int iz) { return PinMaterial(stencil, gx, gz, ix, iz); };
    s.sources = {{gx * 2 / 5, gz * 2 / 5}, {gx * 3 / 5, gz * 3 / 5}};
    // Near the sources, and far off in the layer strips and at the edges.
    s.receivers = {{gx * 2 / 5 + 6, gz * 2 / 5 - 5},
                   {gx * 3 / 5 - 7, gz * 3 / 5 + 4},
                   {5, 9},
                   {gx / 4, 8},
                   {gx / 2, 10},
                   {gx - 9, 12},
                   {8, gz - 8},
                   {gx / 3, gz * 3 / 4},
                   {gx - 3, gz / 2},
                   {gx / 2, gz - 3}};
    s.signal = PausedRicker(25.0, s.dt);
    const int L = c.L;
    const bool lpls = c.elasticAttenuation;
    s.configure = [L, lpls](CCalc25D& calc) {
        calc.m_nL = L;
        calc.m_bAttenuation = lpls;
    };
    const bool convolutional = c.convolutionalGeneral, taper = c.taper;
    s.afterSources = [L, lpls, convolutional, taper, gx, gz](CCalc25D& calc) {
        if (convolutional) g_bUsePML_N = false;
        // Taper 0 until 10 ms, rising to 1 at 40 ms.
        if (taper) calc.m_dSuppressFreq = 100.0;
        for (int iz = 0; iz < gz; ++iz)
            for (int ix = 0; ix < gx; ++ix) {
                const size_t cell = static_cast<size_t>(iz) * gx + ix;
                if (lpls) {
                    calc.m_pAttsP[cell] = 0.9995f - 0.0001f * static_cast<float>(ix % 3);
                    calc.m_pAttsS[cell] = 0.9990f - 0.0002f * static_cast<float>(iz % 4);
                }
                // The upper solid layer keeps the elastic records; the rest attenuates.
                const bool elastic = iz >= SurfaceRow(ix) + 6 && iz < gz / 2;
                for (int l = 0; l < L && !elastic; ++l) {
                    TViscoM_GPU& r = calc.m_pViscoM[cell * L + l];
                    r.kp = 0.03f / static_cast<float>(l + 1) + 0.002f * static_cast<float>(ix % 2);
                    r.ks = 0.05f / static_cast<float>(l + 1);
                    r.kd = 0.004f * static_cast<float>(l + 1) + 0.0005f * static_cast<float>(iz % 3);
                }
            }
        VM = L > 0 ? calc.m_pViscoM : nullptr;
        VG = L > 0 ? calc.m_pViscoG : nullptr;
    };
    return s;
}

struct PlaneHashes {
    uint64_t gathers = 0, field = 0;
};

PlaneHashes RunAndHash(const PinCase& c, int threads) {
    PlaneHashes out;
    CPlaneDriver driver(PinPlane(c, threads));
    if (!driver.Prepare()) {
        ADD_FAILURE() << "plane set-up failed";
        return out;
    }
    PlaneTraces traces;
    const bool stable = driver.Run(kSteps, &traces);
    EXPECT_TRUE(stable);
    Fnv1a g;
    float peak = 0.0f;
    for (const std::vector<float>& b : traces.traces) {
        g.Add(b.data(), b.size() * sizeof(float));
        for (float v : b)
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.0f) << "a pin of silent gathers would pin nothing";
    const CCalc25D& calc = driver.Calc();
    const size_t cells = static_cast<size_t>(calc.m_nx) * calc.m_nz;
    Fnv1a f;
    f.Add(calc.m_pField, 9 * cells * sizeof(std::complex<float>));
    if (c.L > 0) f.Add(calc.m_pViscoG, c.L * cells * sizeof(TViscoG));
    driver.Finish();
    out.gathers = g.h;
    out.field = f.h;
    return out;
}

// The constants are the hashes of the runs as first built, before the kernels
// were vectorised; a change of the scheme itself must renew them, nothing
// else may.
const PinCase kCases[] = {
    {"OrthoElasticPmlAttenuated", kOrtho, 0, kPml, false, true, false, 3, 0, 0x4532d6f5eec08c3aull,
     0xad1120ced3b3e604ull},
    {"OrthoElasticDampingTaper", kOrtho, 0, kDampingBorder, false, false, true, 5, 0, 0xbb8f220f518cfe07ull,
     0x4521dbaabd4a0633ull},
    {"OrthoViscoPml", kOrtho, 2, kPml, false, false, false, 9, 0, 0x7359408a5215da68ull,
     0xdb6359a02747652cull},
    {"OrthoViscoDampingTaper", kOrtho, 1, kDampingBorder, false, false, true, 1, 0, 0x9707d994d943f01eull,
     0x0bfb65e4c77ed5f2ull},
    {"GeneralElasticSplitPmlAttenuated", kGeneral, 0, kPml, false, true, false, 7, 0, 0x274cadd4d29d069dull,
     0xf392fe284184674full},
    {"GeneralElasticConvolutionalPmlTaper", kGeneral, 0, kPml, true, false, true, 2, 0, 0x2a4cb8b096af2cefull,
     0x5da16db8519ad7c8ull},
    {"GeneralElasticDampingAttenuated", kGeneral, 0, kDampingBorder, false, true, false, 8, 0,
     0xb151769080f993abull, 0x5513fafd7d4caa75ull},
    {"GeneralViscoSplitPml", kGeneral, 2, kPml, false, false, false, 4, 0, 0xb0a3829414524dffull,
     0x39452a0214e7ce73ull},
    {"GeneralViscoConvolutionalPmlTaper", kGeneral, 3, kPml, true, false, true, 6, 0, 0xb889a37506259d13ull,
     0xb7536e2437e142a3ull},
    // Rows longer than the kernels' column chunks.
    {"GeneralElasticWidePmlAttenuatedTaper", kGeneral, 0, kPml, false, true, true, 8, 700,
     0x5d08b8c0c3ff90d5ull, 0xaff16a81b9f4c82eull},
    {"GeneralViscoDampingTaper", kGeneral, 2, kDampingBorder, false, false, true, 3, 0, 0x05a3d04ef6631c0dull,
     0xa0ee0ba2b5cc691full},
};

class PinnedPlane : public ::testing::TestWithParam<PinCase> {};

std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
    return text;
}

void ExpectPinned(const PinCase& c, int threads) {
    const PlaneHashes h = RunAndHash(c, threads);
    EXPECT_EQ(Hex(h.gathers), Hex(c.gathers)) << "gathers";
    EXPECT_EQ(Hex(h.field), Hex(c.field)) << "wavefield and memory variables";
}

// The thread count changes only which thread updates a cell, the instruction
// set only how a cell's arithmetic is encoded: every thread count on the
// kernels the time step chose, every instruction set this processor runs on
// one thread.
TEST_P(PinnedPlane, GathersAndFieldKeepTheirBitsAtEveryThreadCount) {
    const PinCase& c = GetParam();
    const KernelIsa chosen = SelectedKernelIsa();
    for (int threads : {1, 3, 32}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ExpectPinned(c, threads);
    }
    for (KernelIsa isa : {KernelIsa::kGeneric, KernelIsa::kAvx2}) {
        if (isa == chosen || !SelectKernelIsa(isa)) continue;
        SCOPED_TRACE(KernelIsaName(isa));
        ExpectPinned(c, 1);
    }
    SelectKernelIsa(chosen);
}

INSTANTIATE_TEST_SUITE_P(Planes, PinnedPlane, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PinCase>& info) { return info.param.name; });

} // namespace
