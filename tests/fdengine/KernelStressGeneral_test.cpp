// General anisotropic and visco-elastic stress updates: Hooke's law under a
// uniform strain with all 21 moduli, the relaxation of the memory variables,
// agreement with the orthorhombic kernel, free surface and thread invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "KernelTestPlane.h"

namespace {

using cd = std::complex<double>;

// Voigt pair (I, J) of every modulus, upper triangle by rows.
const int kPairs[21][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2},
                           {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 3}, {3, 4}, {3, 5},
                           {3, 6}, {4, 4}, {4, 5}, {4, 6}, {5, 5}, {5, 6}, {6, 6}};

// Distinct scaled moduli so that any wrong pairing of modulus and strain shows.
struct ModulusMatrix {
    double c[6][6] = {};
    ModulusMatrix() {
        for (int k = 0; k < 21; ++k) {
            const int i = kPairs[k][0] - 1, j = kPairs[k][1] - 1;
            // Large diagonal, distinct small couplings.
            c[i][j] = c[j][i] = (i == j) ? 0.6 + 0.05 * i : 0.01 * (k + 1) + (i < 3 && j < 3 ? 0.2 : 0.0);
        }
    }
};

// Uniform engineering strain (E11, E22, E33, G23, G13, G12) from the velocity
// field v1 = a ix + c iz, v2 = d ix + e iz, v3 = g ix + b iz at k2 = 0.
const cd kA{0.30, -0.10}, kB{-0.20, 0.40}, kC{0.15, 0.05}, kD{-0.35, 0.20}, kE{0.25, 0.30}, kG{0.10, -0.45};
const cd kStrain[6] = {kA, 0.0, kB, kE, kC + kG, kD};
const cd kOldStress[6] = {{1.0, 0.5}, {-2.0, 0.25}, {3.0, -1.0}, {0.5, 0.75}, {-0.25, 2.0}, {1.5, -0.5}};
const FieldComponent kStress[6] = {kT11, kT22, kT33, kT23, kT13, kT12};

void FillUniformStrain(KernelTestPlane& p, int gx, int gz) {
    for (int iz = 0; iz < gz; ++iz)
        for (int ix = 0; ix < gx; ++ix) {
            p.Field(kV1, ix, iz) = std::complex<float>(kA * double(ix) + kC * double(iz));
            p.Field(kV2, ix, iz) = std::complex<float>(kD * double(ix) + kE * double(iz));
            p.Field(kV3, ix, iz) = std::complex<float>(kG * double(ix) + kB * double(iz));
            for (int s = 0; s < 6; ++s)
                p.Field(kStress[s], ix, iz) = std::complex<float>(kOldStress[s]);
        }
}

void SetModuli(KernelTestPlane& p, int ix, int iz, const ModulusMatrix& m) {
    for (const auto& ij : kPairs)
        p.Modulus(ix, iz, ij[0], ij[1]) = static_cast<float>(m.c[ij[0] - 1][ij[1] - 1]);
}

// Reallocates the plane with L relaxation mechanisms per cell (records 0, 0, 1 s).
void WithMechanisms(KernelTestPlane& p, int L) {
    p.calc.m_nL = L;
    ASSERT_TRUE(p.calc.AllocateMemory());
    for (int c = 0; c < p.calc.m_nx * p.calc.m_nz; ++c)
        p.calc.m_pModel[22 * c] = -1.0f;
    VM = p.calc.m_pViscoM;
    VG = p.calc.m_pViscoG;
}

struct HookeCase {
    const char* name;
    float ro;    // slot 0 of the updated cell: sign selects the stencil
    float taper; // dempf
    bool full;   // all 21 moduli enter
};

// Under a uniform strain every average equals the point value, so each stress
// grows by exactly sum_J C_IJ eps_J (Hooke's law) with the moduli the stencil uses.
TEST(GeneralStress, UniformStrainFollowsHookesLaw) {
    const HookeCase cases[] = {
        {"full stencil", 1.0f, 1.0f, true},
        {"nine moduli", -1.0f, 1.0f, false},
        {"full stencil tapered", 1.0f, 0.25f, true},
        {"fluid at zero taper", 1.0f, 0.0f, true},
    };
    const ModulusMatrix m;
    for (const HookeCase& hc : cases) {
        SCOPED_TRACE(hc.name);
        KernelTestPlane p(5, 5);
        FillUniformStrain(p, 5, 5);
        SetModuli(p, 2, 2, m);
        p.Model(2, 2)[0] = hc.ro;
        p.SetWindow(2, 2, 2, 2);
        dempf = hc.taper;
        UpdateTau(0, 1);

        // Moduli faded towards a fluid of bulk modulus C33 by the taper.
        double c[6][6];
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                const bool used = hc.full || (i < 3 && j < 3) || i == j;
                const bool normal = i < 3 && j < 3 && !(i == 2 && j == 2);
                c[i][j] = !used                ? 0.0
                          : normal             ? hc.taper * m.c[i][j] + (1.0 - hc.taper) * m.c[2][2]
                          : (i == 2 && j == 2) ? m.c[2][2]
                                               : hc.taper * m.c[i][j];
            }
        for (int i = 0; i < 6; ++i) {
            cd expected = kOldStress[i];
            for (int j = 0; j < 6; ++j)
                expected += c[i][j] * kStrain[j];
            const std::complex<float> got = p.Field(kStress[i], 2, 2);
            EXPECT_NEAR(got.real(), expected.real(), 2e-6) << "stress " << i;
            EXPECT_NEAR(got.imag(), expected.imag(), 2e-6) << "stress " << i;
        }
    }
}

// Two mechanisms with distinct records relax from distinct old memories:
// r' = alpha r - beta (H eps), the stress takes C_u eps + sum (r + r')/2, with
// unrelaxed moduli that scale the P modulus by FP and the shear modulus by FS.
TEST(GeneralStress, MemoryVariablesRelaxAndModuliBecomeUnrelaxed) {
    for (const bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "orthorhombic" : "general");
        KernelTestPlane p(5, 5);
        WithMechanisms(p, 2);
        FillUniformStrain(p, 5, 5);
        ModulusMatrix m;
        if (ortho)
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    if ((i < 3) != (j < 3) || (i >= 3 && j >= 3 && i != j)) m.c[i][j] = 0.0;
        SetModuli(p, 2, 2, m);
        p.Model(2, 2)[0] = ortho ? -1.0f : 1.0f;
        p.SetWindow(2, 2, 2, 2);
        const float dt = 1e-3f;
        const TViscoM_GPU rec[2] = {{0.05f, 0.08f, 2e-3f}, {0.03f, 0.02f, 5e-4f}};
        const int c = 2 * 5 + 2;
        cd oldMem[2][6];
        for (int l = 0; l < 2; ++l) {
            p.calc.m_pViscoM[c * 2 + l] = rec[l];
            std::complex<float>* r = &p.calc.m_pViscoG[c * 2 + l].r11;
            for (int s = 0; s < 6; ++s) {
                oldMem[l][s] = cd(0.1 * (s + 1) + l, -0.05 * s + 0.3 * l);
                r[s] = std::complex<float>(oldMem[l][s]);
            }
        }
        if (ortho)
            UpdateTau_Visco_ort(0, 1, 2, dt);
        else
            UpdateTau_Visco(0, 1, 2, dt);

        const double fp = 1.0 + rec[0].kp + rec[1].kp, fs = 1.0 + rec[0].ks + rec[1].ks;
        auto mech = [&](double kp, double ks, double mm[6][6]) {
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    mm[i][j] = 0.0;
            for (int i = 0; i < 3; ++i) {
                mm[i][i] = kp * m.c[i][i];
                mm[i + 3][i + 3] = ks * m.c[i + 3][i + 3];
            }
            // Off-diagonal normal moduli: lambda_ij = M - 2 mu with mu the shear
            // modulus of the pair's plane (C66 for 12, C55 for 13, C44 for 23).
            const int pairs[3][3] = {{0, 1, 5}, {0, 2, 4}, {1, 2, 3}};
            for (const auto& q : pairs) {
                const double mu = m.c[q[2]][q[2]];
                mm[q[0]][q[1]] = mm[q[1]][q[0]] = kp * (m.c[q[0]][q[1]] + 2.0 * mu) - 2.0 * ks * mu;
            }
        };
        cd sums[6] = {};
        for (int l = 0; l < 2; ++l) {
            double h[6][6];
            mech(rec[l].kp, rec[l].ks, h);
            const double x = double(dt) / rec[l].kd, alpha = (2.0 - x) / (2.0 + x),
                         beta = 2.0 * x / (2.0 + x);
            const std::complex<float>* r = &p.calc.m_pViscoG[c * 2 + l].r11;
            for (int s = 0; s < 6; ++s) {
                cd drive = 0.0;
                for (int j = 0; j < 6; ++j)
                    drive += h[s][j] * kStrain[j];
                const cd now = alpha * oldMem[l][s] - beta * drive;
                EXPECT_NEAR(r[s].real(), now.real(), 1e-6) << "mechanism " << l << " memory " << s;
                EXPECT_NEAR(r[s].imag(), now.imag(), 1e-6) << "mechanism " << l << " memory " << s;
                sums[s] += 0.5 * (oldMem[l][s] + now);
            }
        }
        // Unrelaxed: P moduli times FP, shear times FS, lambda_u = FP (lambda + 2 mu) - 2 FS mu.
        double cu[6][6];
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                cu[i][j] = m.c[i][j];
        for (int i = 0; i < 3; ++i) {
            cu[i][i] = fp * m.c[i][i];
            cu[i + 3][i + 3] = fs * m.c[i + 3][i + 3];
        }
        const int pairs[3][3] = {{0, 1, 5}, {0, 2, 4}, {1, 2, 3}};
        for (const auto& q : pairs) {
            const double mu = m.c[q[2]][q[2]];
            cu[q[0]][q[1]] = cu[q[1]][q[0]] = fp * (m.c[q[0]][q[1]] + 2.0 * mu) - 2.0 * fs * mu;
        }
        for (int i = 0; i < 6; ++i) {
            cd expected = kOldStress[i] + sums[i];
            for (int j = 0; j < 6; ++j)
                expected += cu[i][j] * kStrain[j];
            const std::complex<float> got = p.Field(kStress[i], 2, 2);
            EXPECT_NEAR(got.real(), expected.real(), 3e-6) << "stress " << i;
            EXPECT_NEAR(got.imag(), expected.imag(), 3e-6) << "stress " << i;
        }
    }
}

// A deterministic, irregular field over a plane with a void top row, layer
// strips on every side and a crossline wave number.
struct MixedPlane {
    static constexpr int kNx = 14, kNz = 12, kPml = 4;
    explicit MixedPlane(int L = 0, bool factors = true, int gx = kNx, int gz = kNz, int w = kPml,
                        bool aniso = false)
        : nx(gx), nz(gz), width(w), p(gx, gz, w, aniso) {
        if (L > 0) WithMechanisms(p, L);
        LayerCoefficients().Fill();
        const ModulusMatrix m;
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix) {
                for (const auto& ij : kPairs) {
                    const bool nine = ij[0] == ij[1] || (ij[0] <= 3 && ij[1] <= 3);
                    p.Modulus(ix, iz, ij[0], ij[1]) =
                        nine ? static_cast<float>(m.c[ij[0] - 1][ij[1] - 1] *
                                                  (1.0 + 0.01 * ((ix * 7 + iz) % 5)))
                             : 0.0f;
                }
                if (iz == 0) {
                    p.Model(ix, iz)[0] = 0.0f;
                    p.Modulus(ix, iz, 3, 3) = 0.0f;
                }
                for (int k = 0; k < 9; ++k)
                    p.Field(k, ix, iz) = std::complex<float>(std::sin(0.7 * ix + 1.3 * iz + k),
                                                             std::cos(1.1 * ix - 0.4 * iz + 2 * k));
            }
        if (factors) {
            lp.assign(nx * nz, 0.0f);
            ls.assign(nx * nz, 0.0f);
            for (int c = 0; c < nx * nz; ++c) {
                lp[c] = 0.99f - 0.001f * (c % 7);
                ls[c] = 0.98f - 0.002f * (c % 5);
            }
            LP = lp.data();
            LS = ls.data();
        }
        CompIk2 = std::complex<float>(0.0f, 0.05f);
        p.SetWindow(1, 1, nx - 2, nz - 2);
    }
    std::vector<std::complex<float>> Stresses() {
        std::vector<std::complex<float>> s;
        for (int c = 0; c < nx * nz; ++c)
            for (int k = 3; k < 9; ++k)
                s.push_back(p.calc.m_pField[9 * c + k]);
        return s;
    }
    // Layer memories of the velocity differences (the stress update advances them).
    std::vector<std::complex<float>> Memories() {
        std::vector<std::complex<float>> s;
        const std::complex<float>* side[] = {pml.pmlU1L, pml.pmlU2L, pml.pmlU3L,
                                             pml.pmlU1R, pml.pmlU2R, pml.pmlU3R};
        const std::complex<float>* tb[] = {pml.pmlU1T, pml.pmlU2T, pml.pmlU3T,
                                           pml.pmlU1B, pml.pmlU2B, pml.pmlU3B};
        for (auto a : side)
            s.insert(s.end(), a, a + width * nz);
        for (auto a : tb)
            s.insert(s.end(), a, a + width * nx);
        return s;
    }
    void SetRoSign(float sign) {
        for (int iz = 1; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix)
                p.Model(ix, iz)[0] = sign;
    }
    const int nx, nz, width;
    KernelTestPlane p;
    std::vector<float> lp, ls;
};

// Without couplings the general stencil (either sign of slot 0) reproduces the
// orthorhombic kernel, layer memories included; the visco-elastic kernels with
// elastic records reproduce the elastic ones without attenuation factors.
TEST(GeneralStress, ZeroCouplingsGiveTheOrthorhombicResult) {
    std::vector<std::complex<float>> reference, referenceMem;
    {
        MixedPlane a;
        UpdateTau_ort(0, 1);
        reference = a.Stresses();
        referenceMem = a.Memories();
    }
    for (const float sign : {-1.0f, 1.0f}) {
        SCOPED_TRACE(sign < 0 ? "nine-modulus cells" : "full-stencil cells");
        MixedPlane b;
        b.SetRoSign(sign);
        UpdateTau(0, 1);
        const auto s = b.Stresses();
        const auto mem = b.Memories();
        ASSERT_EQ(s.size(), reference.size());
        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_EQ(s[i], reference[i]) << "value " << i;
        for (size_t i = 0; i < mem.size(); ++i)
            ASSERT_EQ(mem[i], referenceMem[i]) << "memory " << i;
    }

    std::vector<std::complex<float>> elastic;
    {
        MixedPlane a(0, false);
        UpdateTau_ort(0, 1);
        elastic = a.Stresses();
    }
    for (const bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "visco orthorhombic, elastic records" : "visco general, elastic records");
        MixedPlane b(2, true); // attenuation factors present but not read
        if (!ortho) b.SetRoSign(1.0f);
        const TViscoG before = b.p.calc.m_pViscoG[40];
        if (ortho)
            UpdateTau_Visco_ort(0, 1, 2, 1e-3f);
        else
            UpdateTau_Visco(0, 1, 2, 1e-3f);
        EXPECT_EQ(b.Stresses(), elastic);
        EXPECT_EQ(b.p.calc.m_pViscoG[40].r11, before.r11);
    }
}

// Stresses of a free-surface cell (void above): t23 = t13 = 0; the general
// visco-elastic kernel counts such cells in the extremes, the elastic one not.
TEST(GeneralStress, FreeSurfaceCellsAndExtremes) {
    for (const bool visco : {false, true}) {
        SCOPED_TRACE(visco ? "visco-elastic" : "elastic");
        KernelTestPlane p(5, 5);
        if (visco) WithMechanisms(p, 1);
        const ModulusMatrix m;
        SetModuli(p, 2, 2, m);
        p.Model(2, 2)[0] = 1.0f;
        p.Model(2, 1)[0] = 0.0f; // void above
        FillUniformStrain(p, 5, 5);
        p.SetWindow(2, 2, 2, 2);
        Tmin = Tmax = 0.0f;
        if (visco)
            UpdateTau_Visco(0, 1, 1, 1e-3f);
        else
            UpdateTau(0, 1);
        EXPECT_EQ(p.Field(kT23, 2, 2), std::complex<float>(0.0f, 0.0f));
        EXPECT_EQ(p.Field(kT13, 2, 2), std::complex<float>(0.0f, 0.0f));
        if (visco) {
            EXPECT_LT(Tmin, 0.0f);
            EXPECT_GT(Tmax, 0.0f);
        } else {
            EXPECT_EQ(Tmin, 0.0f);
            EXPECT_EQ(Tmax, 0.0f);
        }
    }
}

// Shares of any thread count cover the window once: bit-identical stresses.
TEST(GeneralStress, ThreadCountDoesNotChangeTheResult) {
    for (const int L : {0, 2}) {
        SCOPED_TRACE(L ? "visco-elastic" : "elastic");
        std::vector<std::complex<float>> one;
        for (const int threads : {1, 3, 7}) {
            MixedPlane a(L);
            a.SetRoSign(1.0f);
            if (L) {
                for (int c = 0; c < MixedPlane::kNx * MixedPlane::kNz * L; ++c)
                    a.p.calc.m_pViscoM[c] = TViscoM_GPU{0.04f, 0.06f, 2e-3f};
            }
            for (int t = 0; t < threads; ++t) {
                if (L)
                    UpdateTau_Visco(t, threads, L, 1e-3f);
                else
                    UpdateTau(t, threads);
            }
            if (threads == 1)
                one = a.Stresses();
            else
                EXPECT_EQ(a.Stresses(), one) << threads << " threads";
        }
    }
}

// Every layer memory of the plane's strips, each with its number of values:
// the velocity and stress memories, and those of the averaged strains when
// the plane has them.
std::vector<std::pair<std::complex<float>*, int>> StripMemories() {
    const int side = pml.width * pml.nz, topBottom = pml.width * pml.nx;
    std::vector<std::pair<std::complex<float>*, int>> all;
    for (auto* m : {pml.pmlU1L, pml.pmlU2L, pml.pmlU3L, pml.pmlU1R, pml.pmlU2R, pml.pmlU3R, pml.pmlT11L,
                    pml.pmlT13L, pml.pmlT12L, pml.pmlT11R, pml.pmlT13R, pml.pmlT12R})
        all.push_back({m, side});
    for (auto* m : {pml.pmlU1T, pml.pmlU2T, pml.pmlU3T, pml.pmlU1B, pml.pmlU2B, pml.pmlU3B, pml.pmlT33T,
                    pml.pmlT13T, pml.pmlT23T, pml.pmlT33B, pml.pmlT13B, pml.pmlT23B})
        all.push_back({m, topBottom});
    for (int q = 0; q < 8; ++q) {
        if (pml.pmlX8[q]) all.push_back({pml.pmlX8[q], side});
        if (pml.pmlZ8[q]) all.push_back({pml.pmlZ8[q], topBottom});
    }
    return all;
}

// The vectorised strip rows (which keep the rows a strip segment reads from
// one cell row to the next) give bit for bit what the cell-by-cell path gives,
// in both layer schemes and for shares that start and end inside rows. A plane
// with a single attenuation factor, all ones, takes the cell-by-cell path. The
// visco-elastic kernel with elastic records (whose split strips read each
// point from rows formed once per piece of a strip row) gives the same too.
// The grids give strip pieces shorter than a vector block and pieces of whole
// blocks with and without a remainder (the pieces of a row in the strips of
// the convolutional scheme; the split scheme's are two cells shorter), and
// strips wider than half the grid, whose middle cells lie in both opposite
// strips.
struct StripGrid {
    const char* name;
    int gx, gz, w;
};
const StripGrid kStripGrids[] = {
    {"pieces of 3 and 6 cells", MixedPlane::kNx, MixedPlane::kNz, MixedPlane::kPml},
    {"pieces of 11 and 16 cells", 40, 30, 12},
    {"pieces of 9 and 17 cells", 37, 26, 10},
    {"opposite strips overlapping", MixedPlane::kNx, MixedPlane::kNz, 8},
};

void ExpectVectorStripRowsMatch(const StripGrid& grid, bool aniso) {
    enum Path { kVector, kOneByOne, kViscoElasticRecords };
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split scheme" : "convolutional scheme");
        for (const int threads : {1, 3, 7}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            std::vector<std::complex<float>> results[3];
            for (const Path path : {kVector, kOneByOne, kViscoElasticRecords}) {
                const bool oneByOne = path == kOneByOne;
                const int L = path == kViscoElasticRecords ? 2 : 0;
                MixedPlane a(L, false, grid.gx, grid.gz, grid.w, aniso);
                a.SetRoSign(1.0f);
                // All 21 moduli below the void row, so every averaged strain enters.
                const ModulusMatrix m;
                for (int iz = 1; iz < grid.gz; ++iz)
                    for (int ix = 0; ix < grid.gx; ++ix)
                        SetModuli(a.p, ix, iz, m);
                // Void cells inside a side and the bottom strip: they keep their
                // stresses and feed no memory, and the cells below them are
                // free-surface cells.
                const int voids[2][2] = {{2, grid.gz / 2 - 1}, {grid.gx / 2, grid.gz - 3}};
                for (const auto& v : voids) {
                    a.p.Model(v[0], v[1])[0] = 0.0f;
                    a.p.Modulus(v[0], v[1], 3, 3) = 0.0f;
                }
                g_bUsePML_N = split;
                std::vector<float> ones(grid.gx * grid.gz, 1.0f);
                LP = oneByOne ? ones.data() : nullptr;
                LS = nullptr;
                // Memories that differ from strip to strip and cell to cell.
                const auto memories = StripMemories();
                for (size_t m = 0; m < memories.size(); ++m)
                    for (int j = 0; j < memories[m].second; ++j)
                        memories[m].first[j] =
                            std::complex<float>(0.1f * std::sin(0.3 * j + m), 0.05f * std::cos(0.7 * j - m));
                for (int t = 0; t < threads; ++t) {
                    if (L)
                        UpdateTau_Visco(t, threads, L, 1e-3f);
                    else
                        UpdateTau(t, threads);
                }
                std::vector<std::complex<float>>& r = results[path];
                r = a.Stresses();
                for (const auto& m : memories)
                    r.insert(r.end(), m.first, m.first + m.second);
            }
            for (const Path path : {kVector, kViscoElasticRecords}) {
                SCOPED_TRACE(path == kVector ? "vectorised rows" : "visco-elastic kernel");
                ASSERT_EQ(results[path].size(), results[kOneByOne].size());
                for (size_t i = 0; i < results[path].size(); ++i)
                    ASSERT_EQ(results[path][i], results[kOneByOne][i]) << "value " << i;
            }
        }
    }
}

// On every instruction set this processor runs: the vector widths differ.
TEST(GeneralStress, VectorStripRowsMatchTheCellByCellPath) {
    const KernelIsa chosen = SelectedKernelIsa();
    for (const KernelIsa isa : {KernelIsa::kGeneric, KernelIsa::kAvx2}) {
        if (!SelectKernelIsa(isa)) continue;
        SCOPED_TRACE(KernelIsaName(isa));
        for (const StripGrid& grid : kStripGrids)
            for (const bool aniso : {false, true}) {
                SCOPED_TRACE(grid.name);
                SCOPED_TRACE(aniso ? "memories of the averaged strains"
                                   : "no memories of the averaged strains");
                ExpectVectorStripRowsMatch(grid, aniso);
            }
    }
    SelectKernelIsa(chosen);
}

} // namespace

namespace {

// Split layer scheme: a cell at depth 1 or w-1 of a strip takes no correction
// (its stresses follow Hooke's law of the plain uniform strain), cells at depth
// 2 .. w-2 are corrected by the velocity memories, and every strip cell feeds the
// stress memory that the velocity update differences.
TEST(GeneralStress, SplitLayerCorrectsOnlyTheStripInterior) {
    const int w = 5, gx = 16, gz = 16;
    const ModulusMatrix m;
    const LayerCoefficients coeff;
    for (int depth = 1; depth <= w - 1; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        KernelTestPlane p(gx, gz, w);
        g_bUsePML_N = true;
        coeff.Fill();
        FillUniformStrain(p, gx, gz);
        // Layer-filtered velocities that vary along the strip depth.
        for (int iz = 0; iz < w; ++iz)
            for (int ix = 0; ix < gx; ++ix) {
                const int j = static_cast<int>(pml.EdgeIndex(CPml25D::kTop, ix, iz)); // iz = j % w
                *StripCell(pml.pmlU1T, CPml25D::kTop, ix, iz) =
                    std::complex<float>(0.01f * (j % w), 0.002f * j);
                *StripCell(pml.pmlU2T, CPml25D::kTop, ix, iz) = std::complex<float>(-0.02f * (j % w), 0.001f);
                *StripCell(pml.pmlU3T, CPml25D::kTop, ix, iz) =
                    std::complex<float>(0.03f * (j % w) * (j % w), -0.01f);
            }
        SetModuli(p, 7, depth, m);
        p.Model(7, depth)[0] = 1.0f;
        p.SetWindow(7, depth, 7, depth);
        UpdateTau(0, 1);

        cd hooke = kOldStress[2];
        for (int j = 0; j < 6; ++j)
            hooke += m.c[2][j] * kStrain[j];
        const std::complex<float> t33 = p.Field(kT33, 7, depth);
        const bool corrected = depth >= 2 && depth <= w - 2;
        if (corrected)
            EXPECT_GT(std::abs(cd(t33) - hooke), 1e-3);
        else
            EXPECT_NEAR(std::abs(cd(t33) - hooke), 0.0, 2e-6);
        // Memory fed from zero: A * t33 with the half-cell coefficient of the top strip.
        const std::complex<float> fed = *StripCell(pml.pmlT33T, CPml25D::kTop, 7, depth);
        EXPECT_NEAR(fed.real(), coeff.azht * t33.real(), 1e-6);
        EXPECT_NEAR(fed.imag(), coeff.azht * t33.imag(), 1e-6);
    }
}

} // namespace
