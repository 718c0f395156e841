// The plane job's files against a plane stepped directly by the engine's own
// test bed with the same cells, source, receivers and wavelet: the eight
// receiver-trace files hold the same readings, sample after sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "fdengine/PlaneDriver.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/PlaneJob.h"
#include "run/RunControl.h"
#include "tracefiles/SdsPC.h"

namespace {

// A homogeneous 200 x 100 m medium without a visible surface, one shot in
// its middle and receivers every 20 m, 30 m deep.
const char* const kHomogeneous =
    "lbh= 'Homogeneous'\nlbx= 0 200 10\nlby= 0 100 10\nlbt= 0 0.12 0.001\ngx= 0 200 10\ngy= 0 100 10\n"
    "gt= 0 0.12 0.001\nfx= 20 180 20\nfz= 30 30 0\nfy= 0 0 100\nft= 0 0.12 0.002\nsx= 100 100 10\nsz= 50 50 "
    "0\n"
    "sy= 0 0 40\nst= 0 30 25\nmx= 0 0 1000\ngcn= 1 0 0 0 1\ngcr= -1 0 0 1 525312 96\n"
    "afx= afz= 20 30 40 30 60 30 80 30 100 30 120 30 140 30 160 30 180 30\nasx= asz= 100 50\n"
    "lh= 'Rock' lx= lz= -10 -10 210 -10 210 110 -10 110 lp= 2400 lq= 2200 lr= 1300\nver5.0\nPrSig=1\n";

} // namespace

TEST(PlaneJob, ReceiverFilesHoldTheReadingsOfADirectlySteppedPlane) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    WriteTextFile("homogeneous.vek", kHomogeneous);
    WriteTextFile("runtask.ini", "[modeling]\nModel Name = homogeneous.vek\n[2.5D]\ndx = 10\ndz = 10\n"
                                 "dt = 0.001\nNumber of k2 = 1\n[optimization]\nthreads per process = 1\n");
    CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
    int type, first = 0, last = 0, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    std::string printed = Printed(
        [&] { ASSERT_EQ(ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead); });
    ASSERT_TRUE(CreateTempFolder(true));
    g_Doc.m_ExplPoints.SetCurPoint(1);
    ASSERT_TRUE(CreateTempFolder(false));
    calc.m_nShot = 1;
    const double k2 = 0.0125;
    bool computed = false;
    printed = Printed([&] { computed = sim25_calc_step(calc, k2, 0, 100); });
    ASSERT_TRUE(computed) << printed;

    // The direct plane: the same cells, source cell, receivers and wavelet.
    const CPlaneJob job(calc, k2);
    const int receivers = job.Receivers();
    ASSERT_EQ(receivers, 9);
    PlaneSetup setup;
    setup.nx = calc.m_nx;
    setup.nz = calc.m_nz;
    setup.dt = calc.m_fDt;
    setup.dx = calc.m_fDx;
    setup.k2 = static_cast<float>(k2);
    setup.usePml = true;
    setup.pmlWidth = calc.m_nPmlWidth;
    setup.f0 = calc.m_dF0;
    setup.sourceType = calc.m_nSourceType;
    setup.surfaceType = calc.m_nSurfaceType;
    setup.fill = FillThroughSetup([](int, int) {
        CellInputs in;
        in.ro = 2200;
        in.vp = 2400;
        in.vs = 1300;
        return in;
    });
    setup.sources = {{calc.m_vSources[0], calc.m_vSources[1]}};
    for (int c : calc.m_vReceivers)
        setup.receivers.push_back({c % calc.m_nx, c / calc.m_nx});
    const int steps = 400; // more than the plane job takes from its start to the end of the record
    for (int i = 0; i < steps; ++i)
        setup.signal.push_back(job.SignalValue(i));
    PlaneRun direct;
    printed = Printed([&] { direct = RunPlane(setup, steps); });
    ASSERT_TRUE(direct.ok) << printed;

    const int samples = job.Axis().samples;
    ASSERT_EQ(samples, 61);
    for (int k = 0; k < kPlaneBuffers; ++k) {
        const std::string component = PlaneBufferComponent(k).GetString();
        SCOPED_TRACE(component);
        CSizeN size;
        const std::vector<float> file =
            ReadTraceFile("homogeneous/1/" + component + "-1(k2=0.0125).rec", size);
        ASSERT_EQ(size.cx, receivers);
        ASSERT_EQ(size.cy, samples);
        const std::vector<float>& steps = direct.traces.traces[k];
        auto zero = [](float v) { return v == 0.0f; };
        if (std::all_of(steps.begin(), steps.end(), zero)) {
            // A part the source does not excite (Re of u2, Im of u1, u3 and the stress at k2 > 0).
            EXPECT_TRUE(std::all_of(file.begin(), file.end(), zero));
            continue;
        }
        // Every row of the file is the reading after one step of the direct
        // plane, later rows after later steps; rows before the first reading are 0.
        int step = 0, matched = 0;
        for (int n = 0; n < samples; ++n) {
            const auto row = file.begin() + static_cast<std::ptrdiff_t>(n) * receivers;
            if (matched == 0 && std::all_of(row, row + receivers, zero)) continue;
            while (step < direct.traces.steps &&
                   !std::equal(row, row + receivers,
                               steps.begin() + static_cast<std::ptrdiff_t>(step) * receivers))
                ++step;
            ASSERT_LT(step, direct.traces.steps) << "sample " << n << " matches no later step";
            ++matched;
        }
        EXPECT_GT(matched, samples / 2);
    }
}

TEST(PlaneJob, MarginsWidenTheAreaAroundASourceAtTheEdge) {
    // The shot in the bottom-left corner of the model area.
    std::string model = kHomogeneous;
    model.replace(model.find("asx= asz= 100 50"), 16, "asx= asz= 0 100");
    struct Case {
        double x, z; // margins, metres
    };
    const Case cases[] = {{0.0, 0.0}, {30.0, 20.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CScratchFolder folder;
        CRunGlobalsGuard guard;
        WriteTextFile("homogeneous.vek", model);
        WriteTextFile("runtask.ini",
                      "[modeling]\nModel Name = homogeneous.vek\n[2.5D]\ndx = 10\ndz = 10\n"
                      "dt = 0.001\nNumber of k2 = 1\n[optimization]\nthreads per process = 1\n");
        CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
        int type, first = 0, last = 0, nK2, lines;
        double k2a, k2b, y0, y1, y2;
        std::string printed = Printed([&] {
            ASSERT_EQ(ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead);
        });
        ASSERT_TRUE(CreateTempFolder(true));
        g_Doc.m_ExplPoints.SetCurPoint(1);
        ASSERT_TRUE(CreateTempFolder(false));
        calc.m_nShot = 1;
        shiftx = c.x;
        shiftz = c.z;
        bool computed = false;
        printed = Printed([&] { computed = sim25_calc_step(calc, 0.0, 0, 100); });
        shiftx = shiftz = 0.0;
        ASSERT_TRUE(computed) << printed;
        // The source sits on the corner cell of the model area.
        const int b = calc.m_nBorder;
        EXPECT_EQ(calc.m_vSources, (std::vector<int>{b, b + 10}));
        EXPECT_EQ(calc.m_rcArea.left, -c.x);
        EXPECT_EQ(calc.m_rcArea.right, 200.0 + c.x);
        EXPECT_EQ(calc.m_rcArea.top, -c.z);
        EXPECT_EQ(calc.m_rcArea.bottom, 100.0 + c.z);
        CSizeN size;
        const std::vector<float> traces = ReadTraceFile("homogeneous/1/reUz-1(k2=0).rec", size);
        EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [](float v) { return v != 0.0f; }));
    }
}
