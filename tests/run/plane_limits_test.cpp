// What a plane refuses by itself, past the checks a run makes when its task
// is read (a per-shot model file is read only when its shot comes): a plane
// whose wave field stays exactly zero fails, as its gathers would be empty,
// and a plane beyond the kernels' index range is not set up.
#include <gtest/gtest.h>

#include <string>

#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/RunControl.h"

namespace {

// A 200 x 100 m void (no P-velocity, no density) without a visible surface,
// one shot in its middle and receivers every 20 m, 30 m deep.
const char* const kVoid =
    "lbh= 'Void'\nlbx= 0 200 10\nlby= 0 100 10\nlbt= 0 0.12 0.001\ngx= 0 200 10\ngy= 0 100 10\n"
    "gt= 0 0.12 0.001\nfx= 20 180 20\nfz= 30 30 0\nfy= 0 0 100\nft= 0 0.12 0.002\nsx= 100 100 10\nsz= 50 50 "
    "0\n"
    "sy= 0 0 40\nst= 0 30 25\nmx= 0 0 1000\ngcn= 1 0 0 0 1\ngcr= -1 0 0 1 525312 96\n"
    "afx= afz= 20 30 40 30 60 30 80 30 100 30 120 30 140 30 160 30 180 30\nasx= asz= 100 50\n"
    "lh= 'Nothing' lx= lz= -10 -10 210 -10 210 110 -10 110 lp= 0 lq= 0 lr= 0\nver5.0\nPrSig=1\n";

// Reads a task of the void model at dx = dz = 10 m into calc.
void ReadVoidTask(CCalc25D& calc) {
    WriteTextFile("void.vek", kVoid);
    WriteTextFile("runtask.ini", "[modeling]\nModel Name = void.vek\n[2.5D]\ndx = 10\ndz = 10\n"
                                 "dt = 0.001\nNumber of k2 = 1\n[optimization]\nthreads per process = 2\n");
    int type, first = 0, last = 0, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    Printed(
        [&] { ASSERT_EQ(ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead); });
}

} // namespace

TEST(PlaneLimits, APlaneWhereNothingMovesFailsAndLeavesNoPlaneFiles) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
    ReadVoidTask(calc);
    ASSERT_TRUE(CreateTempFolder(true));
    g_Doc.m_ExplPoints.SetCurPoint(1);
    ASSERT_TRUE(CreateTempFolder(false));
    calc.m_nShot = 1;
    bool computed = true;
    const std::string printed = Printed([&] { computed = sim25_calc_step(calc, 0.0125, 0, 100); });
    EXPECT_FALSE(computed) << printed;
    EXPECT_NE(printed.find("Error! Shot 1, k2=0.0125 of the model 'void.vek': nothing moved: the wave field "
                           "stayed exactly zero"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Saving shotgathers"), std::string::npos) << printed;
    EXPECT_TRUE(FilesUnder("void/1").empty());
}

TEST(PlaneLimits, APlaneBeyondTheKernelsIndexRangeIsNotSetUp) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
    ReadVoidTask(calc);
    // The 200 m x 100 m window and its border of 58 cells at 1 cm: 20117 x
    // 10117 cells, 22 values each, beyond an int index.
    calc.m_fDx = calc.m_fDz = 0.01f;
    int result = 0;
    const std::string printed = Printed([&] { result = InitModel(calc, 1, false); });
    EXPECT_EQ(result, kInitModelFailed) << printed;
    EXPECT_NE(
        printed.find("Error! The plane of shot 1 at a step of 0.01 m would have more than 97612893 cells"),
        std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Required memory"), std::string::npos) << printed;
}
