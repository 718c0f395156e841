// Memory of the plane calculator: the fixed layout the kernels, the recovery
// files and the GPU upload rely on, and the arrays each configuration gets.
#include <gtest/gtest.h>

#include "KernelTestPlane.h"

namespace {

// Slot of every modulus global in a cell, from the layout table: slots 1..6 hold
// C11 C22 C33 C44 C55 C66, 7..11 C12..C16, 12..15 C23..C26, 16..18 C34..C36,
// 19, 20 C45, C46, and 21 C56.
TEST(Calc25DLayout, KernelGlobalsPointAtTheirSlotsAndComponents) {
    KernelTestPlane p(3, 2);
    struct Case {
        const char* name;
        float* global;
        int slot;
    } moduli[] = {
        {"A11", A11, 1},  {"A22", A22, 2},  {"A33", A33, 3},  {"A44", A44, 4},  {"A55", A55, 5},
        {"A66", A66, 6},  {"A12", A12, 7},  {"A13", A13, 8},  {"A14", A14, 9},  {"A15", A15, 10},
        {"A16", A16, 11}, {"A23", A23, 12}, {"A24", A24, 13}, {"A25", A25, 14}, {"A26", A26, 15},
        {"A34", A34, 16}, {"A35", A35, 17}, {"A36", A36, 18}, {"A45", A45, 19}, {"A46", A46, 20},
        {"A56", A56, 21},
    };
    // Slot 0 of a cell is the density, so Ro is the start of the model array.
    EXPECT_EQ(Ro, p.calc.m_pModel);
    for (const Case& c : moduli) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.global, p.calc.m_pModel + c.slot);
    }
    std::complex<float>* const fields[9] = {v1, v2, v3, t11, t22, t33, t23, t13, t12};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(fields[k], p.calc.m_pField + k) << "component " << k;
    // The calculator's own pointer tables: stresses in Voigt order 11 22 33 23 13 12.
    EXPECT_EQ(p.calc.m_pTau[3], t23);
    EXPECT_EQ(p.calc.m_pTau[5], t12);
    EXPECT_EQ(p.calc.m_pU[1], v2);
    // The getters return the address of a pointer-table entry, hence the dereference. Their
    // indices count from 1, while m_pTau and m_pU above count from 0.
    EXPECT_EQ(*p.calc.GetLambda(1, 1, 1, 1), A11);
    // The index pairs 23 and 13 are Voigt 4 and 5, which selects C45.
    EXPECT_EQ(*p.calc.GetLambda(2, 3, 1, 3), A45);
    EXPECT_EQ(*p.calc.GetA(3, 1), A13);
    EXPECT_EQ(p.calc.GetTau(1, 3), p.calc.GetTau(3, 1));
    EXPECT_EQ(*p.calc.GetTau(3, 1), t13);
    // Row strides in array elements for 3 columns: 22 * 3 = 66 model floats and 9 * 3 = 27 field
    // components.
    EXPECT_EQ(nxr, 66);
    EXPECT_EQ(nxc, 27);
    // The per-cell velocity, density and S-velocity arrays follow one another.
    EXPECT_EQ(Density, PVelocity + 6);
    EXPECT_EQ(SVelocity, PVelocity + 12);
}

TEST(Calc25DLayout, AccessorsAddressTheCurrentCell) {
    KernelTestPlane p(4, 3);
    // Cell (3, 2) of a plane 4 wide is 2 * 4 + 3 = 11. The returned value is the offset in the
    // model array, 242, not the cell number.
    EXPECT_EQ(p.calc.SetPos(3, 2), 22 * 11);
    EXPECT_EQ(p.calc.Ai(2, 3), p.calc.m_pModel + 22 * 11 + 12);
    EXPECT_EQ(p.calc.tau13(), p.calc.m_pField + 9 * 11 + 7);
    EXPECT_EQ(p.calc.u3(), p.calc.m_pField + 9 * 11 + 2);
    EXPECT_EQ(p.calc.SVel(), SVelocity + 11);
}

TEST(Calc25DMemory, ArraysFollowTheConfiguration) {
    struct Case {
        const char* name;
        int mechanisms;
        bool attenuation;
        int gpu;
        bool hasAtts, hasViscoM, hasViscoG;
    } cases[] = {
        {"elastic", 0, false, 0, false, false, false},
        {"elastic with attenuation", 0, true, 0, true, false, false},
        {"visco on the CPU", 3, true, 0, false, true, true},
        {"visco on the GPU", 3, true, 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of calc, so it is destroyed after the calculator in each round.
        KernelGlobalsGuard guard;
        g_bUsePML = false;
        g_nGPU = c.gpu;
        CCalc25D calc(6, 5, 0.001f, 10.0f, 10.0f);
        // The configuration is set before AllocateMemory because the choice of arrays is made
        // there.
        calc.m_nL = c.mechanisms;
        calc.m_bAttenuation = c.attenuation;
        ASSERT_TRUE(calc.AllocateMemory());
        EXPECT_EQ(calc.m_pAttsP != nullptr, c.hasAtts);
        EXPECT_EQ(calc.m_pAttsS != nullptr, c.hasAtts);
        // Compared in every case, so where no attenuation arrays are expected the globals have to
        // be null as well.
        EXPECT_EQ(LP, calc.m_pAttsP);
        EXPECT_EQ(LS, calc.m_pAttsS);
        EXPECT_EQ(calc.m_pViscoM != nullptr, c.hasViscoM);
        EXPECT_EQ(calc.m_pViscoG != nullptr, c.hasViscoG);
        if (c.hasViscoM) {
            // One record per mechanism and cell: 3 mechanisms on 6 x 5 cells. The literal 3 fits
            // both visco cases; a case with another count needs it changed.
            for (int r = 0; r < 3 * 30; ++r) {
                ASSERT_EQ(calc.m_pViscoM[r].kp, 0.0f);
                ASSERT_EQ(calc.m_pViscoM[r].ks, 0.0f);
                ASSERT_EQ(calc.m_pViscoM[r].kd, 1.0f);
            }
        }
        if (c.hasViscoG) {
            // Reading the last record checks the extent of the array as well as its zero start.
            EXPECT_EQ(calc.m_pViscoG[3 * 30 - 1].r12, std::complex<float>(0.0f, 0.0f));
        }
    }
}

TEST(Calc25DMemory, ReallocationFreeingAndEmptyGrid) {
    KernelGlobalsGuard guard;
    g_bUsePML = false;
    CCalc25D calc(5, 4, 0.001f, 10.0f, 10.0f);
    calc.m_bAttenuation = false;
    ASSERT_TRUE(calc.AllocateMemory());
    // The grid is changed by hand between two allocations without a call to FreeMemory, so the
    // second allocation has to replace the arrays itself.
    calc.m_nx = 7;
    calc.m_nz = 6;
    ASSERT_TRUE(calc.AllocateMemory());
    EXPECT_EQ(nx, 7);
    EXPECT_EQ(nz, 6);
    // The new arrays cover the new grid and start at zero.
    EXPECT_EQ(calc.m_pField[9 * 42 - 1], std::complex<float>(0.0f, 0.0f));
    // The last float of 42 cells, index 923, lies well beyond the 440 floats of the first 5 x 4
    // grid.
    EXPECT_EQ(calc.m_pModel[22 * 42 - 1], 0.0f);
    calc.FreeMemory();
    // The second call checks that freeing an already freed calculator does no harm.
    calc.FreeMemory();
    EXPECT_EQ(calc.m_pModel, nullptr);
    EXPECT_EQ(calc.m_pField, nullptr);
    // The kernel globals only borrow the calculator's arrays, so they must be cleared with them or
    // they would dangle.
    EXPECT_EQ(Ro, nullptr);
    EXPECT_EQ(A56, nullptr);
    EXPECT_EQ(t12, nullptr);
    EXPECT_EQ(PVelocity, nullptr);
    EXPECT_EQ(calc.m_pU[0], nullptr);

    calc.m_nx = 0;
    calc.m_nz = 0;
    // An empty grid counts as success and still gets a non-null field pointer, so a null pointer
    // does not indicate zero cells.
    EXPECT_TRUE(calc.AllocateMemory());
    EXPECT_NE(calc.m_pField, nullptr);
}

TEST(Calc25DMemory, FreeingClearsBorrowedRelaxationAndAttenuationGlobals) {
    KernelGlobalsGuard guard;
    g_bUsePML = false;
    CCalc25D calc(5, 4, 0.001f, 10.0f, 10.0f);
    calc.m_nL = 2;
    ASSERT_TRUE(calc.AllocateMemory());
    // The globals are pointed at the calculator's own arrays by hand; they would keep the freed
    // addresses unless FreeMemory resets them too.
    VM = calc.m_pViscoM;
    VG = calc.m_pViscoG;
    calc.FreeMemory();
    EXPECT_EQ(VM, nullptr);
    EXPECT_EQ(VG, nullptr);
}

} // namespace
