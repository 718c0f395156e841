// Task keys against what they steer: one table of task variants, each read
// on a small model, with the settings of the calculator, the document and
// the run that the variant must leave (and the plane of a time section).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "model/GridAnizotropy.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "tracefiles/SdsPC.h"

namespace {

// A homogeneous 200 x 100 m medium, one shot at (100, 50), nine receivers
// listed 30 m deep from x = 20.
const char* const kModel =
    "lbh= 'Homogeneous'\nlbx= 0 200 10\nlby= 0 100 10\nlbt= 0 0.12 0.001\ngx= 0 200 10\ngy= 0 100 10\n"
    "gt= 0 0.12 0.001\nfx= 20 180 20\nfz= 30 30 0\nfy= 0 0 100\nft= 0 0.12 0.002\nsx= 100 100 10\n"
    "sz= 50 50 0\nsy= 0 0 40\nst= 0 30 25\nmx= 0 0 1000\ngcn= 1 0 0 0 1\ngcr= -1 0 0 1 525312 96\n"
    "afx= afz= 20 30 40 30 60 30 80 30 100 30 120 30 140 30 160 30 180 30\nasx= asz= 100 50\n"
    "lh= 'Rock' lx= lz= -10 -10 210 -10 210 110 -10 110 lp= 2400 lq= 2200 lr= 1300\nver5.0\nPrSig=1\n";

// Reads the global document, not the calculator, so the result shows what the latest ReadTask
// stored there.
const char* GridFileName(int slot) {
    return g_Doc.m_GridAnizotropy.m_szFileName[slot];
}

// The added lines must begin with a section header, because Task files each key under the last
// header it met. The check runs once the task has been read and before the test puts the globals
// back, so it may look at the calculator, g_Doc and the run's globals alike.
struct KeyCase {
    const char* name;
    const char* lines; // task sections and keys added to the base task
    std::function<void(CCalc25D&)> check;
};

// The cases run in this order within one test, and the first failure ends it, so cases further
// down are then not reached.
const KeyCase kCases[] = {
    {"defaults", "",
     [](CCalc25D& c) {
         EXPECT_FALSE(c.m_bApparentVelocity);
         EXPECT_FALSE(c.m_bTimeSection);
         EXPECT_FALSE(c.m_bUseImpedance);
         EXPECT_TRUE(c.m_bAniso);
         EXPECT_TRUE(g_bUsePML);
         EXPECT_EQ(c.m_nRadialShots, 0);
         EXPECT_FALSE(c.m_bHorizontalLayers);
         // Running to GRID_FILE_COUNT takes in every slot, so a slot added later must also start
         // out empty.
         for (int slot = 0; slot < GRID_FILE_COUNT; ++slot)
             EXPECT_STREQ(GridFileName(slot), "") << "slot " << slot;
         EXPECT_TRUE(g_Doc.m_bMergeQvf && g_Doc.m_bMergeSgy);
         EXPECT_TRUE(g_Doc.m_bSgyComponentX && g_Doc.m_bSgyComponentY && g_Doc.m_bSgyComponentZ &&
                     g_Doc.m_bSgyComponentC);
         // The document's QVF switch is on by default while the run's own switch is 0. They are
         // separate settings and have to be checked separately.
         EXPECT_EQ(g_bMergeQVF, 0);
         EXPECT_EQ(g_bMergeSGY, 1);
         EXPECT_EQ(g_bDeleteOriginalQVFs, 1);
         EXPECT_EQ(g_bDeleteTemporaryFiles, 1);
         EXPECT_EQ(g_Monitor.enable, 0);
         // Order 1 is also the fallback for a value out of range: the case further down that asks
         // for order 5 ends up with 1.
         EXPECT_EQ(g_nK2InterpolationOrder, 1);
         EXPECT_FALSE(c.m_b3dTraces);
         EXPECT_FALSE(c.m_bProfile);
         EXPECT_FALSE(c.m_bFoot);
         EXPECT_EQ(CSdsPC::bFOOTinHeaders, 0);
     }},
    {"apparent velocities with relaxation mechanisms", "[ViscoElastic]\nL = 3\nUseApparentVelocity = 1\n",
     [](CCalc25D& c) {
         // The velocity switch depends on this count. The next case sets the same key without L
         // and expects the switch to stay off.
         EXPECT_EQ(c.m_nL, 3);
         EXPECT_TRUE(c.m_bApparentVelocity);
     }},
    {"apparent velocities without relaxation mechanisms", "[ViscoElastic]\nUseApparentVelocity = 1\n",
     [](CCalc25D& c) { EXPECT_FALSE(c.m_bApparentVelocity); }},
    {"time section", "[modeling]\nTime Section = 1\n",
     [](CCalc25D& c) {
         EXPECT_TRUE(c.m_bTimeSection);
         // The plane records at its source cell alone.
         ASSERT_GE(InitModel(c, 1, true), 0);
         // The size is asserted first, since the next check reads element 0.
         ASSERT_EQ(c.m_vReceivers.size(), 1u);
         const int b = c.m_nBorder;
         // Cells are numbered row by row, m_nx to a row, with the border in front of both indices.
         // On the 10 m grid the source at (100, 50) is column 10 and row 5 of the model, hence
         // column b + 10 of row b + 5.
         EXPECT_EQ(c.m_vReceivers[0], (b + 5) * c.m_nx + b + 10);
     }},
    {"impedance of a point source", "[2.5D]\nUseImpedance = 1\n",
     [](CCalc25D& c) { EXPECT_FALSE(c.m_bUseImpedance); }},
    {"isotropic", "[2.5D]\nAnisotropic = 0\n", [](CCalc25D& c) { EXPECT_FALSE(c.m_bAniso); }},
    {"damping border", "[2.5D]\nPML = 0\n", [](CCalc25D&) { EXPECT_FALSE(g_bUsePML); }},
    {"azimuth range", "[VSP]\nAzimuth Start = -20\nAzimuth Stop = 100\nAzimuth Step = 45\n",
     [](CCalc25D& c) {
         // Start raised to 0: azimuths 0, 45 and 90 around the receiver at x = 20, 80 m away.
         EXPECT_EQ(c.m_nRadialShots, 3);
         const auto& shots = g_Doc.m_ExplPoints.m_vPoints;
         ASSERT_EQ(shots.size(), 3u);
         // The radius is the distance from the receiver at 20 to the shot at 100. The expected x
         // values are thus 100, about 76.57 and 20.
         const double x[3] = {100, 20 + 80 * std::cos(M_PI / 4), 20};
         for (int s = 0; s < 3; ++s)
             EXPECT_NEAR(shots[static_cast<size_t>(s)].x, x[s], 1e-3) << "shot " << s + 1;
     }},
    {"horizontal layers", "[VSP]\nRadial Shots = 4\nHorizontal Layers = 1\n",
     [](CCalc25D& c) {
         // The flag needs radial shots as well: the next case gives the same key without them and
         // expects it to be off.
         EXPECT_TRUE(c.m_bHorizontalLayers);
         // The shots stay where they were, with their azimuths.
         const auto& shots = g_Doc.m_ExplPoints.m_vPoints;
         ASSERT_EQ(shots.size(), 4u);
         // The vector counts shots from 0 but GetPointRadVSPAngle counts them from 1, hence s + 1.
         // Four shots divide the circle into steps of a quarter turn, in radians: 0, pi/2, pi and
         // 3 pi/2.
         for (int s = 0; s < 4; ++s) {
             // An exact comparison works because x is not recomputed here, unlike in the azimuth
             // range case, where the shots move round the receiver.
             EXPECT_EQ(shots[static_cast<size_t>(s)].x, 100);
             EXPECT_NEAR(g_Doc.m_ExplPoints.GetPointRadVSPAngle(s + 1), s * M_PI / 2, 1e-6);
         }
     }},
    {"horizontal layers without radial shots", "[VSP]\nHorizontal Layers = 1\n",
     [](CCalc25D& c) { EXPECT_FALSE(c.m_bHorizontalLayers); }},
    {"grid files",
     "[modeling]\nRaster Model = raster.grd\nAnisotropy Epsilon File = eps.grd\nAnisotropy Delta File = "
     "delta.grd\nAnisotropy 3D PhiMedia File = phi.grd\nAnisotropy Gamma File = gamma.grd\nAnisotropy "
     "Azimuth File = azimuth.grd\nQuality Compressional File = qp.grd\nQuality Share File = qs.grd\n"
     "[2.5D]\nFormUpr = stiffness.txt\n",
     [](CCalc25D&) {
         // Each key is given a different file name, so two slots that got swapped would show up.
         // The last name comes from [2.5D] instead of [modeling] but lands in the same table.
         EXPECT_STREQ(GridFileName(GRID_FILE_RASTER), "raster.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_EPSILON), "eps.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_DELTA), "delta.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_PHI), "phi.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_GAMMA), "gamma.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_AZIMUTH), "azimuth.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_QP), "qp.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_QS), "qs.grd");
         EXPECT_STREQ(GridFileName(GRID_FILE_FORMUPR), "stiffness.txt");
     }},
    {"merge switches",
     "[Merge]\nMergeQVF = 1\nMergeSGY = 0\nSGY Components = xC\nDelete Original = 0\nDelete Temporary = 0\n",
     [](CCalc25D&) {
         EXPECT_TRUE(g_Doc.m_bMergeQvf);
         EXPECT_FALSE(g_Doc.m_bMergeSgy);
         // The value "xC" turns on X and C and leaves Y and Z off, which also shows that a
         // component letter may be written in either case.
         EXPECT_TRUE(g_Doc.m_bSgyComponentX);
         EXPECT_FALSE(g_Doc.m_bSgyComponentY);
         EXPECT_FALSE(g_Doc.m_bSgyComponentZ);
         EXPECT_TRUE(g_Doc.m_bSgyComponentC);
         // The document's QVF switch is on here and in the defaults, so it is this global that
         // tells the two cases apart.
         EXPECT_EQ(g_bMergeQVF, 1);
         EXPECT_EQ(g_bMergeSGY, 0);
         EXPECT_EQ(g_bDeleteOriginalQVFs, 0);
         EXPECT_EQ(g_bDeleteTemporaryFiles, 0);
     }},
    {"monitoring of the propagation", "[monitoring]\nEnable = 1\nType = propagation\nTime = 0.05\n",
     [](CCalc25D&) {
         EXPECT_EQ(g_Monitor.enable, 1);
         // The word "propagation" is stored as the number 1. A word that isn't known, as in the
         // next case, leaves monitoring off even with Enable = 1.
         EXPECT_EQ(g_Monitor.type, 1);
         EXPECT_DOUBLE_EQ(g_Monitor.time, 0.05);
     }},
    {"monitoring of an unknown kind", "[monitoring]\nEnable = 1\nType = anything\n",
     [](CCalc25D&) { EXPECT_EQ(g_Monitor.enable, 0); }},
    {"interpolation order", "[undersampling]\nmax = 2\norder = 2\n",
     [](CCalc25D&) { EXPECT_EQ(g_nK2InterpolationOrder, 2); }},
    {"interpolation order out of range", "[undersampling]\nmax = 2\norder = 5\n",
     [](CCalc25D&) { EXPECT_EQ(g_nK2InterpolationOrder, 1); }},
    {"3-D traces", "[2.5D]\n3D Traces = 1\n", [](CCalc25D& c) { EXPECT_TRUE(c.m_b3dTraces); }},
    {"profile in feet", "[profile]\nleft = 0\ntop = 0\nright = 300\nbottom = 400\nfoot = 1\n",
     [](CCalc25D& c) {
         EXPECT_TRUE(c.m_bProfile);
         EXPECT_DOUBLE_EQ(c.m_dProfileRight, 300);
         EXPECT_DOUBLE_EQ(c.m_dProfileBottom, 400);
         // The profile runs from (0, 0) to (300, 400), a length of 500, so the cosine is 300/500 =
         // 0.6 and the sine 400/500 = 0.8.
         EXPECT_NEAR(c.m_dProfileCos, 0.6, 1e-12);
         EXPECT_NEAR(c.m_dProfileSin, 0.8, 1e-12);
         EXPECT_TRUE(c.m_bFoot);
         EXPECT_EQ(CSdsPC::bFOOTinHeaders, 1);
     }},
    {"profile without its bottom", "[profile]\nleft = 0\ntop = 0\nright = 300\n",
     [](CCalc25D& c) { EXPECT_FALSE(c.m_bProfile); }},
};

// The base task with the case's lines added to their sections.
std::string Task(const std::string& added) {
    // Keys are gathered by section so that each header is written once. A second block of the same
    // section would not be searched by the lookup, and its keys would be lost. For example, "PML =
    // 0" under [2.5D] goes right after "Number of k2 = 5".
    std::map<std::string, std::string> sections = {
        {"[modeling]", "Model Name = homogeneous.vek\n"},
        {"[2.5D]", "dx = 10\ndz = 10\ndt = 0.001\nFirst k2 = -0.02\nLast k2 = 0.02\nNumber of k2 = 5\n"},
        {"[optimization]", "threads per process = 1\n"}};
    std::istringstream in(added);
    std::string line, section;
    while (std::getline(in, line)) {
        // A header only switches the target. A section the base lacks, such as [VSP], comes into
        // being when its first key is added.
        if (!line.empty() && line[0] == '[')
            section = line;
        else
            sections[section] += line + "\n";
    }
    std::string text;
    // The map yields the sections sorted by header text, so their order in the file doesn't follow
    // the order in the case.
    for (const auto& s : sections)
        text += s.first + "\n" + s.second;
    return text;
}

} // namespace

TEST(TaskKeys, EachKeySetsWhatItSteers) {
    for (const KeyCase& k : kCases) {
        SCOPED_TRACE(k.name);
        // Made anew for each case and ahead of the first write, since the files are named without
        // a path.
        CScratchFolder folder;
        CRunGlobalsGuard guard;
        WriteTextFile("homogeneous.vek", kModel);
        // These are written for every case, though only the grid files case names them. They can
        // be empty because that case compares names, not contents.
        for (const char* grid : {"raster.grd", "eps.grd", "delta.grd", "phi.grd", "gamma.grd", "azimuth.grd",
                                 "qp.grd", "qs.grd", "stiffness.txt"})
            WriteTextFile(grid, "");
        WriteTextFile("runtask.ini", Task(k.lines));
        // These settings outlive the calculator, so they are saved before ReadTask can change them
        // and put back below. Otherwise one case's keys would leak into the next.
        const int foot = CSdsPC::bFOOTinHeaders;
        const bool pml = g_bUsePML;
        const MonitorSettings monitor = g_Monitor;
        const int order = g_nK2InterpolationOrder;
        CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
        int type, first = 0, last = 0, nK2, lines;
        double k2a, k2b, y0, y1, y2;
        // The output is held back and shown only if the case fails.
        const std::string printed = Printed([&] {
            EXPECT_EQ(ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead);
        });
        // Settings are worth checking only after a successful read. HasFailure covers the whole
        // test so far, which is the same as this case alone because the loop stops at the first
        // failure.
        if (!HasFailure()) k.check(calc);
        if (HasFailure()) ADD_FAILURE() << printed;
        // An ASSERT that fails inside a check leaves only that lambda, so control still gets here
        // and the globals are restored before the return below.
        CSdsPC::bFOOTinHeaders = foot;
        g_bUsePML = pml;
        g_Monitor = monitor;
        // The flags and their count belong together and are cleared as a pair, not restored from a
        // saved value.
        g_pbUseK2Flags.reset();
        g_nUseK2Flags = 0;
        g_nK2InterpolationOrder = order;
        if (HasFailure()) return;
    }
}
