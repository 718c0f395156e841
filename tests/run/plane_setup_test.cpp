// The plane set-up, cell by cell: bodies, the three surface kinds, border and
// window edges, parameter grids, quality factors, and when a shot's material
// is built again.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"

namespace {

// A 100 x 60 m model at 10 m: a sediment whose top steps from 15 m (x < 45)
// to the surface, rock below 35 m and a lens inside the rock at x = 55..65,
// z = 38..52. Shots at x = 20, 80, 80 (10 m deep) and receivers at x = 20, 30,
// 40 on the surface, each window reaching 30 m beyond its shot and receivers:
// x = 0..70 for shot 1, the whole model for shots 2 and 3.
std::string SetupModel(unsigned surfaceBits, const std::string& extraBody = "") {
    const unsigned flags = 524288u | surfaceBits; // explicit shots
    return "lbh= 'Setup'\nlbx= 0 100 10\nlby= 0 60 10\nlbt= 0 0.05 0.001\ngx= 0 100 10\ngy= 0 60 10\n"
           "gt= 0 0.05 0.001\nfx= 20 40 10\nfz= 0 0 0\nfy= 0 0 100\nft= 0 0.05 0.002\nsx= 20 80 60\nsz= 10 "
           "10 0\n"
           "sy= 0 0 40\nst= 0 30 25\nmx= 0 0 30\ngcn= 3 0 0 0 1\ngcr= -1 0 0 3 " +
           std::to_string(flags) +
           " 96\n"
           "asx= asz= 20 10 80 10 80 10\n"
           "lh= 'Sediment' lx= lz= 0 15 45 15 45 -5 100 -5 100 35 0 35 lp= 1500 lq= 1900 lr= 700\n"
           "lh= 'Rock' lx= lz= 0 35 100 35 100 65 0 65 lp= 3000 lq= 2400 lr= 1700\n"
           "lh= 'Lens' lx= lz= 55 38 65 38 65 52 55 52 lp= 2500 lq= 2200 lr= 1300\n" +
           extraBody + "ver5.0\nPrSig=1\n";
}

const unsigned kFreeSurface = 0x200000u | 0x8000000u;
const unsigned kStaticSurface = 0x200000u;
const unsigned kInvisibleSurface = 0;
const unsigned kAttenuation = 0x4000000u;

struct ShotSetup {
    std::unique_ptr<CCalc25D> calc;
    int code = -100;
    std::string printed;
};

// Reads the task on the model and sets up the plane of shot. The previous
// calculator of s goes first: the kernel globals lead to one calculator at a time.
void SetUpShot(ShotSetup& s, const std::string& model, int shot, const std::string& taskExtra = "") {
    s.calc.reset();
    WriteTextFile("setup.vek", model);
    WriteTextFile("runtask.ini", "[modeling]\nModel Name = setup.vek\n" + taskExtra +
                                     "\n[2.5D]\ndx = 10\ndz = 10\ndt = 0.001\nNumber of k2 = 1\n");
    s.calc.reset(new CCalc25D(400, 340, 5e-5f, 10.0f, 10.0f));
    s.code = -100;
    int type, first, last, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    s.printed = Printed([&] {
        first = last = 0;
        if (ReadTask(*s.calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines) != kTaskRead) return;
        s.code = InitModel(*s.calc, shot, false);
    });
}

struct Material {
    float vp, rho, vs;
};

// Material of plane cell (j, i).
Material At(CCalc25D& calc, int j, int i) {
    calc.SetPos(j, i);
    return {*calc.PVel(), *calc.Dens(), *calc.SVel()};
}

// Plane cell of model point (x, z) in a window that starts at x = 0.
int Column(const CCalc25D& calc, double x) {
    return calc.m_nBorder + static_cast<int>(x / 10);
}
int Row(const CCalc25D& calc, double z) {
    return calc.m_nBorder + static_cast<int>(z / 10);
}

const Material kSediment = {1500, 1900, 700};
const Material kRock = {3000, 2400, 1700};
const Material kLens = {2500, 2200, 1300};

void ExpectMaterial(const Material& got, const Material& want) {
    EXPECT_EQ(got.vp, want.vp);
    EXPECT_EQ(got.rho, want.rho);
    EXPECT_EQ(got.vs, want.vs);
}

} // namespace

TEST(PlaneSetup, BodiesFillTheirCellsAndTheBorderRepeatsTheEdges) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    ShotSetup s;
    SetUpShot(s, SetupModel(kInvisibleSurface), 1);
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    CCalc25D& c = *s.calc;
    // Window of shot 1: x 0 .. 70 m, 8 columns and 7 rows inside a 58-cell border.
    EXPECT_EQ(c.m_nx, 8 + 116);
    EXPECT_EQ(c.m_nz, 7 + 116);
    EXPECT_EQ(c.m_rcArea.left, 0.0);
    EXPECT_EQ(c.m_rcArea.right, 70.0);
    ExpectMaterial(At(c, Column(c, 20), Row(c, 20)), kSediment);
    ExpectMaterial(At(c, Column(c, 50), Row(c, 0)), kSediment);
    ExpectMaterial(At(c, Column(c, 30), Row(c, 50)), kRock);
    ExpectMaterial(At(c, Column(c, 60), Row(c, 40)), kLens);
    // The last model column (x = 70, rock at 40 m) repeats the one before it.
    ExpectMaterial(At(c, Column(c, 70), Row(c, 40)), kLens);
    // Border cells repeat the nearest cell of the window.
    ExpectMaterial(At(c, 0, Row(c, 40)), kRock);
    ExpectMaterial(At(c, c.m_nx - 1, Row(c, 40)), kLens);
    ExpectMaterial(At(c, Column(c, 30), c.m_nz - 1), kRock);
    // Surface rows: 20 m deep left of the step, at the top right of it.
    ASSERT_EQ(c.m_vSurfaceRow.size(), static_cast<size_t>(c.m_nx));
    EXPECT_EQ(c.m_vSurfaceRow[Column(c, 30)], Row(c, 20));
    EXPECT_EQ(c.m_vSurfaceRow[Column(c, 50)], Row(c, 0));
    // Receivers at 20, 30, 40 m on the sediment's top, 15 m deep: the row of 20 m.
    const std::vector<int> receivers = {Row(c, 20) * c.m_nx + Column(c, 20),
                                        Row(c, 20) * c.m_nx + Column(c, 30),
                                        Row(c, 20) * c.m_nx + Column(c, 40)};
    EXPECT_EQ(c.m_vReceivers, receivers);
}

TEST(PlaneSetup, CellsAboveTheSurfaceFollowTheSurfaceKind) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    struct Case {
        const char* name;
        unsigned bits;
        Material above; // the cell 10 m deep at x = 30 m, above the sediment's top
    };
    const Case cases[] = {
        {"free", kFreeSurface, {0, 0, 0}},
        {"static", kStaticSurface, {300, 100000, 0}},
        {"invisible", kInvisibleSurface, kSediment},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ShotSetup s;
        SetUpShot(s, SetupModel(k.bits), 1);
        ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
        CCalc25D& c = *s.calc;
        ExpectMaterial(At(c, Column(c, 30), Row(c, 10)), k.above);
        ExpectMaterial(At(c, Column(c, 30), Row(c, 0)), k.above);
        ExpectMaterial(At(c, Column(c, 30), 1), k.above);
        // Row 0 of the plane takes the material where the column's surface lies.
        ExpectMaterial(At(c, Column(c, 30), 0), kSediment);
        ExpectMaterial(At(c, Column(c, 30), Row(c, 20)), kSediment);
    }
}

TEST(PlaneSetup, ShearOffAndPerCentParametersAreCorrected) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // The rock's epsilon is given in per cent: 12 stands for 0.12.
    std::string model = SetupModel(kInvisibleSurface);
    model.replace(model.find("lh= 'Rock'"), 10, "lh= 'Rock' ls= 65536 lac= 12");
    ShotSetup s;
    SetUpShot(s, model, 1, "Shear Velocity = 0");
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    CCalc25D& c = *s.calc;
    EXPECT_EQ(At(c, Column(c, 30), Row(c, 50)).vs, 0.0f);
    c.SetPos(Column(c, 30), Row(c, 50));
    // VTI: C11 = C33 (1 + 2 epsilon).
    EXPECT_NEAR(*c.Ai(1, 1) / *c.Ai(3, 3), 1.24, 1e-5);
}

TEST(PlaneSetup, ParameterGridsAndWhenBodiesPrevail) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // A P-velocity raster over the model: 11 x 7 nodes, 2000 + 10 x + z m/s.
    std::vector<float> vp;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 11; ++i)
            vp.push_back(2000.0f + 100.0f * i + 10.0f * j);
    ASSERT_TRUE(WriteQvfGrid("raster.qvf", "P", 11, 7, 0, 10, 0, 10, {vp}));
    const auto rasterAt = [&](double x, double z) {
        return vp[static_cast<size_t>(z / 10) * 11 + static_cast<size_t>(x / 10)];
    };

    // Bodies prevail, except body 0 (the sediment), which never overrides a grid.
    ShotSetup s;
    SetUpShot(s, SetupModel(kInvisibleSurface), 1, "Raster Model = raster.qvf");
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    CCalc25D& c = *s.calc;
    EXPECT_EQ(At(c, Column(c, 30), Row(c, 20)).vp, rasterAt(30, 20));
    EXPECT_EQ(At(c, Column(c, 30), Row(c, 50)).vp, kRock.vp);
    // Density without a density grid: none from the raster, so the correlation's.
    const float rho = At(c, Column(c, 30), Row(c, 20)).rho;
    EXPECT_EQ(rho, static_cast<float>(g_Doc.m_Header.m_Aproximator.Interpolate(0, 1, rasterAt(30, 20))));

    // With "use polygons" off the raster rules everywhere.
    SetUpShot(s, SetupModel(kInvisibleSurface), 1, "Raster Model = raster.qvf\nuse polygons = 0");
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    EXPECT_EQ(At(*s.calc, Column(*s.calc, 30), Row(*s.calc, 50)).vp, rasterAt(30, 50));
    EXPECT_EQ(At(*s.calc, Column(*s.calc, 60), Row(*s.calc, 40)).vp, rasterAt(60, 40));

    // A raster beside the window leaves nothing to fill.
    ASSERT_TRUE(WriteQvfGrid("beside.qvf", "P", 11, 7, -500, 10, 0, 10, {vp}));
    SetUpShot(s, SetupModel(kInvisibleSurface), 1, "Raster Model = beside.qvf");
    EXPECT_EQ(s.code, kInitModelNoOverlap);
    EXPECT_NE(s.printed.find("Model/grid mismatch: the model X=0..70, the grid X=-500..-400."),
              std::string::npos)
        << s.printed;
}

TEST(PlaneSetup, AShotsMaterialIsBuiltAgainOnlyWhenItsWindowMoves) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    ShotSetup s;
    SetUpShot(s, SetupModel(kFreeSurface), 1);
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    CCalc25D& c = *s.calc;
    struct Step {
        int shot;
        bool receiversOnly;
        int result;
    };
    // Shot 1: x 0..70; shots 2 and 3: x 0..100. A receivers-only set-up moves
    // the window without building, so the next full set-up builds.
    const Step steps[] = {{1, false, kInitModelKept},     {2, false, kInitModelBuilt},
                          {3, false, kInitModelKept},     {2, false, kInitModelKept},
                          {1, true, kInitModelReceivers}, {1, false, kInitModelBuilt}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shot);
        int result = -100;
        const std::string printed = Printed([&] { result = InitModel(c, step.shot, step.receiversOnly); });
        EXPECT_EQ(result, step.result);
        const bool built =
            printed.find(".. Model preparation for shot # " + std::to_string(step.shot)) != std::string::npos;
        EXPECT_EQ(built, step.result == kInitModelBuilt);
        EXPECT_EQ(c.m_nShot, step.shot);
    }
    EXPECT_EQ(c.m_rcArea.right, 70.0);
}

TEST(PlaneSetup, QualityFactorsKeepTheAttenuationOfEveryWindow) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // Elastic plane with quality factors in the rock: attenuation stays on.
    std::string model = SetupModel(kAttenuation);
    model.replace(model.find("lh= 'Rock'"), 10, "lh= 'Rock' laa= 80 lab= 40");
    ShotSetup s;
    SetUpShot(s, model, 1);
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    EXPECT_TRUE(s.calc->m_bAttenuation);
    EXPECT_EQ(InitModel(*s.calc, 2, false), kInitModelBuilt);
    EXPECT_TRUE(s.calc->m_bAttenuation);

    // Relaxation mechanisms without any quality factor: an elastic plane.
    SetUpShot(s, SetupModel(kAttenuation), 1, "\n[ViscoElastic]\nL = 3");
    ASSERT_EQ(s.code, kInitModelBuilt) << s.printed;
    EXPECT_EQ(s.calc->m_nL, 0);
    EXPECT_FALSE(s.calc->m_bAttenuation);
    EXPECT_NE(s.printed.find("Downgrading to Elastic simulation."), std::string::npos);
}
