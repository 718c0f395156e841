// The CUDA runtime backend on a machine without a GPU or driver: the runtime
// is linked statically, answers without a device, and its codes of today find
// their explanations by name.
#include <gtest/gtest.h>

#include <string>

#include "gpu/Cuda25D.h"
#include "gpu/CudaRuntimeBackend.h"
#include "gpu/GpuPlane.h"

namespace {

// Makes the CUDA runtime the module's backend for one test.
class CudaRuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override { SetDeviceBackend(&CudaRuntimeBackend()); }
    void TearDown() override { SetDeviceBackend(nullptr); }
};

TEST_F(CudaRuntimeTest, MachineWithoutDeviceHasNoneAndFailsTheSelfTest) {
    if (CUDA_GetDeviceCount() > 0) GTEST_SKIP() << "this machine has a CUDA device";
    EXPECT_STREQ(CUDA_GetDeviceName(0), "No CUDA devices found!");
    EXPECT_EQ(CUDA_GetDeviceCapability(0), 0.0);
    EXPECT_EQ(CUDA_GetDriverVersion(0), 0.0);

    const int code = CUDA_IsCalcTestOK();
    EXPECT_GT(code, 0);
    const std::string text = CUDA_Error_Explain(code);
    EXPECT_EQ(text.rfind("Error " + std::to_string(code) + " (in AllocTest): cuda", 0), 0u) << text;
    EXPECT_EQ(text.find("Unknown CUDA error"), std::string::npos) << text;
}

TEST_F(CudaRuntimeTest, ProcessThatAsksForTheGpuWithoutDeviceCannotGoOn) {
    if (CUDA_GetDeviceCount() > 0) GTEST_SKIP() << "this machine has a CUDA device";
    bool useCuda = true;
    EXPECT_FALSE(ChooseGpuDevice(useCuda, -1, 1, false, 4).ok);
    bool forcedCpu = false;
    const GpuChoice cpu = ChooseGpuDevice(forcedCpu, -1, 1, false, 4);
    EXPECT_TRUE(cpu.ok);
    EXPECT_EQ(cpu.gpus, 0);
}

// Today's runtime numbers its codes differently from the module's table
// (no device was 38, launch failure 4); the runtime's names find the texts.
TEST_F(CudaRuntimeTest, TodaysCodesFindTheirTextsByName) {
    const struct {
        int code;
        const char* start;
    } rows[] = {
        {2, "Error 2: cudaErrorMemoryAllocation:\n"},       {100, "Error 100: cudaErrorNoDevice:\n"},
        {719, "Error 719: cudaErrorLaunchFailure:\n"},      {35, "Error 35: cudaErrorInsufficientDriver:\n"},
        {700, "Error 700: Unknown CUDA error (700)!\n"}, // illegal address: not in the table
        {-150, "Error -150: Unknown CUDA error (-150)!\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        const std::string text = CUDA_Error_Explain(r.code);
        EXPECT_EQ(text.rfind(r.start, 0), 0u) << text;
    }
}

} // namespace
