// Single-cell checks of the orthorhombic stress update against Hooke's law worked
// out by hand, plus the layer strips, the taper and the sharing of the window.
#include <gtest/gtest.h>

#include <vector>

#include "KernelTestPlane.h"

namespace {

// Nine distinct moduli of cell (cx, cz), so a swapped modulus changes a stress.
void SetModuli(KernelTestPlane& p, int cx, int cz) {
    p.Modulus(cx, cz, 1, 1) = 2.0f;
    p.Modulus(cx, cz, 2, 2) = 3.0f;
    p.Modulus(cx, cz, 3, 3) = 5.0f;
    p.Modulus(cx, cz, 1, 2) = 0.5f;
    p.Modulus(cx, cz, 1, 3) = 0.25f;
    p.Modulus(cx, cz, 2, 3) = 0.75f;
    p.Modulus(cx, cz, 4, 4) = 1.5f;
    p.Modulus(cx, cz, 5, 5) = 1.25f;
    p.Modulus(cx, cz, 6, 6) = 1.75f;
}

// Velocities around cell (cx, cz): D1 = (3,-1), D3 = (3,2), D4 = (-1,-3),
// D5 = (1,-1), D6 = (1,3), D7 = (1,1); v1 = (1,2), v2 = (1,-1), v3 = (2,0).
void SetVelocityNeighbourhood(KernelTestPlane& p, int cx, int cz) {
    p.Field(kV1, cx, cz) = {1, 2};
    p.Field(kV1, cx + 1, cz) = {4, 1};
    p.Field(kV1, cx, cz - 1) = {0, -1};
    p.Field(kV3, cx, cz) = {2, 0};
    p.Field(kV3, cx, cz + 1) = {5, 2};
    p.Field(kV3, cx - 1, cz) = {1, 1};
    p.Field(kV2, cx, cz) = {1, -1};
    p.Field(kV2, cx, cz - 1) = {2, 2};
    p.Field(kV2, cx - 1, cz) = {0, -2};
}

// Cell (2, 2) of a 5 x 5 plane, k2*dx = 0.5.
struct OrthoCell : ::testing::Test {
    KernelTestPlane p{5, 5};
    void SetUp() override {
        SetModuli(p, 2, 2);
        SetVelocityNeighbourhood(p, 2, 2);
        CompIk2 = {0.0f, 0.5f};
        p.SetWindow(2, 2, 2, 2);
    }
};

TEST_F(OrthoCell, IncrementsFollowHookesLaw) {
    p.Field(kT11, 2, 2) = {1, 1};
    UpdateTau_ort(0, 1);
    // E11 = D1, E22 = i k v2, E33 = D3, G23 = D4 + i k v3, G13 = D5 + D6, G12 = D7 + i k v1.
    ExpectAll({{"t11", &p.Field(kT11, 2, 2), 8, -0.25},
               {"t22", &p.Field(kT22, 2, 2), 5.25, 2.5},
               {"t33", &p.Field(kT33, 2, 2), 16.125, 10.125},
               {"t23", &p.Field(kT23, 2, 2), -1.5, -3},
               {"t13", &p.Field(kT13, 2, 2), 2.5, 2.5},
               {"t12", &p.Field(kT12, 2, 2), 0, 2.625}});
    EXPECT_EQ(Tmin, -1.5f);
    EXPECT_EQ(Tmax, 16.125f);
}

TEST_F(OrthoCell, FreeSurfaceCellZeroesT23T13AndStaysOutOfExtremes) {
    p.Model(2, 1)[0] = 0.0f; // void cell above
    p.Field(kT23, 2, 2) = {4, 4};
    p.Field(kT13, 2, 2) = {-4, 4};
    UpdateTau_ort(0, 1);
    ExpectAll({{"t11", &p.Field(kT11, 2, 2), 7, -1.25},
               {"t33", &p.Field(kT33, 2, 2), 16.125, 10.125},
               {"t12", &p.Field(kT12, 2, 2), 0, 2.625},
               {"t23", &p.Field(kT23, 2, 2), 0, 0},
               {"t13", &p.Field(kT13, 2, 2), 0, 0}});
    EXPECT_EQ(Tmin, 0.0f);
    EXPECT_EQ(Tmax, 0.0f);
}

TEST_F(OrthoCell, VoidCellKeepsItsStresses) {
    p.Modulus(2, 2, 3, 3) = 0.0f;
    p.Field(kT12, 2, 2) = {3, -3};
    UpdateTau_ort(0, 1);
    ExpectComplexEq(p.Field(kT12, 2, 2), 3, -3, "t12");
    ExpectComplexEq(p.Field(kT11, 2, 2), 0, 0, "t11");
}

// The source taper fades the cell towards a fluid of bulk modulus C33:
// M -> dempf M + (1 - dempf) C33 for C11, C22, C12, C13, C23; dempf M for shear.
TEST_F(OrthoCell, TaperFadesTowardsFluid) {
    struct Case {
        const char* name;
        float dempf;
        double t11[2], t22[2], t33[2], t23[2], t13[2], t12[2];
    } cases[] = {
        // dempf = 0: every normal stress grows by C33 (E11 + E22 + E33); shear keeps (1, 2).
        {"fluid", 0.0f, {32.5, 7.5}, {32.5, 7.5}, {32.5, 7.5}, {1, 2}, {1, 2}, {1, 2}},
        {"half",
         0.5f,
         {19.75, 3.125},
         {18.875, 5},
         {24.3125, 8.8125},
         {0.25, 0.5},
         {2.25, 3.25},
         {1, 3.3125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = kT11; k <= kT12; ++k)
            p.Field(k, 2, 2) = k >= kT23 ? std::complex<float>(1, 2) : std::complex<float>(0, 0);
        dempf = c.dempf;
        UpdateTau_ort(0, 1);
        ExpectAll({{"t11", &p.Field(kT11, 2, 2), c.t11[0], c.t11[1]},
                   {"t22", &p.Field(kT22, 2, 2), c.t22[0], c.t22[1]},
                   {"t33", &p.Field(kT33, 2, 2), c.t33[0], c.t33[1]},
                   {"t23", &p.Field(kT23, 2, 2), c.t23[0], c.t23[1]},
                   {"t13", &p.Field(kT13, 2, 2), c.t13[0], c.t13[1]},
                   {"t12", &p.Field(kT12, 2, 2), c.t12[0], c.t12[1]}});
    }
}

TEST_F(OrthoCell, AttenuationFactorsScaleNormalAndShearStresses) {
    std::vector<float> lp(25, 0.5f), ls(25, 0.25f);
    LP = lp.data();
    LS = ls.data();
    p.Model(2, 1)[0] = 0.0f; // free-surface cell: its zeroed shear stays 0
    UpdateTau_ort(0, 1);
    ExpectAll({{"t11", &p.Field(kT11, 2, 2), 3.5, -0.625},
               {"t33", &p.Field(kT33, 2, 2), 8.0625, 5.0625},
               {"t12", &p.Field(kT12, 2, 2), 0, 0.65625},
               {"t13", &p.Field(kT13, 2, 2), 0, 0}});
}

// Corner cells of a 7 x 7 plane with strips of width 3 (see the velocity test):
// (1, 1) corrects x-differences with the left strip and z-differences with the
// top strip; (5, 5) with the right and bottom strips. The split-scheme flag must
// not matter to this kernel.
TEST(OrthoLayer, CornerCellsCorrectEachDifferenceWithItsStrip) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split flag set" : "split flag clear");
        KernelTestPlane p(7, 7, 3);
        LayerCoefficients().Fill();
        g_bUsePML_N = split;
        CompIk2 = {0.0f, 0.5f};
        for (int c : {1, 5}) {
            SetModuli(p, c, c);
            SetVelocityNeighbourhood(p, c, c);
        }
        p.SetWindow(1, 1, 5, 5);
        UpdateTau_ort(0, 1);
        ExpectAll({{"TL t11", &p.Field(kT11, 1, 1), 5.6875, -0.625},
                   {"TL t22", &p.Field(kT22, 1, 1), 5.4375, 3},
                   {"TL t33", &p.Field(kT33, 1, 1), 19.6875, 12.6875},
                   {"TL t23", &p.Field(kT23, 1, 1), -2.25, -5.25},
                   {"TL t13", &p.Field(kT13, 1, 1), 4.375, 3.125},
                   {"TL t12", &p.Field(kT12, 1, 1), 1.75, 4.375},
                   {"BR t11", &p.Field(kT11, 5, 5), 26.5, -6.25},
                   {"BR t22", &p.Field(kT22, 5, 5), 14.25, 4},
                   {"BR t33", &p.Field(kT33, 5, 5), 48.375, 29.375},
                   {"BR t23", &p.Field(kT23, 5, 5), -0.75, -0.75},
                   {"BR t13", &p.Field(kT13, 5, 5), 2.03125, 0.46875},
                   {"BR t12", &p.Field(kT12, 5, 5), 0.21875, 2.84375}});
        // A second call with the same velocities: memories hold (B A + A) D.
        UpdateTau_ort(0, 1);
        ExpectAll({{"U1L", StripCell(pml.pmlU1L, CPml25D::kLeft, 1, 1), -0.84375, 0.28125},
                   {"U2L", StripCell(pml.pmlU2L, CPml25D::kLeft, 1, 1), 1.625, 1.625},
                   {"U3L", StripCell(pml.pmlU3L, CPml25D::kLeft, 1, 1), 1.625, -1.625},
                   {"U1T", StripCell(pml.pmlU1T, CPml25D::kTop, 1, 1), 0.875, 2.625},
                   {"U2T", StripCell(pml.pmlU2T, CPml25D::kTop, 1, 1), -0.875, -2.625},
                   {"U3T", StripCell(pml.pmlU3T, CPml25D::kTop, 1, 1), 1.03125, 0.6875},
                   {"U1R", StripCell(pml.pmlU1R, CPml25D::kRight, 5, 5), 16.875, -5.625},
                   {"U2R", StripCell(pml.pmlU2R, CPml25D::kRight, 5, 5), 0.1328125, 0.1328125},
                   {"U3R", StripCell(pml.pmlU3R, CPml25D::kRight, 5, 5), 0.1328125, -0.1328125},
                   {"U1B", StripCell(pml.pmlU1B, CPml25D::kBottom, 5, 5), -0.625, -1.875},
                   {"U2B", StripCell(pml.pmlU2B, CPml25D::kBottom, 5, 5), 0.625, 1.875},
                   {"U3B", StripCell(pml.pmlU3B, CPml25D::kBottom, 5, 5), 9, 6}});
        ExpectComplexEq(*StripCell(pml.pmlT33T, CPml25D::kTop, 1, 1), 0, 0,
                        "stress memories belong to the velocity update");
    }
}

// Thread i of N takes window positions floor(i T / N) .. floor((i+1) T / N) in
// row order. Every cell sees D1 = 1, so a cell owned by the thread gets t11 = C11.
TEST(OrthoShare, ThreadsTakeConsecutiveRowOrderPiecesOfTheWindow) {
    struct Case {
        const char* name;
        int x1, z1, x2, z2, threads;
        std::vector<int> counts;
    } cases[] = {
        {"10x1 over 3", 2, 3, 11, 3, 3, {3, 3, 4}},
        {"4x3 over 5", 3, 2, 6, 4, 5, {2, 2, 3, 2, 3}},
        {"2x2 on one thread", 5, 5, 6, 6, 1, {4}},
        {"more threads than cells", 4, 4, 5, 4, 4, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelTestPlane p(14, 8);
        for (int iz = 0; iz < 8; ++iz)
            for (int ix = 0; ix < 14; ++ix) {
                p.Modulus(ix, iz, 1, 1) = 3.0f;
                p.Modulus(ix, iz, 3, 3) = 1.0f;
                p.Field(kV1, ix, iz) = {static_cast<float>(ix), 0.0f};
            }
        p.SetWindow(c.x1, c.z1, c.x2, c.z2);
        std::vector<int> owner(14 * 8, -1);
        for (int t = 0; t < c.threads; ++t) {
            UpdateTau_ort(t, c.threads);
            int count = 0;
            for (int iz = 0; iz < 8; ++iz)
                for (int ix = 0; ix < 14; ++ix)
                    if (p.Field(kT11, ix, iz).real() != 0.0f && owner[iz * 14 + ix] < 0) {
                        owner[iz * 14 + ix] = t;
                        ++count;
                    }
            EXPECT_EQ(count, c.counts[t]) << "thread " << t;
        }
        // Together the threads cover the window exactly once, in row order.
        int previous = 0;
        for (int iz = 0; iz < 8; ++iz)
            for (int ix = 0; ix < 14; ++ix) {
                const bool inside = ix >= c.x1 && ix <= c.x2 && iz >= c.z1 && iz <= c.z2;
                EXPECT_EQ(p.Field(kT11, ix, iz).real(), inside ? 3.0f : 0.0f) << ix << "," << iz;
                if (inside) {
                    EXPECT_GE(owner[iz * 14 + ix], previous);
                    previous = owner[iz * 14 + ix];
                }
            }
    }
}

} // namespace
