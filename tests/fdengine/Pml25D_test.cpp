// Coefficients, strip indexing and memory of the perfectly matched layer.
#include "fdengine/Pml25D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A grid wider than two strips in both directions, with nx != nz so that a
// swapped strip length or index fails.
constexpr int kNx = 80;
constexpr int kNz = 70;
constexpr int kW = 32;
constexpr double kDx = 10.0;   // m
constexpr double kDt = 1e-3;   // s
constexpr float kVp = 2000.0f; // m/s

struct CoefficientCase {
    const char* name;
    bool aniso;
    double f0;   // Hz
    int depth;   // cells from the outer edge
    bool half;   // half-cell (h) set
    double b, a; // expected, evaluated independently in double precision
};

// d0 = -1.5 vp ln R / (W dx), q = (1 or 0.5 - depth + W)/W, d = d0 q^2,
// alpha = (1.1 - q) pi f0, B = exp(-(d + alpha) dt), A = d (B - 1)/(d + alpha);
// evaluated with Python for vp = 2000 m/s, dx = 10 m, dt = 1 ms, W = 32.
const CoefficientCase kCoefficientCases[] = {
    {"EdgeNoShift", false, 0.0, 0, false, 0.912262092576089, -0.08773790742391097},
    {"EdgeHalfNoShift", false, 0.0, 0, true, 0.9147848630615877, -0.08521513693841232},
    {"InnerNoShift", false, 0.0, 31, false, 0.9996627641385691, -0.00033723586143086237},
    {"AnisoEdgeNoShift", true, 0.0, 0, false, 0.9270185501349041, -0.07298144986509592},
    {"AnisoDepth5NoShift", true, 0.0, 5, false, 0.9469042886408308, -0.05309571135916924},
    {"EdgeShift20Hz", false, 20.0, 0, false, 0.9083299040794373, -0.08755157142877579},
    {"EdgeHalfShift20Hz", false, 20.0, 0, true, 0.9099479913711548, -0.08499302715063095},
    {"Depth7Shift20Hz", false, 20.0, 7, false, 0.9276816844940186, -0.05491551756858826},
    {"InnerHalfShift20Hz", false, 20.0, 31, true, 0.9357943534851074, -0.0001835690636653453},
};

class PmlCoefficients : public testing::TestWithParam<CoefficientCase> {};

// Every strip must give the same pair at the same depth from its own outer
// edge, each at its own index: a swapped strip, index or half set fails.
TEST_P(PmlCoefficients, AllFourStripsMatchTheProfile) {
    const CoefficientCase& c = GetParam();
    CPml25D pml;
    pml.AllocateMemory(kNx, kNz, kW, c.aniso);
    const int d = c.depth;
    // Cells at depth d from one edge, away from the corners (row 40, column 45).
    pml.InitPoint(d, 40, c.f0, kVp, kDx, kDt);
    pml.InitPoint(kNx - 1 - d, 41, c.f0, kVp, kDx, kDt);
    pml.InitPoint(45, d, c.f0, kVp, kDx, kDt);
    pml.InitPoint(46, kNz - 1 - d, c.f0, kVp, kDx, kDt);

    struct Strip {
        const char* name;
        const float *a, *b;
        size_t index;
    };
    // Strips are stored row by row: left iz*W + ix, right iz*W + (ix - (nx-W)),
    // top iz*nx + ix, bottom (iz - (nz-W))*nx + ix.
    const Strip strips[] = {
        {"left", c.half ? pml.pmlAXhL : pml.pmlAXL, c.half ? pml.pmlBXhL : pml.pmlBXL, size_t(40 * kW + d)},
        {"right", c.half ? pml.pmlAXhR : pml.pmlAXR, c.half ? pml.pmlBXhR : pml.pmlBXR,
         size_t(41 * kW + (kW - 1 - d))},
        {"top", c.half ? pml.pmlAZhT : pml.pmlAZT, c.half ? pml.pmlBZhT : pml.pmlBZT, size_t(d * kNx + 45)},
        {"bottom", c.half ? pml.pmlAZhB : pml.pmlAZB, c.half ? pml.pmlBZhB : pml.pmlBZB,
         size_t((kW - 1 - d) * kNx + 46)},
    };
    for (const Strip& s : strips) {
        SCOPED_TRACE(s.name);
        EXPECT_FLOAT_EQ(s.b[s.index], static_cast<float>(c.b));
        EXPECT_NEAR(s.a[s.index], c.a, 2e-7);
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, PmlCoefficients, testing::ValuesIn(kCoefficientCases),
                         [](const testing::TestParamInfo<CoefficientCase>& info) {
                             return std::string(info.param.name);
                         });

// Sum of every coefficient of one array, to see whether a call touched it.
double Total(const float* p, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += std::fabs(p[i]);
    return s;
}

TEST(Pml25D, InteriorCellChangesNothingAndCornerCellGetsTwoStrips) {
    CPml25D pml;
    pml.AllocateMemory(kNx, kNz, kW, false);
    pml.InitPoint(40, 35, 20.0, kVp, kDx, kDt); // 40 columns and 35 rows from the edges
    const float* side[] = {pml.pmlAXL,  pml.pmlAXR,  pml.pmlBXL,  pml.pmlBXR,
                           pml.pmlAXhL, pml.pmlAXhR, pml.pmlBXhL, pml.pmlBXhR};
    const float* topBottom[] = {pml.pmlAZT,  pml.pmlAZB,  pml.pmlBZT,  pml.pmlBZB,
                                pml.pmlAZhT, pml.pmlAZhB, pml.pmlBZhT, pml.pmlBZhB};
    for (const float* p : side)
        EXPECT_EQ(Total(p, kW * kNz), 0.0);
    for (const float* p : topBottom)
        EXPECT_EQ(Total(p, kW * kNx), 0.0);

    pml.InitPoint(0, 0, 20.0, kVp, kDx, kDt);
    EXPECT_LT(pml.pmlBXL[0], 1.0f);
    EXPECT_LT(pml.pmlBZT[0], 1.0f);
    EXPECT_EQ(pml.pmlBXL[0], pml.pmlBZT[0]); // both at depth 0
    EXPECT_EQ(Total(pml.pmlBXR, kW * kNz), 0.0);
    EXPECT_EQ(Total(pml.pmlBZB, kW * kNx), 0.0);
}

TEST(Pml25D, ZeroVelocityGivesDecayWithoutDrive) {
    CPml25D pml;
    pml.AllocateMemory(kNx, kNz, kW, false);
    struct Row {
        double f0;
        float b;
    };
    // vp = 0: no damping profile. With f0 > 0 the memory decays by exp(-alpha dt),
    // alpha = (1.1 - 33/32) pi f0 at the edge; with f0 = 0 it neither decays nor
    // receives anything (the formula would be 0/0 there).
    const Row rows[] = {{30.0, static_cast<float>(std::exp(-(1.1 - 33.0 / 32.0) * 3.14159265 * 30.0 * kDt))},
                        {0.0, 1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.f0);
        pml.InitPoint(0, 10, r.f0, 0.0f, kDx, kDt);
        EXPECT_FLOAT_EQ(pml.pmlBXL[10 * kW], r.b);
        EXPECT_EQ(pml.pmlAXL[10 * kW], 0.0f);
        EXPECT_FALSE(std::isnan(pml.pmlAXhL[10 * kW]));
        EXPECT_EQ(pml.pmlAXhL[10 * kW], 0.0f);
    }
}

// Every strip is stored row by row: the cells of a row piece are consecutive
// values, the strip's cells fill its arrays exactly once, and the edge order of
// files and the device (distance from the outer edge as the fast index) is a
// permutation that ToEdgeOrder and FromEdgeOrder apply and undo. Grids wider
// than two strips and narrower than one.
TEST(Pml25D, StripsAreStoredRowByRowAndConvertToEdgeOrder) {
    struct Grid {
        int nx, nz, w;
    };
    for (const Grid g : {Grid{kNx, kNz, kW}, Grid{20, 9, 12}, Grid{5, 40, 8}}) {
        SCOPED_TRACE(testing::Message() << g.nx << " x " << g.nz << ", W = " << g.w);
        CPml25D pml;
        pml.AllocateMemory(g.nx, g.nz, g.w, false);
        for (const CPml25D::Strip s : {CPml25D::kLeft, CPml25D::kRight, CPml25D::kTop, CPml25D::kBottom}) {
            SCOPED_TRACE(static_cast<int>(s));
            const size_t n = pml.Length(s);
            EXPECT_EQ(n,
                      static_cast<size_t>(g.w) * (s == CPml25D::kLeft || s == CPml25D::kRight ? g.nz : g.nx));
            std::vector<int> seen(n, 0);
            std::vector<float> memory(n, 0.0f), edge(n, -1.0f), back(n, -1.0f);
            for (int iz = 0; iz < g.nz; ++iz)
                for (int ix = 0; ix < g.nx; ++ix) {
                    const bool held = s == CPml25D::kLeft    ? ix < g.w
                                      : s == CPml25D::kRight ? g.nx - 1 - ix < g.w
                                      : s == CPml25D::kTop   ? iz < g.w
                                                             : g.nz - 1 - iz < g.w;
                    ASSERT_EQ(pml.Holds(s, ix, iz), held) << ix << " " << iz;
                    if (!held) continue;
                    const size_t j = pml.Index(s, ix, iz);
                    ASSERT_LT(j, n);
                    ++seen[j];
                    if (ix > 0 && pml.Holds(s, ix - 1, iz)) {
                        EXPECT_EQ(pml.Index(s, ix - 1, iz) + 1, j);
                    }
                    const int a = s == CPml25D::kLeft    ? ix
                                  : s == CPml25D::kRight ? g.nx - 1 - ix
                                  : s == CPml25D::kTop   ? iz
                                                         : g.nz - 1 - iz;
                    const size_t e = s == CPml25D::kLeft || s == CPml25D::kRight ? size_t(iz) * g.w + a
                                                                                 : size_t(ix) * g.w + a;
                    EXPECT_EQ(pml.EdgeIndex(s, ix, iz), e);
                    memory[j] = 1.0f + ix + 1000.0f * iz;
                }
            pml.ToEdgeOrder(s, memory.data(), edge.data());
            for (int iz = 0; iz < g.nz; ++iz)
                for (int ix = 0; ix < g.nx; ++ix)
                    if (pml.Holds(s, ix, iz)) {
                        ASSERT_EQ(edge[pml.EdgeIndex(s, ix, iz)], 1.0f + ix + 1000.0f * iz);
                    }
            pml.FromEdgeOrder(s, edge.data(), back.data());
            EXPECT_EQ(back, memory);
            // A grid narrower than a strip leaves slots that no cell holds.
            if (g.nx >= g.w && g.nz >= g.w) {
                for (size_t j = 0; j < n; ++j)
                    ASSERT_EQ(seen[j], 1) << j;
            }
        }
    }
}

TEST(Pml25D, RequiredMemory) {
    EXPECT_DOUBLE_EQ(CPml25D::GetRequiredMemory(400, 340, 32, false), 2.890625);
    EXPECT_DOUBLE_EQ(CPml25D::GetRequiredMemory(400, 340, 32, true), 4.3359375);
    EXPECT_DOUBLE_EQ(CPml25D::GetRequiredMemory(400, 340, 0, true), 0.0);
}

TEST(Pml25D, ReallocationZeroesMemoriesAndSizesAnisoArrays) {
    CPml25D pml;
    pml.AllocateMemory(kNx, kNz, kW, true);
    for (int k = 0; k < 8; ++k) {
        ASSERT_NE(pml.pmlX8[k], nullptr);
        ASSERT_NE(pml.pmlZ8[k], nullptr);
        pml.pmlX8[k][kW * kNz - 1] = 1.0f; // last element of each array is reachable
        pml.pmlZ8[k][kW * kNx - 1] = 1.0f;
    }
    pml.pmlT33B[kW * kNx - 1] = {2.0f, 3.0f};
    pml.pmlU1L[kW * kNz - 1] = {4.0f, 5.0f};

    // A new, larger plane without the anisotropic layout.
    pml.AllocateMemory(kNx + 20, kNz + 10, kW, false);
    EXPECT_EQ(pml.nx, kNx + 20);
    EXPECT_EQ(pml.nz, kNz + 10);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(pml.pmlX8[k], nullptr);
        EXPECT_EQ(pml.pmlZ8[k], nullptr);
    }
    const int side = kW * (kNz + 10);
    const int topBottom = kW * (kNx + 20);
    for (int i = 0; i < side; ++i)
        ASSERT_EQ(pml.pmlU1L[i], std::complex<float>(0.0f)) << i;
    for (int i = 0; i < topBottom; ++i)
        ASSERT_EQ(pml.pmlT33B[i], std::complex<float>(0.0f)) << i;

    pml.FreeMemory();
    EXPECT_EQ(pml.pmlAXL, nullptr);
    EXPECT_EQ(pml.pmlT23B, nullptr);
    pml.InitPoint(0, 0, 20.0, kVp, kDx, kDt); // no arrays: nothing to fill, no crash
}

} // namespace
