// Operating-system services: duration and version texts, paths, folder removal, GPU listing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/CString.h"

namespace {
// A fresh folder under the system temporary folder, removed by the test itself.
std::string MakeTempFolder() {
    char templ[] = "/tmp/sim25d_os_XXXXXX";
    const char* p = mkdtemp(templ);
    // A failure is returned as an empty string, because a std::string must not be built from a
    // null pointer.
    return p ? p : "";
}

// Returns void because ASSERT_NE can only be used in such a function. A failed assertion leaves
// this helper, not the test that called it.
void WriteFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs("x", f);
    fclose(f);
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts as present; stat
    // would miss such a leftover.
    return lstat(path.c_str(), &st) == 0;
}
} // namespace

TEST(Os, SecToString) {
    struct Row {
        double seconds;
        const char* expected;
    };
    // Below one hour the text is padded minutes and seconds; from one hour on it is hours, minutes
    // and seconds without padding, with a day count in front from 86400 on. Fractions are cut, not
    // rounded: 59.9 stays 59.
    const Row rows[] = {
        {59.9, "00:59"},
        {61, "01:01"},
        {3600, "1:0:0"},
        {3725, "1:2:5"},
        {86400 + 3600 + 60 + 1, "1 days, 1:1:1"},
        {2 * 86400 + 5, "2 days, 0:0:5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.seconds);
        // SecToString is not told the size of the buffer, so the caller has to provide enough room
        // for the longest text.
        char buf[64];
        os::SecToString(r.seconds, buf);
        EXPECT_STREQ(buf, r.expected);
    }
}

// The fourth number becomes a letter, 1 for a up to 25 for y. 0 adds nothing, and 26 is written
// out as a revision instead of z.
TEST(Os, VersionText) {
    struct Row {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"9, 0, 7, 0", "version 9.0.7"},   {"9, 0, 7, 1", "version 9.0.7a"},
        {"9, 0, 7, 25", "version 9.0.7y"}, {"9, 0, 7, 26", "version 9.0.7 (rev. 26)"},
        {"12,3,45,2", "version 12.3.45b"}, {"0, 1, 2, 3", "unchanged"}, // no major number: the text stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Filled beforehand so that the row with major number 0 can show the text was left alone,
        // although the call still returns true.
        CString out("unchanged");
        EXPECT_TRUE(os::FormatVersionText(r.text, out));
        EXPECT_STREQ(out.GetString(), r.expected);
    }
    CString own;
    EXPECT_TRUE(os::GetAppVersionString(own));
    // Tied to the program's own version numbers, with b standing for revision 2; it has to be
    // changed together with them.
    EXPECT_STREQ(own.GetString(), "version 9.0.7b");
}

TEST(Os, AppPathIsTheTestBinaryFolder) {
    // One byte longer than the size passed in, which leaves room for a terminating zero just past
    // that size.
    char buf[4097];
    EXPECT_EQ(os::GetAppPath(buf, 4096), 0);
    const std::string path = buf;
    // The folder is that of the running binary, not the current one, so this depends on where the
    // build places the test.
    const std::string tail = "tests/foundation/";
    // Has to stop the test here: with a shorter path the subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    EXPECT_EQ(path[0], '/');
}

// The root is already a slash and must not become "//", while "/tmp" gains one. The current folder
// belongs to the whole process, so results are only collected at first and checked after the old
// folder is restored.
TEST(Os, CurPathEndsInOneSlash) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    char buf[4096];
    ASSERT_EQ(chdir("/"), 0);
    const int rcRoot = os::GetCurPath(buf, sizeof(buf));
    const std::string root = buf;
    ASSERT_EQ(chdir("/tmp"), 0);
    const int rcTmp = os::GetCurPath(buf, sizeof(buf));
    const std::string tmp = buf;
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(rcRoot, 0);
    EXPECT_EQ(root, "/");
    EXPECT_EQ(rcTmp, 0);
    EXPECT_EQ(tmp, "/tmp/");
    // Three bytes cannot hold the restored folder with its slash and terminator, and the call
    // reports that as -1.
    EXPECT_EQ(os::GetCurPath(buf, 3), -1); // too small for the folder
}

TEST(Os, DeleteFolderRecursiveRemovesNestedFolders) {
    // The tree has files at three depths and an empty folder. A directory can only be removed once
    // it is empty, so the contents have to go before each parent.
    const std::string root = MakeTempFolder();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/a/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/empty").c_str(), 0755), 0);
    WriteFile(root + "/top.txt");
    WriteFile(root + "/a/mid.txt");
    WriteFile(root + "/a/b/deep.txt");
    // A link to a folder outside is removed as a link; its target survives.
    const std::string outside = MakeTempFolder();
    WriteFile(outside + "/keep.txt");
    ASSERT_EQ(symlink(outside.c_str(), (root + "/link").c_str()), 0);

    EXPECT_EQ(os::DeleteFolderRecursive(root.c_str()), 0);
    EXPECT_FALSE(Exists(root));
    // Following the link would have emptied the outside folder, so the surviving file is the proof
    // that only the link was removed.
    EXPECT_TRUE(Exists(outside + "/keep.txt"));
    EXPECT_EQ(os::DeleteFolderRecursive(outside.c_str()), 0);

    // The root is gone by now, so this path cannot be opened; a missing folder is reported as -1,
    // not taken as already deleted.
    EXPECT_EQ(os::DeleteFolderRecursive((root + "/missing").c_str()), -1);
}

// The listing through a driver library given by path, on a fresh state.
TEST(Os, CudaListingThroughStandInLibraries) {
    // The macro has to expand to a string naming the folder that holds libcuda.so and
    // libcuda_old.so.
    const std::string dir = SIM25D_CUDA_STANDIN_DIR;
    {
        SCOPED_TRACE("absent library");
        // Each block needs its own state, because the first answer is kept in it and would decide
        // all later calls.
        os::CudaDriverState state;
        std::vector<std::string> names;
        std::vector<double> memory;
        EXPECT_EQ(os::ListCUDADevices(state, (dir + "/libcuda_absent.so").c_str(), names, memory), 0);
        // This library does list two devices, as the next block shows, but the failed first
        // attempt has already settled the count at 0 for this state.
        EXPECT_EQ(os::ListCUDADevices(state, (dir + "/libcuda.so").c_str(), names, memory), 0); // stays 0
        EXPECT_TRUE(names.empty());
    }
    {
        SCOPED_TRACE("two devices");
        os::CudaDriverState state;
        std::vector<std::string> names;
        std::vector<double> memory;
        EXPECT_EQ(os::ListCUDADevices(state, (dir + "/libcuda.so").c_str(), names, memory), 2);
        EXPECT_EQ(names, (std::vector<std::string>{"Stand-in Alpha", "Stand-in Beta"}));
        EXPECT_EQ(memory, (std::vector<double>{3072.0, 3.5}));
        // Later calls answer the kept count without listing again.
        EXPECT_EQ(os::ListCUDADevices(state, "no-such-library.so", names, memory), 2);
        // Still two entries: the second call neither loaded the library it was given nor appended
        // the devices again.
        EXPECT_EQ(names.size(), 2u);
    }
    {
        SCOPED_TRACE("old memory query, failing second name");
        os::CudaDriverState state;
        std::vector<std::string> names;
        std::vector<double> memory;
        // The name query fails for the second device and the count comes back as 0, yet the
        // entries of the first device stay in both vectors. The count, not the length of the
        // lists, tells whether the listing succeeded.
        EXPECT_EQ(os::ListCUDADevices(state, (dir + "/libcuda_old.so").c_str(), names, memory), 0);
        EXPECT_EQ(names, (std::vector<std::string>{"Stand-in Alpha"}));
        EXPECT_EQ(memory, (std::vector<double>{512.0}));
    }
}

// The real lookup by the name "libcuda.so", pointed at the stand-in through the
// library path of a freshly started child.
TEST(Os, CudaDeviceCountFindsTheDriverByName) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the binary anew for the child. The dynamic loader reads
    // LD_LIBRARY_PATH when a process starts, so a plain fork would go on with the old search path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* old = getenv("LD_LIBRARY_PATH");
    // Copied now, because setenv may invalidate the text getenv returned. Later the pointer serves
    // only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("LD_LIBRARY_PATH", SIM25D_CUDA_STANDIN_DIR, 1);
    EXPECT_EXIT(
        {
            const int n = os::GetCUDADeviceCount();
            _exit(n == 2 && os::m_arCUDA_Name.size() == 2 && os::m_arCUDA_Memory[0] == 3072.0 ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
    // A variable that was absent is removed again, since an empty value is not the same as none.
    if (old)
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    GTEST_FLAG_SET(death_test_style, style);
}
