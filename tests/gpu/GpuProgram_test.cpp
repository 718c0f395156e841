// The GPU-capable program on the emulated device, against the CPU program:
// the plane files of a whole task, a plane that the device cannot take, and a
// device that fails its self-test, alone and among several processes.
#include <gtest/gtest.h>

#include <string>

#include "GpuProgramSupport.h"
#include "RunTestSupport.h"

namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Two shots of three planes each.
constexpr int kPlanes = 6;

} // namespace

// The device steps the planes as the CPU does, one step per call while
// snapshots are taken and up to 20 otherwise; its files are the CPU's. Cells
// of 8 m give snapshots resampled onto 10 m steps.
TEST(EmulatedProgram, PlaneFilesAreTheCpuProgramsFiles) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
    } rows[] = {
        {"snapshots on the cells, layer", {}},
        {"snapshots resampled", {{"[2.5D]", "dx = 8"}, {"[2.5D]", "dz = 8"}}},
        {"no snapshots, damping border", {{"[2.5D]", "Snap Every = 0"}, {"[2.5D]", "PML = 0"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CScratchFolder folder;
        const std::string task = LayersTask(r.keys);
        const ProgramRun cpu = RunLayers(SIM25D_PROGRAM, "cpu", task);
        ASSERT_EQ(cpu.code, 0) << cpu.output;
        const ProgramRun gpu = RunLayers(SIM25D_EMULATED_PROGRAM, "gpu", task);
        ASSERT_EQ(gpu.code, 0) << gpu.output;
        for (const char* line : {"CUDA: Found a GPU card! Using module version ",
                                 "CUDA: Using Emulated device\n", "CUDA: Test calculation on GPU - OK\n"})
            EXPECT_NE(gpu.output.find(line), std::string::npos) << line;
        EXPECT_EQ(Count(gpu.output, "Calculation on GPU successfully complete!\n"), kPlanes) << gpu.output;
        // Only the GPU-capable program looks up the device keys.
        EXPECT_EQ(Count(gpu.output, "Section '[GPU]\\Use CUDA' isn't found in the 'runtask.ini' file.\n"), 1);
        EXPECT_EQ(cpu.output.find("[GPU]"), std::string::npos);
        EXPECT_GE(ExpectSameFiles("cpu/layers", "gpu/layers"), 8u * kPlanes);
    }
}

// The device cannot hold the first plane: that plane and every later one are
// computed on the CPU, and the run succeeds with the CPU program's files.
TEST(EmulatedProgram, APlaneTheDeviceCannotHoldIsComputedOnTheCpu) {
    CScratchFolder folder;
    const std::string task = LayersTask();
    ASSERT_EQ(RunLayers(SIM25D_PROGRAM, "cpu", task).code, 0);
    // The self-test makes the first allocation, the first plane's upload the second.
    const ProgramRun gpu = RunLayers(SIM25D_EMULATED_PROGRAM, "gpu", task, "Malloc 2 2");
    ASSERT_EQ(gpu.code, 0) << gpu.output;
    EXPECT_EQ(Count(gpu.output,
                    "Error! CUDA: Unable to copy data into DEVICE memory. Possible out of memory on GPU!\n"),
              1)
        << gpu.output;
    EXPECT_NE(gpu.output.find("DETAILS: Error 2 (in AllocModel): cudaErrorMemoryAllocation:\n"),
              std::string::npos)
        << gpu.output;
    EXPECT_EQ(Count(gpu.output, "Calculation on GPU successfully complete!\n"), 0) << gpu.output;
    EXPECT_EQ(Count(gpu.output, "sim25_calc_step returns 'false'"), 0) << gpu.output;
    EXPECT_GE(ExpectSameFiles("cpu/layers", "gpu/layers"), 8u * kPlanes);
}

// A failed self-test ends the process with -1 before any plane. In a run of
// several processes only process 1 computes and tests its device (process 0
// deals the work) and reports into its log; process 0 learns of the failure
// and ends too instead of waiting for it.
TEST(EmulatedProgram, AFailedSelfTestEndsTheRun) {
    for (const int processes : {0, 2}) {
        SCOPED_TRACE(processes);
        CScratchFolder folder;
        const ProgramRun run =
            RunLayers(SIM25D_EMULATED_PROGRAM, "gpu", LayersTask(), "Launch 1 719", processes);
        EXPECT_EQ(run.code, 255) << run.output;
        const std::string report = processes == 0 ? run.output : ReadTextFile("gpu/Sim25D-1.log");
        for (const char* line : {"Error! CUDA: Failed to run a test calculation! Possible causes:\n",
                                 "      1. NVidia CUDA driver is not installed.\n",
                                 "      2. The GPU card is not CUDA 2.0 computation compatible.\n",
                                 "DETAILS: Error 719 (in RunKernelTest): cudaErrorLaunchFailure:\n"})
            EXPECT_NE(report.find(line), std::string::npos) << line << report;
        if (processes > 0) {
            EXPECT_NE(run.output.find("Error! Another process cannot use its GPU; the run ends.\n"),
                      std::string::npos)
                << run.output;
        }
        EXPECT_EQ(run.output.find("MPI_Barrier started 1"), std::string::npos) << run.output;
        EXPECT_FALSE(FileExists("gpu/layers"));
    }
}
