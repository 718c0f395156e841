// Joining of summed gathers written here into the SEG-Y file of a component,
// read back by segyio: a first shot without receivers, and a join that fails
// half-way, which leaves the earlier file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "SegyReadback.h"
#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/RunControl.h"
#include "tracefiles/SdsPC.h"

namespace {

// Shots at x = 180 and 80, 10 m deep; receivers listed at x = 230, 250, 270
// that move with the shot: beyond the model for shot 1, at x = 130, 150, 170
// for shot 2.
const char* const kModel =
    "lbh= 'Moving'\nlbx= 0 200 10\nlby= 0 100 10\nlbt= 0 0.05 0.001\ngx= 0 200 10\ngy= 0 100 10\n"
    "gt= 0 0.05 0.001\nfx= 0 200 20\nfz= 0 0 0\nfy= 0 0 100\nft= 0 0.05 0.002\nsx= 80 180 100\nsz= 10 10 0\n"
    "sy= 0 0 40\nst= 0 30 25\nmx= 0 0 30\ngcn= 1 0 0 0 1\ngcr= -1 0 0 2 527360 96\n"
    "afx= afz= 230 0 250 0 270 0\nasx= asz= 180 10 80 10\n"
    "lh= 'Rock' lx= lz= -10 0 210 0 210 110 -10 110 lp= 2400 lq= 2200 lr= 1300\nver5.0\nPrSig=1\n";
constexpr int kSamples = 26; // 0 .. 50 ms every 2 ms

class CJoinTest : public testing::Test {
  protected:
    void SetUp() override {
        WriteTextFile("moving.vek", kModel);
        WriteTextFile("runtask.ini",
                      "[modeling]\nModel Name = moving.vek\n[2.5D]\ndx = 10\ndz = 10\ndt = 0.001\n"
                      "Number of k2 = 1\n[Merge]\nSGY Components = X\n");
        int type, first = 0, last = 0, nK2, lines;
        double k2a, k2b, y0, y1, y2;
        const std::string printed = Printed([&] {
            EXPECT_EQ(ReadTask(m_calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead);
        });
        ASSERT_FALSE(HasFailure()) << printed;
        ASSERT_TRUE(CreateTempFolder(true));
    }

    // The summed "Ux" gather of shot: three receivers, sample n of receiver r
    // holding shot * 100 + r * 10 + n.
    static void WriteSummedGather(int shot) {
        g_Doc.m_ExplPoints.SetCurPoint(shot);
        std::vector<float> values(3 * kSamples);
        std::vector<SDS_TRACEINFO> records(3);
        for (int r = 0; r < 3; ++r) {
            for (int n = 0; n < kSamples; ++n)
                values[static_cast<size_t>(n) * 3 + r] = static_cast<float>(shot * 100 + r * 10 + n);
            records[static_cast<size_t>(r)].recX = static_cast<float>(r);
        }
        CSdsPC file;
        ASSERT_TRUE(file.OnSave(GetTempSumGathFileName("Ux").GetString(), values.data(), CRectR(0, 0, 2, 50),
                                CSizeN(3, kSamples), 0, 0, false, records.data(), DATAUNIT_MSEC));
    }

    static std::vector<std::string> PartFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind(".part-", 0) == 0) names.push_back(e.path().string());
        return names;
    }

    CRunGlobalsGuard m_guard;
    CScratchFolder m_folder;
    CCalc25D m_calc{400, 340, 5e-5f, 10.0f, 10.0f};
};

TEST_F(CJoinTest, AFirstShotWithoutReceiversIsSkippedAndTheNextStartsTheFile) {
    WriteSummedGather(2);
    bool ok = false;
    const std::string printed = Printed([&] { ok = sim25d_join_gathers(m_calc, 1, 2, false); });
    ASSERT_TRUE(ok) << printed;
    EXPECT_NE(printed.find("can't add the shotgather #1 as the receiver number 0 is insufficient"),
              std::string::npos)
        << printed;
    SegyReadback segy;
    ASSERT_TRUE(ReadWithSegyio("moving+GathUx.sgy", segy));
    ASSERT_EQ(segy.traces, 3);
    EXPECT_EQ(segy.samples, kSamples);
    EXPECT_EQ(segy.intervalMicro, 2000);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const SegyTraceHeader& h = segy.headers[static_cast<size_t>(r)];
        EXPECT_EQ(h.sourceX, 80);
        EXPECT_EQ(h.receiverX, 130 + 20 * r);
        EXPECT_EQ(h.sourceElevation, -10); // 10 m deep
        EXPECT_EQ(h.offset, 50 + 20 * r);
        EXPECT_EQ(h.group, 1);
        EXPECT_EQ(h.traceInGroup, r + 1);
        for (int n = 0; n < kSamples; ++n)
            EXPECT_EQ(segy.data[static_cast<size_t>(r)][static_cast<size_t>(n)], 200 + r * 10 + n);
    }
    EXPECT_TRUE(PartFiles().empty());
}

// Both shots with the receivers at x = 130, 150, 170, which stay put.
void UseFixedReceivers(CCalc25D& calc) {
    std::string model = kModel;
    model.replace(model.find("afx= afz= 230 0 250 0 270 0"), 27, "afx= afz= 130 0 150 0 170 0");
    model.replace(model.find("527360"), 6, "525312");
    WriteTextFile("moving.vek", model);
    int type, first = 0, last = 0, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    Printed([&] { ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines); });
}

// The first shot starts the file, the second is appended to it: the traces
// of both carry the coordinate scaler 1 (bytes 71-72) with their coordinates
// in whole metres, as segyio reads them.
TEST_F(CJoinTest, AppendedShotsCarryTheCoordinateScalerOfTheirCoordinates) {
    UseFixedReceivers(m_calc);
    WriteSummedGather(1);
    WriteSummedGather(2);
    bool ok = false;
    const std::string printed = Printed([&] { ok = sim25d_join_gathers(m_calc, 1, 2, false); });
    ASSERT_TRUE(ok) << printed;
    SegyReadback segy;
    ASSERT_TRUE(ReadWithSegyio("moving+GathUx.sgy", segy));
    ASSERT_EQ(segy.traces, 6);
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        const SegyTraceHeader& h = segy.headers[static_cast<size_t>(t)];
        EXPECT_EQ(h.coordinateScaler, 1);
        EXPECT_EQ(h.sourceX, t < 3 ? 180 : 80);
        EXPECT_EQ(h.receiverX, 130 + 20 * (t % 3));
        EXPECT_EQ(h.intervalMicro, 2000);
        EXPECT_EQ(segy.data[static_cast<size_t>(t)][5], (t < 3 ? 100 : 200) + (t % 3) * 10 + 5);
    }
}

// Two receiver lines, 40 m before and 60 m behind the profile. Sources and
// receivers exchanged by the VSP scheme: the receivers lie on the profile and
// each trace's source lies where its line was, mirrored across the profile.
TEST_F(CJoinTest, ExchangedSourcesAndReceiversTakeTheLinesYAcrossTheProfile) {
    UseFixedReceivers(m_calc);
    const float lines[2] = {-40, 60};
    for (int shot = 1; shot <= 2; ++shot) {
        g_Doc.m_ExplPoints.SetCurPoint(shot);
        std::vector<float> values(6 * kSamples, 1.0f);
        std::vector<SDS_TRACEINFO> records(6);
        for (int t = 0; t < 6; ++t) {
            records[static_cast<size_t>(t)].recX = static_cast<float>(t % 3);
            records[static_cast<size_t>(t)].srcY = records[static_cast<size_t>(t)].recY = lines[t / 3];
        }
        CSdsPC file;
        ASSERT_TRUE(file.OnSave(GetTempSumGathFileName("Ux").GetString(), values.data(), CRectR(0, 0, 2, 50),
                                CSizeN(6, kSamples), 0, 0, false, records.data(), DATAUNIT_MSEC));
    }
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchanged" : "as modelled");
        bool ok = false;
        const std::string printed = Printed([&] { ok = sim25d_join_gathers(m_calc, 1, 2, exchange); });
        ASSERT_TRUE(ok) << printed;
        SegyReadback segy;
        ASSERT_TRUE(ReadWithSegyio("moving+GathUx.sgy", segy));
        ASSERT_EQ(segy.traces, 12);
        for (int t = 0; t < 12; ++t) {
            SCOPED_TRACE(t);
            const SegyTraceHeader& h = segy.headers[static_cast<size_t>(t)];
            const int y = static_cast<int>(lines[(t % 6) / 3]);
            EXPECT_EQ(h.sourceX, t < 6 ? 180 : 80);
            EXPECT_EQ(h.receiverX, 130 + 20 * (t % 3));
            EXPECT_EQ(h.receiverY, exchange ? 0 : y);
            EXPECT_EQ(h.sourceY, exchange ? -y : 0);
            // Each line's sources start a group of their own.
            EXPECT_EQ(h.group, exchange ? 1 + t / 3 : 1 + t / 6);
        }
    }
}

TEST_F(CJoinTest, AJoinThatFailsLeavesTheEarlierFileAndNoPartFile) {
    UseFixedReceivers(m_calc);
    WriteTextFile("moving+GathUx.sgy", "an earlier result");
    WriteSummedGather(1);
    bool ok = true;
    const std::string printed = Printed([&] { ok = sim25d_join_gathers(m_calc, 1, 2, false); });
    EXPECT_FALSE(ok);
    g_Doc.m_ExplPoints.SetCurPoint(2);
    EXPECT_NE(printed.find("sim25d_join_gathers failed as not opened " +
                           std::string(GetTempSumGathFileName("Ux").GetString())),
              std::string::npos)
        << printed;
    EXPECT_TRUE(ReadTextFile("moving+GathUx.sgy") == "an earlier result");
    EXPECT_TRUE(PartFiles().empty());
}

} // namespace
