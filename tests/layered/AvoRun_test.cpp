// The AVO mode in one process, from a model document to "resultAVO.3av": the
// file's layout, the keys, and the tasks it refuses.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

// The body keys return as columns of the result file: lq, then the layer's thickness, then lp and
// lr, so 'Lower' reads 2300, 298, 3000, 1700. The extra keys of 'Upper' (lac to tfb) fill its
// further columns and add one more header line.
const char* const kTwoBodies =
    "lbx= 0 10000 10\nlby= 0 600 10\ngy= 0 600 10\n"
    "lh= 'Upper' lac= 15 tf= 30 tf1= 45 tdn1= 20 tdt1= 0.1 tfb= 1 "
    "lx= lz= 0 0 10000 0 10000 300 0 300 lp= 2000 lq= 2000 lr= 1000\n"
    "lh= 'Lower' lx= lz= 0 300 10000 300 10000 600 0 600 lp= 3000 lq= 2300 lr= 1700\n";

// The same geometry, velocities and densities without the extra keys of 'Upper'. The result file
// then has six header lines instead of seven, which the tests using this model count on.
const char* const kPlainBodies =
    "lbx= 0 10000 10\nlby= 0 600 10\ngy= 0 600 10\n"
    "lh= 'Upper' lx= lz= 0 0 10000 0 10000 300 0 300 lp= 2000 lq= 2000 lr= 1000\n"
    "lh= 'Lower' lx= lz= 0 300 10000 300 10000 600 0 600 lp= 3000 lq= 2300 lr= 1700\n";

struct AvoRun {
    int code = -99;
    std::string printed;
    std::vector<std::string> lines; // of resultAVO.3av
    bool partialLeft = false;
};

// Every call has its own directory and document, so no result of an earlier run can be taken for
// this one's. RunAvoMode is given no path: reading the result through dir.Path needs it to have
// been written into the scratch directory, while dir is still alive.
AvoRun RunInScratch(const CAvoTask& task, const std::string& model = kTwoBodies) {
    CScratchDir dir;
    CRudUzadorazDoc doc;
    AvoRun run;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; the run goes on even after a failed load.
    EXPECT_TRUE(LoadModelText(doc, dir.Path("m.vek"), model));
    testing::internal::CaptureStdout();
    run.code = RunAvoMode(task, doc);
    run.printed = testing::internal::GetCapturedStdout();
    // An absent file reads as empty text, so empty lines stand for "no result written".
    run.lines = SplitLines(ReadTextFile(dir.Path("resultAVO.3av")));
    run.partialLeft = std::fopen(dir.Path("resultAVO.3av.part").c_str(), "r") != nullptr;
    return run;
}

CAvoTask AtX(float x) {
    CAvoTask t;
    t.x = x;
    return t;
}

// The profile under x = 5000 m (layers 302 and 298 m thick), the ranges and
// one record line per frequency and angle, frequencies outer.
TEST(AvoFile, DefaultKeysGiveTenByTenTable) {
    CAvoTask task = AtX(5000);
    task.azimuth = 30;
    const AvoRun run = RunInScratch(task);
    ASSERT_EQ(run.code, 0) << run.printed;
    const std::vector<std::string> header = {
        " p\t 2",
        " 2000  302   2000   1000   15    0    0   30    0    0    0    1",
        " 20 10 45  0 ",
        " 2300  298   3000   1700    0    0    0    0    0    0    0    0",
        "  1   10    1 ",
        "  1   10    1 ",
        " 30 "};
    ASSERT_EQ(run.lines.size(), header.size() + 100);
    for (size_t i = 0; i < header.size(); i++)
        EXPECT_EQ(run.lines[i], header[i]) << "line " << i + 1;
    for (int k = 0; k < 10; k++)
        for (int a = 0; a < 10; a++) {
            // With frequencies outer, k = 2 and a = 3 give record 23, which must be labelled 4
            // degrees and 3 Hz.
            const std::string& line = run.lines[header.size() + size_t(10 * k + a)];
            int angle = 0;
            float f = 0, amplitude[6];
            int phase[6];
            // Fourteen fields: angle, frequency and six pairs of amplitude and whole-degree phase.
            // Requiring all of them keeps the checks below from reading unset array elements.
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %f %f %d %f %d %f %d %f %d %f %d %f %d", &angle, &f,
                                  &amplitude[0], &phase[0], &amplitude[1], &phase[1], &amplitude[2],
                                  &phase[2], &amplitude[3], &phase[3], &amplitude[4], &phase[4],
                                  &amplitude[5], &phase[5]),
                      14)
                << line;
            EXPECT_EQ(angle, a + 1) << line;
            EXPECT_EQ(f, float(k + 1)) << line;
            // At normal incidence the impedances 2000 * 2000 = 4.0e6 and 3000 * 2300 = 6.9e6 give
            // 2.9 / 10.9 = 0.27, which leaves some room above 0.2 for the small angles here.
            EXPECT_GT(amplitude[3], 0.2f) << "reflected P of the 2000 to 3000 m/s contrast";
            for (int p : phase)
                EXPECT_TRUE(p >= -180 && p <= 180) << line;
        }
    EXPECT_NE(run.printed.find("Haskel process 0. The end..."), std::string::npos);
    EXPECT_FALSE(run.partialLeft);
}

// More than 400 angles per frequency and 5000 records in all, with steps of
// a tenth and a half: every record is there with its own label.
TEST(AvoFile, LargeTablesAndFractionalSteps) {
    CAvoTask task = AtX(5000);
    task.firstAngle = 0;
    task.lastAngle = 40;
    // 0.1f lies slightly above a tenth, so in double precision 40 / 0.1f falls just short of 400;
    // a truncated quotient would lose the 40 degree record.
    task.stepAngle = 0.1f;
    task.firstFreq = 2;
    task.lastFreq = 8;
    task.stepFreq = 0.5f;
    const AvoRun run = RunInScratch(task, kPlainBodies);
    ASSERT_EQ(run.code, 0) << run.printed;
    // 401 angles (0 to 40 by 0.1) times 13 frequencies (2 to 8 by 0.5) make 5213 records after the
    // six header lines.
    ASSERT_EQ(run.lines.size(), 6 + 401 * 13u);
    EXPECT_EQ(run.lines[6].substr(0, 7), " 0 2.0 ");
    EXPECT_EQ(run.lines[6 + 401].substr(0, 7), " 0 2.5 ");
    EXPECT_EQ(run.lines[6 + 401 * 13 - 1].substr(0, 7), "40 8.0 ");
    // Angles are labelled in whole degrees, so several neighbouring records share a label and only
    // their position tells them apart: record 15 is 15 * 0.1 = 1.5 degrees.
    EXPECT_EQ(run.lines[6 + 15].substr(0, 7), " 2 2.0 ") << "1.5 degrees shows as 2";
}

TEST(AvoFile, RefusedTasksWriteNothing) {
    // Each change starts from a task that runs, so a refusal can come only from the one field
    // changed. The lambdas capture nothing, which lets them convert to a plain function pointer.
    auto with = [](void (*change)(CAvoTask&)) {
        CAvoTask t = AtX(5000);
        change(t);
        return t;
    };
    // Attenuation on (bit 26 of gcr's fifth word) and quality factors below.
    std::string withQ = "gcr= -1 0 0 1 67108864 96\n" + std::string(kTwoBodies);
    // The offset 12 is the 11 characters of the name key plus the space after it, so the new keys
    // land just before "lx=" and belong to 'Lower'.
    withQ.insert(withQ.find("lh= 'Lower'") + 12, "laa= 50 lab= 30 ");
    // A P-velocity whose stiffness overflows single precision: the table
    // would hold no finite coefficient below the top layer.
    std::string overflowing = kPlainBodies;
    // 1e25 itself fits a float, but density times velocity squared, 2300 * 1e50, is far above the
    // float limit of about 3.4e38.
    overflowing.replace(overflowing.find("lp= 3000"), 8, "lp= 1e+25");
    std::string water = kTwoBodies;
    // The 26 characters replaced are the three keys of 'Upper' with their values. The shear
    // velocity of 0.5 m/s is small but not 0, and the layer still has to be refused as a fluid.
    water.replace(water.find("lp= 2000 lq= 2000 lr= 1000"), 26, "lp= 1500 lq= 1000 lr= 0.5");
    const struct {
        const char* name;
        CAvoTask task;
        std::string model;
        const char* message;
    } cases[] = {
        {"angle step 0", with([](CAvoTask& t) { t.stepAngle = 0; }), kTwoBodies, "step angle = 0"},
        {"negative frequency step", with([](CAvoTask& t) { t.stepFreq = -1; }), kTwoBodies, "step frec = -1"},
        {"wave type 4", with([](CAvoTask& t) { t.waveType = 4; }), kTwoBodies, "tipe of wave = 4"},
        {"last angle below first", with([](CAvoTask& t) { t.lastAngle = 0; }), kTwoBodies, "Last angle = 0"},
        {"no reference frequency with loss", with([](CAvoTask& t) { t.firstFreq = 0; }), withQ,
         "First frec = 0"},
        {"fluid layer", AtX(5000), water, "Layer 1 under x=5000 m"},
        {"stiffness not finite", AtX(5000), overflowing,
         "AVO coefficients at 1 Hz and 1 degrees are not finite; \"resultAVO.3av\" is not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AvoRun run = RunInScratch(c.task, c.model);
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.printed.find(c.message), std::string::npos) << run.printed;
        // Both names are checked, the result and its ".part": the overflow case is noticed only
        // from computed coefficients, later than the refusals of bad keys.
        EXPECT_TRUE(run.lines.empty());
        EXPECT_FALSE(run.partialLeft);
    }
    // Without loss a first frequency of 0 is a plain static limit.
    EXPECT_EQ(RunInScratch(with([](CAvoTask& t) { t.firstFreq = 0; })).code, 0);
}

TEST(AvoKeys, MissingKeysKeepDefaults) {
    CAvoTask task;
    testing::internal::CaptureStdout();
    // The callback stands in for the task file: 0 means the key was found and its value stored, 1
    // means it is missing and the value is left untouched.
    ReadAvoKeys(
        [](const char* section, const char* key, float* value) {
            EXPECT_STREQ(section, "[Haskel]");
            if (std::string(key) == "step frec") {
                *value = 2.5f;
                return 0;
            }
            if (std::string(key) == "co-ordinate X") {
                *value = 1200;
                return 0;
            }
            return 1;
        },
        task);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(task.stepFreq, 2.5f);
    EXPECT_EQ(task.x, 1200);
    EXPECT_EQ(task.waveType, 1);
    EXPECT_EQ(task.lastAngle, 10);
    size_t count = 0;
    for (size_t at = printed.find("Error haskell parameter!"); at != std::string::npos;
         at = printed.find("Error haskell parameter!", at + 1))
        count++;
    // One message for each key the callback did not supply; the two it did supply add none. A new
    // key in ReadAvoKeys changes this count.
    EXPECT_EQ(count, 7u);
}

} // namespace
