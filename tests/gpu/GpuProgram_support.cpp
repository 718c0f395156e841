// Helpers of the program tests of the GPU-capable programs.
#include "GpuProgramSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "RunTestSupport.h"

namespace {

// Every file below folder, relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), folder).string());
    // The directory iterator gives no fixed order, so sorting is what lets two lists be compared
    // as vectors.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

ProgramRun RunLayers(const std::string& program, const std::string& folder, const std::string& task,
                     const std::string& failAt, int processes) {
    std::filesystem::create_directory(folder);
    // The program is started from inside the sub-folder, which keeps the files of two runs apart;
    // the step back to ".." below lets the next call create its folder beside this one.
    std::filesystem::current_path(folder);
    PrepareLayersRun(task);
    if (failAt.empty())
        unsetenv("SIM25D_EMULATED_FAIL");
    else
        setenv("SIM25D_EMULATED_FAIL", failAt.c_str(), 1);
    const ProgramRun run = RunExecutable(program, {}, processes, 120);
    unsetenv("SIM25D_EMULATED_FAIL");
    std::filesystem::current_path("..");
    return run;
}

size_t ExpectSameFiles(const std::string& a, const std::string& b) {
    const std::vector<std::string> files = FilesBelow(a);
    // A mismatch does not stop the loop: the files of a are still compared one by one, while a
    // file found only in b shows up in this list alone.
    EXPECT_EQ(files, FilesBelow(b));
    for (const std::string& f : files)
        EXPECT_TRUE(ReadBytes(a + "/" + f) == ReadBytes(b + "/" + f)) << f;
    return files.size();
}
