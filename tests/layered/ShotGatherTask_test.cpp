// The shot-gather task: its keys and the values it refuses, the file names,
// the preparation of a sampled profile and the time, frequency and slowness
// grids of a shot.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

// Checks the shot-gather task step by step: key text is read into a CShotGatherTask, output names
// are built, a layer profile is prepared, and the grids of one shot are computed. Key text goes
// through ReadKeys, which splits it with Lines and captures the console, so refusals can be judged
// by code and by message. For the grids, the task, a loaded document and a CShotGatherShot holding
// layers, source and receivers meet in ShotGatherGrids, which fills in the rest of the shot.
// Profiles are prepared in place, so each grid case needs a new one.
CTaskLines Lines(const std::string& text) {
    return SplitLines(text);
}

// Captures the console even when the caller passes no string, which keeps expected refusals out of
// the test output. GoogleTest allows one stdout capture at a time, so a caller must not hold its
// own capture open around this call.
int ReadKeys(const std::string& text, CShotGatherTask& task, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    const int code = ReadShotGatherKeys(Lines(text), task);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return code;
}

// Every key with a value of its own, so that a key read into the wrong
// place shows.
TEST(ShotGatherKeys, ReadsEveryKey) {
    CShotGatherTask t;
    ASSERT_EQ(ReadKeys("[modeling]\nFirst Point = 2\nLast Point = 5\nModel Name = dir.old/model.vek\n"
                       "[HaskelModel]\ndown wave = 3\nYbeg reciever = -40\ndy reciever = 25\n"
                       "KolY reciever = 4\ncoeff P1 = 2\ncoeff P2 = 3\nnumber P1 = 41\nnumber P2 = 17\n"
                       "type = 2\nformula = 1\nkrat = 1\nkoeff = 2\n"
                       "[profile]\nleft = 100\nright = 300\ntop = 50\nbottom = 250\nfoot = 1\n",
                       t),
              kShotGatherDone);
    EXPECT_EQ(t.firstShot, 2);
    EXPECT_EQ(t.lastShot, 5);
    // Only the extension goes; the dot in the folder name must not be taken for its start.
    EXPECT_EQ(t.modelBase, "dir.old/model");
    EXPECT_EQ(t.waves.down, 3);
    // A negative start checks that the sign survives reading.
    EXPECT_EQ(t.ybeg, -40);
    EXPECT_EQ(t.dy, 25);
    EXPECT_EQ(t.lines, 4);
    EXPECT_EQ(t.c1, 2);
    EXPECT_EQ(t.c2, 3);
    EXPECT_EQ(t.n1, 41);
    EXPECT_EQ(t.n2, 17);
    EXPECT_EQ(t.waves.type, 2);
    EXPECT_TRUE(t.formula);
    EXPECT_EQ(t.waves.krat, 1);
    EXPECT_EQ(t.waves.koeff, 2);
    EXPECT_EQ(t.left, 100);
    EXPECT_EQ(t.right, 300);
    EXPECT_EQ(t.top, 50);
    EXPECT_EQ(t.bottom, 250);
    EXPECT_TRUE(t.foot);
}

TEST(ShotGatherKeys, RefusesWhatCannotBeComputed) {
    // Each refused case spoils a single rule and keeps the other needed keys valid, so the code
    // and message can only come from that rule. A valid text needs a model name and a slowness
    // count.
    const std::string base = "[modeling]\nModel Name = m.vek\n";
    const struct {
        const char* name;
        std::string text;
        int code;
        const char* message;
    } cases[] = {
        {"no model", "[modeling]\nFirst Point = 1\n[HaskelModel]\nnumber P1 = 5\n", kShotGatherNoModelName,
         ""},
        {"P wave below 1", base + "[HaskelModel]\ndown wave = 0\nnumber P1 = 5\n", kShotGatherInvalid,
         "down wave"},
        {"wave type 4", base + "[HaskelModel]\ndown wave = 4\nnumber P1 = 5\n", kShotGatherInvalid,
         "down wave"},
        {"no line", base + "[HaskelModel]\nKolY reciever = 0\nnumber P1 = 5\n", kShotGatherInvalid,
         "KolY reciever"},
        {"no slowness limit", base + "[HaskelModel]\ncoeff P1 = 0\nnumber P1 = 5\n", kShotGatherInvalid,
         "coeff P1"},
        {"no slowness count", base + "[HaskelModel]\ndown wave = 1\n", kShotGatherInvalid, "number P1"},
        {"no crossline count", base + "[HaskelModel]\nnumber P1 = 5\nnumber P2 = 0\n", kShotGatherInvalid,
         "number P2"},
        {"shot 0", "[modeling]\nFirst Point = 0\nModel Name = m.vek\n[HaskelModel]\nnumber P1 = 5\n",
         kShotGatherInvalid, "First Point"},
        {"shots reversed",
         "[modeling]\nFirst Point = 3\nLast Point = 2\nModel Name = m.vek\n[HaskelModel]\nnumber P1 = 5\n",
         kShotGatherInvalid, "Last Point"},
        {"not a number", base + "[HaskelModel]\nnumber P1 = many\n", kShotGatherInvalid, "many"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CShotGatherTask t;
        std::string printed;
        EXPECT_EQ(ReadKeys(c.text, t, &printed), c.code);
        // The message names the key or the bad value, which tells apart cases sharing
        // kShotGatherInvalid. An empty expected message is found in any text, so the case without
        // a model is judged by its code alone.
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    // The slowness count may come from the model instead.
    CShotGatherTask t;
    // No number P1 is given here. With formula = 1 the reader accepts that, while the case "no
    // slowness count" above is refused.
    EXPECT_EQ(ReadKeys(base + "[HaskelModel]\nformula = 1\n", t), kShotGatherDone);
}

TEST(ShotGatherNames, ModelBaseAndGathers) {
    const struct {
        const char* model;
        const char* base;
    } cases[] = {{"dir.old/model.vek", "dir.old/model"},
                 {"model.v1.vek", "model.v1"},
                 {"dir.old/model", "dir.old/model"}};
    // The extension starts at the last dot after the last slash: "model.v1.vek" loses only ".vek",
    // and "dir.old/model" has none to lose.
    for (const auto& c : cases)
        EXPECT_EQ(ModelBaseName(c.model), c.base) << c.model;
    EXPECT_EQ(GetGatherName("Y", "dir.old/model"), "dir.old/model+GathHY.sgy");
    EXPECT_EQ(GetSumGathFileName("Z", 12), "Z-12.sgy");
}

// Layers without a solid go, wherever they lie and however many follow each
// other; the rest moves up with every array, fracture rows included.
TEST(ShotGatherProfile, PreparesLayersForTheResponse) {
    const Medium solidA{2000, 1200, 2100}, solidB{3000, 1700, 2400};
    // The first two layers have an S-velocity of 0.5 and 0 m/s and the fourth has density 0, so
    // those three go. Layers 2 and 4, counted from 0, stay and become layers 0 and 1.
    auto p = MakeProfile({{{1500, 0.5, 1000}, 20},
                          {{1500, 0, 1000}, 30},
                          {solidA, 40},
                          {{2500, 1400, 0}, 50},
                          {solidB, 60, 50, 0}});
    // These values are set at the old indices 2 and 4 and checked at 0 and 1, which shows whether
    // an array was left behind when the layers moved up.
    p->epsilon[2] = 0.15f;
    p->tilt[2] = 30;
    p->fractCount[4] = 1;
    p->fractDN[4][0] = 0.2f;
    p->fractTilt[4][0] = 45;
    p->fractAzimuth[4][0] = 90;
    // Starts as false, so the true expected at the end must have been set by the call.
    bool attenuating = false;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(PrepareShotGatherProfile(*p, attenuating, 700));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The message counts the layers taken out, not those kept: 3 go and 2 remain.
    EXPECT_NE(printed.find("3 of the 5 layers under x=700 m"), std::string::npos) << printed;
    ASSERT_EQ(p->n, 2);
    EXPECT_EQ(p->thickness[0], 40);
    EXPECT_EQ(p->thickness[1], 60);
    // Density is scaled by a thousandth, from 2100 to 2.1, while the P-velocity below keeps its
    // 3000 m/s.
    EXPECT_FLOAT_EQ(p->density[0], 2.1f);
    EXPECT_EQ(p->vp[1], 3000);
    // Fractions stay fractions; angles turn into radians.
    EXPECT_FLOAT_EQ(p->epsilon[0], 0.15f);
    EXPECT_FLOAT_EQ(p->tilt[0], 30 * kDegree);
    EXPECT_FLOAT_EQ(p->tilt[1], 90 * kDegree) << "isotropic: horizontal axis";
    // The test sets no gamma, yet the prepared layer holds 1e-6 instead of an exact zero.
    EXPECT_FLOAT_EQ(p->gamma[1], 1e-6f);
    EXPECT_EQ(p->fractCount[1], 1);
    EXPECT_FLOAT_EQ(p->fractDN[1][0], 0.2f);
    EXPECT_FLOAT_EQ(p->fractTilt[1][0], 45 * kDegree);
    EXPECT_FLOAT_EQ(p->fractAzimuth[1][0], 90 * kDegree);
    EXPECT_EQ(p->qp[0], 200);
    EXPECT_EQ(p->qp[1], 50);
    // The last layer was given 50 and 0 after its thickness. The 50 is kept as Qp, while the 0 is
    // replaced by 200.
    EXPECT_EQ(p->qs[1], 200);
    EXPECT_TRUE(attenuating);

    // Neither layer is a solid, so nothing is left to compute with and the preparation must report
    // failure instead of an empty profile.
    auto gaps = MakeProfile({{{1500, 0, 1000}, 20}, {{0, 0, 0}, 30}});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PrepareShotGatherProfile(*gaps, attenuating, 700));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No layer under x=700 m"), std::string::npos);
}

// Thomsen parameters in percent reach the response once as fractions.
TEST(ShotGatherProfile, PercentFromTheModelBecomeFractionsOnce) {
    CScratchDir dir;
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadModelText(doc, "m.vek",
                              "lbx= 0 1000 10\nlby= 0 200 10\ngy= 0 200 10\n"
                              "lh= 'Body' lac= 15 las= 3 lx= lz= -10 -5 1010 -5 1010 205 -10 205 lp= 2000 "
                              "lq= 2000 lr= 1000\n"));
    CLayerProfile p;
    // The outline runs from x = -10 to 1010 m, so the vertical at 500 m crosses the body. Its 15
    // and 3 percent must end as 0.15 and 0.03; a second division by 100 would give 0.0015 and
    // 0.0003.
    ReadHaskelParameters(doc, p, 500);
    bool attenuating = false;
    ASSERT_TRUE(PrepareShotGatherProfile(p, attenuating, 500));
    EXPECT_FLOAT_EQ(p.epsilon[0], 0.15f);
    EXPECT_FLOAT_EQ(p.delta[0], 0.03f);
}

// The grids of a shot of the test model (record 0.5 s by 2 ms, 10 Hz, layers
// of 2000 and 2800 m/s P-velocity and 1333 and 1600 m/s S-velocity, receivers
// 400 m on either side of the source).
TEST(ShotGatherGrids, TimeFrequencyAndSlowness) {
    CScratchDir dir;
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadModelText(doc, "two1.vek", ShotModelText(ShotModelSetup())));
    // Returns a new prepared profile on each call. Preparation turns degrees into radians in
    // place, so preparing one profile twice would scale its angles twice.
    auto prepared = [] {
        const ShotModelSetup model;
        auto p = MakeProfile({{model.upper, 304}, {model.lower, 496}});
        bool attenuating;
        PrepareShotGatherProfile(*p, attenuating, 1000);
        return p;
    };
    // The slowness limit is the coefficient over the upper layer's velocity in km/s: 1 / 2 = 0.5
    // for P waves, 3 / 2 = 1.5 with coeff P2 = 3, and 2 / 1.333 for S waves. A single line through
    // the shot needs no crossline sum, so its count is 1 and its limit 0 even with number P2 = 7.
    // In the last case the count of 36 is half of L.
    const struct {
        const char* name;
        const char* keys;
        int n1, n2;
        float p1max, p2max; // s/km
    } cases[] = {
        {"single line through the shot", "number P1 = 41\nnumber P2 = 7\n", 41, 1, 0.5f, 0},
        {"two lines take the inline grid", "number P1 = 41\nKolY reciever = 2\n", 41, 41, 0.5f, 0.5f},
        {"one line off the shot", "number P1 = 41\nnumber P2 = 5\ncoeff P2 = 3\nYbeg reciever = 10\n", 41, 5,
         0.5f, 1.5f},
        {"S waves", "down wave = 2\ncoeff P1 = 2\nnumber P1 = 11\n", 11, 1, 2 / 1.333f, 0},
        // L = (400 m + 2800 m/s * 0.5 s) * 4 * 10 Hz / 1000 = 72.
        {"from the model", "formula = 1\nKolY reciever = 2\n", 36, 36, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CShotGatherTask task;
        // The model name is there because the reader refuses a task without one; the grids use the
        // document loaded above.
        ASSERT_EQ(ReadKeys(std::string("[modeling]\nModel Name = two.vek\n[HaskelModel]\n") + c.keys, task),
                  kShotGatherDone);
        CShotGatherShot shot;
        shot.layers = prepared();
        shot.sourceX = 1000;
        // Receivers are x, y pairs, so with the source at 1000 m these two lie at offsets of -400
        // and 400 m.
        shot.receivers = {600, 0, 1400, 0};
        ASSERT_TRUE(ShotGatherGrids(task, doc, shot));
        EXPECT_EQ(shot.grid.n1, c.n1);
        EXPECT_EQ(shot.grid.n2, c.n2);
        EXPECT_FLOAT_EQ(shot.grid.p1max, c.p1max);
        EXPECT_FLOAT_EQ(shot.grid.p2max, c.p2max);
        // 251 samples; the spectrum of 512 slots of 1 / (1024 * 2 ms) holds
        // the band 10/3 to 30 Hz in slots 7 to 61.
        EXPECT_EQ(shot.samples, 251);
        EXPECT_EQ(shot.slots, 512);
        EXPECT_EQ(shot.N, 1024);
        EXPECT_FLOAT_EQ(shot.df, 0.48828125f);
        // One slot is 1 / 2.048 s = 0.48828125 Hz wide. The band edges fall at 3.33 / 0.488 = 6.8
        // and 30 / 0.488 = 61.4, which round inward to 7 and 61, and 61 - 7 + 1 = 55 slots.
        ASSERT_EQ(shot.band.size(), 55u);
        EXPECT_EQ(shot.band.front(), 7);
        EXPECT_EQ(shot.band.back(), 61);
    }
}

TEST(ShotGatherGrids, RefusesRecordsAndWaveletsItCannotSynthesise) {
    // A record end of 0.001 s lies before the second sample at 0.002 s, leaving one sample. In the
    // last case a 0.1 s interval carries frequencies up to 5 Hz, but the band of a 20 Hz signal
    // starts at 20 / 3 = 6.7 Hz, so no slot is left.
    const struct {
        const char* name;
        double recordEnd, sampleInterval, signalHz; // s, s, Hz
        const char* message;
    } cases[] = {{"signal below 1 Hz", 0.5, 0.002, 0.9, "signal frequency"},
                 {"no sample interval", 0.5, 0, 10, "record time range"},
                 {"a single sample", 0.001, 0.002, 10, "record time range"},
                 {"band above the sampling", 0.5, 0.1, 20, "No frequency up to"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        CRudUzadorazDoc doc;
        const ShotModelSetup model;
        ASSERT_TRUE(LoadModelText(doc, "two1.vek", ShotModelText(model)));
        // The values are replaced after a valid model has loaded, so the refusal comes from
        // ShotGatherGrids and not from the model reader.
        doc.m_Header.Range(RG_F, RA_T) = DOC_RANGE{0, c.recordEnd, c.sampleInterval, 0};
        // The signal frequency is kept in the step field of its range.
        doc.m_Header.Range(RG_S, RA_T).step = c.signalHz;
        CShotGatherTask task;
        task.n1 = 11;
        CShotGatherShot shot;
        shot.layers = MakeProfile({{model.upper, 304}});
        shot.receivers = {600, 0, 1400, 0};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ShotGatherGrids(task, doc, shot));
        const std::string printed = testing::internal::GetCapturedStdout();
        // A false result alone would not show which check refused the shot; the message does.
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
}

} // namespace
