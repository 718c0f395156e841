// The GPU-capable program on a machine without a GPU: asked for the GPU it
// ends with -1, alone or among several processes; told to use the CPU it
// computes the CPU program's files.
#include <gtest/gtest.h>

#include <string>

#include "GpuProgramSupport.h"
#include "RunTestSupport.h"
#include "gpu/Cuda25D.h"
#include "gpu/CudaRuntimeBackend.h"

namespace {

bool MachineHasDevice() {
    SetDeviceBackend(&CudaRuntimeBackend());
    const bool has = CUDA_GetDeviceCount() > 0;
    SetDeviceBackend(nullptr);
    return has;
}

} // namespace

TEST(CudaProgram, WithoutDeviceTheGpuRunEndsWithMinusOne) {
    if (MachineHasDevice()) GTEST_SKIP() << "this machine has a CUDA device";
    for (const int processes : {0, 2}) {
        SCOPED_TRACE(processes);
        CScratchFolder folder;
        const ProgramRun run = RunLayers(SIM25D_GPU_PROGRAM, "gpu", LayersTask(), "", processes);
        EXPECT_EQ(run.code, 255) << run.output;
        // Process 0 of several deals the work and looks for no device; process 1 logs its own lines.
        const std::string report = processes == 0 ? run.output : ReadTextFile("gpu/Sim25D-1.log");
        EXPECT_NE(
            report.find(
                "CUDA: CUDA 2.0 compatible GPU not found (Please check if CUDA drivers are installed)!\n"),
            std::string::npos)
            << report;
        EXPECT_EQ(run.output.find("This version will run on CPU only"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("MPI_Barrier started 1"), std::string::npos) << run.output;
        EXPECT_FALSE(FileExists("gpu/layers"));
    }
}

TEST(CudaProgram, ForcedCpuGivesTheCpuProgramsFiles) {
    CScratchFolder folder;
    const std::string task = LayersTask({{"[GPU]", "Use CUDA = 0"}});
    const ProgramRun cpu = RunLayers(SIM25D_PROGRAM, "cpu", task);
    ASSERT_EQ(cpu.code, 0) << cpu.output;
    const ProgramRun gpu = RunLayers(SIM25D_GPU_PROGRAM, "gpu", task);
    ASSERT_EQ(gpu.code, 0) << gpu.output;
    for (const char* line :
         {"CUDA: Disabled (forced CPU).\n", "Calculating on CPU...\n", "CPU: Threads = 2\n"})
        EXPECT_NE(gpu.output.find(line), std::string::npos) << line << gpu.output;
    EXPECT_GE(ExpectSameFiles("cpu/layers", "gpu/layers"), 8u * 6u);
}
