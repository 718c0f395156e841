// The AVO mode as the run driver starts it: from "runtask.ini" it loads the
// task's model itself (the task reader hands over before loading anything)
// and reports the task reader's codes when it cannot.
#include <string>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"
#include "model/GridAnizotropy.h"
#include "model/ModelGlobals.h"

namespace {

const char* const kModel = "lbx= 0 10000 10\nlby= 0 600 10\ngy= 0 600 10\n"
                           "lh= 'Upper' lx= lz= 0 0 10000 0 10000 300 0 300 lp= 2000 lq= 2000 lr= 1000\n"
                           "lh= 'Lower' lx= lz= 0 300 10000 300 10000 600 0 600 lp= 3000 lq= 2300 lr= 1700\n";

// HaskTask takes no arguments and finds its input by fixed file names in the current directory, so
// a test writes its files first and keeps its CScratchDir alive across this call.
int RunTask(std::string* printed) {
    testing::internal::CaptureStdout();
    const int code = HaskTask();
    *printed = testing::internal::GetCapturedStdout();
    return code;
}

TEST(HaskTask, LoadsTheTaskModelBeforeSampling) {
    CScratchDir dir;
    WriteTextFile("model.vek", kModel);
    // Keys left out keep their defaults, so frequencies run 1 to 2 and angles 1 to 3, both by 1:
    // the 2 * 3 records counted below.
    WriteTextFile("runtask.ini", "[modeling]\nRun Computation = Haskel\nModel Name = model.vek\n"
                                 "[Haskel]\nco-ordinate X = 5000\nLast frec = 2\nLast angle = 3\n");
    std::string printed;
    ASSERT_EQ(RunTask(&printed), 0) << printed;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(printed.rfind("Haskell started.\n", 0), 0u) << printed;
    const std::vector<std::string> lines = SplitLines(ReadTextFile("resultAVO.3av"));
    ASSERT_EQ(lines.size(), 6u + 2 * 3);
    EXPECT_EQ(lines[0], " p\t 2");
    EXPECT_EQ(lines[1], " 2000  302   2000   1000    0    0    0    0    0    0    0    0");
    EXPECT_EQ(lines[2], " 2300  298   3000   1700    0    0    0    0    0    0    0    0");
}

TEST(HaskTask, TaskReaderCodesWhenTheModelCannotBeLoaded) {
    // The codes follow the order of loading: task file, model name in it, model file. The last
    // case has no "Run Computation" key and still gets as far as the model, so HaskTask does not
    // depend on that key.
    const struct {
        const char* name;
        const char* task; // null: no task file
        int code;
        const char* message;
    } cases[] = {
        {"no task file", nullptr, 1, "Can not read 'runtask.ini' file!\n\n"},
        {"no model name", "[modeling]\nRun Computation = Haskel\n", 2, "Parameter '[modeling]\\Model Name'"},
        {"no model file", "[modeling]\nModel Name = absent.vek\n", 3, "Can not load '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that no task file of another case is found.
        CScratchDir dir;
        if (c.task) WriteTextFile("runtask.ini", c.task);
        std::string printed;
        EXPECT_EQ(RunTask(&printed), c.code);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        // Empty text here means that no result was written, since ReadTextFile gives the same for
        // an absent file.
        EXPECT_EQ(ReadTextFile("resultAVO.3av"), "");
    }
}

TEST(HaskTask, GridFileKeysNameTheDocumentsGrids) {
    CScratchDir dir;
    WriteTextFile("runtask.ini", "[modeling]\nRaster Model = raster.qvf\nQuality Share File = qs.qvf\n");
    CTaskLines lines;
    ASSERT_EQ(LoadTaskLines("runtask.ini", lines), TaskFileRead::kLoaded);
    CRudUzadorazDoc doc;
    // A name set beforehand shows that the slot is really cleared; an untouched slot would still
    // hold "stale.qvf".
    doc.SetGridFileName(GRID_FILE_EPSILON, "stale.qvf");
    testing::internal::CaptureStdout();
    // The return value counts the grid keys found, here two; the missing ones are no failure.
    EXPECT_EQ(ReadGridFileKeys(lines, doc), 2);
    testing::internal::GetCapturedStdout();
    const auto& names = doc.m_GridAnizotropy.m_szFileName;
    EXPECT_STREQ(names[GRID_FILE_RASTER], "raster.qvf");
    EXPECT_STREQ(names[GRID_FILE_QS], "qs.qvf");
    EXPECT_STREQ(names[GRID_FILE_EPSILON], "") << "a missing key empties its slot";
}

} // namespace
