// Temporary and result file names, file templates and the temporary folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "RunTestSupport.h"
#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/RunGlobals.h"

namespace {

// File and folder names are built from three globals: the model name, the current shot and the
// template. This sets all three, so a case never inherits a template from an earlier call; the
// default empty pattern selects the built-in names. Callers create a CRunGlobalsGuard first. A
// name longer than the buffer is cut by snprintf.
void SetModel(const char* name, int shot, const char* pattern = "") {
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", name);
    g_Doc.m_ExplPoints.SetCurPoint(shot);
    g_strFileTemplate = pattern;
}

std::string S(const CString& s) {
    return s.GetString();
}

// False for a missing path as well as for a plain file, so a false result alone does not tell
// which of them it met.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(FileNames, PlaneFilesCarryTheWaveNumberAndTimeWithoutTrailingZeros) {
    CRunGlobalsGuard guard;
    SetModel("M", 3);
    struct Case {
        const char* name;
        double k2, t;
        const char* gather;
        const char* snapshot;
    };
    // Cutting alone would turn 0.0049999999 into 0.00499, yet 0.005 is expected, while 0.000126
    // must still drop to 0.00012 in the gather name.
    const Case cases[] = {
        {"zero", 0.0, 1.0, "M/3/reUx-3(k2=0).rec", "M/3/snap_reUx-3(k2=0,t=1).qvf"},
        {"trailingZeros", 0.0012, 0.25, "M/3/reUx-3(k2=0.0012).rec", "M/3/snap_reUx-3(k2=0.0012,t=0.25).qvf"},
        // Gather names cut to five decimals downwards, snapshot names round.
        {"cutAndRound", 0.123456, 0.5, "M/3/reUx-3(k2=0.12345).rec", "M/3/snap_reUx-3(k2=0.12346,t=0.5).qvf"},
        {"sixthDecimal", 0.000126, 0.1, "M/3/reUx-3(k2=0.00012).rec",
         "M/3/snap_reUx-3(k2=0.00013,t=0.1).qvf"},
        // Arithmetic just below a five-decimal value is lifted onto it.
        {"lifted", 0.0049999999, 2.0, "M/3/reUx-3(k2=0.005).rec", "M/3/snap_reUx-3(k2=0.005,t=2).qvf"},
        {"integer", 10.0, 10.0, "M/3/reUx-3(k2=10).rec", "M/3/snap_reUx-3(k2=10,t=10).qvf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S(GetTempGathFileName("reUx", c.k2)), c.gather);
        EXPECT_EQ(S(GetTempSnapFileName("reUx", c.k2, c.t)), c.snapshot);
    }
}

TEST(FileNames, ComponentNamesByIndex) {
    struct Case {
        int index;
        const char* name;
    };
    // Indices 1 to 16 run in groups of four, Ux to Uc, then X, Y and Z; the cases probe the group
    // ends. An index outside that range, here -1, 0 and 17, falls back to "25".
    const Case cases[] = {{-1, "25"}, {0, "25"}, {1, "Ux"},  {4, "Uc"},  {5, "Xx"},
                          {8, "Xc"},  {9, "Yx"}, {13, "Zx"}, {16, "Zc"}, {17, "25"}};
    for (const Case& c : cases)
        EXPECT_EQ(S(GetComponent(c.index)), c.name) << c.index;
}

TEST(FileNames, SummedAndResultNames) {
    CRunGlobalsGuard guard;
    SetModel("data/M", 4);
    EXPECT_EQ(S(GetTempFolderName(true)), "data/M");
    EXPECT_EQ(S(GetTempFolderName(false)), "data/M/4");
    // Summed files lie directly in the model folder, which all shots share, so the shot number in
    // the name keeps them apart.
    EXPECT_EQ(S(GetTempSumGathFileName("Uc")), "data/M/Uc-4.rec");
    EXPECT_EQ(S(GetTempSumSnapFileName("Uy", 0.25)), "data/M/snap_Uy-4(t=0.25).sgy");
    // A shot of -1 leaves the number out, for a file that belongs to no single shot.
    EXPECT_EQ(S(GetGatherFileName("Zz", -1)), "data/M+GathZz.sgy");
    EXPECT_EQ(S(GetGatherFileName("Zz", 2)), "data/M+GathZz-2.sgy");
    EXPECT_EQ(S(GetSnapFileName("25", 4)), "data/M+Snap25-4.qvf");
    EXPECT_EQ(S(GetSnapFileName("25", -1)), "data/M+Snap25.qvf");
    // The wavelet name ends in -1 although the current shot is 4; the time file below does take
    // its 4 from the current shot.
    EXPECT_EQ(S(GetWaveletFileName()), "data/M+Wave25-1.qvf");
    EXPECT_EQ(S(GetTimeFileName("Uz")), "data/M+TimeUz-4.sgy");

    SetModel("M", 4, "%s_%s");
    // A template names snapshots and the wavelet only.
    EXPECT_EQ(S(GetTimeFileName("Xc")), "M+TimeXc-4.sgy");
    // The first field takes the model name and the second "Snap-4"; the component "25" is dropped.
    EXPECT_EQ(S(GetSnapFileName("25", 4)), "M_Snap-4.qvf");
    EXPECT_EQ(S(GetSnapFileName("25", -1)), "M_Snap.qvf");
    EXPECT_EQ(S(GetWaveletFileName()), "M_Wave-1.qvf");
    // A template is filled as text: a '%' inside the model name stays as it is.
    SetModel("a%dmodel", 1, "out/%s-100%%-%s");
    // The doubled percent sign of the template comes out as one, whereas "%d" from the model name
    // must not be read as a conversion.
    EXPECT_EQ(S(GetWaveletFileName()), "out/a%dmodel-100%-Wave-1.qvf");
}

TEST(FileNames, LongModelNamesAreNeverCut) {
    CRunGlobalsGuard guard;
    // The global name buffer must hold more than 4000 characters, or SetModel itself would cut the
    // name and the comparison would fail.
    const std::string model(4000, 'm');
    SetModel(model.c_str(), 12);
    EXPECT_EQ(S(GetTempGathFileName("imUc", 0.5)), model + "/12/imUc-12(k2=0.5).rec");
}

TEST(FileNames, OnlyTemplatesWithExactlyTwoTextFieldsAreUsable) {
    struct Case {
        const char* text;
        bool valid;
    };
    // "%%" is literal text and does not count as a field. A width, another conversion or a lone
    // '%' at the end makes the template unusable, even beside two good fields.
    const Case cases[] = {{"%s_%s", true},   {"x%%y%s-%s", true}, {"%s", false},
                          {"%s%s%s", false}, {"%s_%d", false},    {"%s_%s%n", false},
                          {"%s%", false},    {"", false},         {"%10s%s", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidFileTemplate(c.text), c.valid);
    }
}

TEST(TempFolders, TheModelFolderIsMadeBeforeTheShotFolders) {
    CScratchFolder scratch;
    CRunGlobalsGuard guard;
    SetModel("M", 3);
    bool made = false;
    std::string printed = Printed([&] { EXPECT_TRUE(CreateTempFolder(true, &made)); });
    EXPECT_TRUE(made);
    EXPECT_EQ(printed, "WorkDir directory 'M' was created.\n\n");
    EXPECT_TRUE(CreateTempFolder(false, &made));
    EXPECT_TRUE(made);
    EXPECT_TRUE(IsFolder("M/3"));
    // The flag is still true from the calls before, so the false expected below shows that the
    // call resets it when the folder already exists.
    printed = Printed([&] { EXPECT_TRUE(CreateTempFolder(true, &made)); });
    EXPECT_FALSE(made);
    EXPECT_EQ(printed, "");
}

TEST(TempFolders, UnusableFoldersAreRefusedWithTheirMessage) {
    CScratchFolder scratch;
    CRunGlobalsGuard guard;
    WriteTextFile("plain", "a file where the folder should be");
    struct Case {
        const char* model;
        bool modelFolder;
        const char* message;
    };
    // Only the last level of a path is created, so 'missing/M' fails for want of its parent.
    const Case cases[] = {
        {"plain", true, "WorkDir directory 'plain' is inaccessible!\n"},
        {"missing/M", true, "WorkDir directory 'missing/M' is not found and can not be created!\n"},
        {"", true, "WorkDir directory '' is inaccessible!\n"},
        {"dir/", true, "WorkDir directory 'dir/' is inaccessible!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SetModel(c.model, 1);
        const std::string printed = Printed([&] { EXPECT_FALSE(CreateTempFolder(c.modelFolder)); });
        EXPECT_EQ(printed, c.message);
    }
    // A name with a trailing slash is refused before anything is made on disk.
    EXPECT_FALSE(IsFolder("dir"));
}

TEST(TempFolders, OtherProcessesLeaveTheFoldersToProcessZero) {
    CScratchFolder scratch;
    CRunGlobalsGuard guard;
    SetModel("missing/M", 1);
    g_nNode = 2;
    g_nSize = 3;
    // Process 0 fails with this same model name, but process 2 gets true without trying. On other
    // processes, true does not mean that the folder exists.
    EXPECT_TRUE(CreateTempFolder(true));
    EXPECT_FALSE(IsFolder("missing"));
}
