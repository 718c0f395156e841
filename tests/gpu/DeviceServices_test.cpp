// Device queries, the error texts with their pending place, the self-test and
// the device choice at start, on the emulated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "GpuTestSupport.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"
#include "gpu/RuntimeErrors.h"

namespace {

// Each row asks about one device index. The expected values show the encoding: a driver or runtime
// number is 1000 times the major version plus 10 times the minor, so 4010 reads 4.1 and 12020
// reads 12.2. An index with no device behind it reads 0.0 for both versions, although the runtime
// reports 13000.
TEST(DeviceQueries, AnswersDependOnTheDevicesPresent) {
    // The two numbers are the major and minor compute capability: 2 and 1 are expected back as
    // 2.1, 7 and 5 as 7.5.
    const CEmulatedDevice::TDevice alpha{"Alpha", 2, 1}, beta{"Beta", 7, 5};
    const struct {
        const char* name;
        std::vector<CEmulatedDevice::TDevice> devices;
        int driver, runtime, device;
        const char* deviceName;
        double capability, driverVersion, runtimeVersion;
    } rows[] = {
        {"no device", {}, 13000, 13000, 0, "No CUDA devices found!", 0.0, 0.0, 0.0},
        {"past the last",
         {alpha, beta},
         13000,
         13000,
         2,
         "Device 2 doesn't exists! Devices are in range [0..1]!",
         0.0,
         0.0,
         0.0},
        {"first", {alpha, beta}, 4000, 4010, 0, "Alpha", 2.1, 4.0, 4.1},
        {"second", {alpha, beta}, 5050, 12020, 1, "Beta", 7.5, 5.5, 12.2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmulatedDeviceScope scope;
        scope.device.SetDevices(r.devices);
        scope.device.SetVersions(r.driver, r.runtime);
        EXPECT_EQ(CUDA_GetDeviceCount(), static_cast<int>(r.devices.size()));
        EXPECT_STREQ(CUDA_GetDeviceName(r.device), r.deviceName);
        EXPECT_NEAR(CUDA_GetDeviceCapability(r.device), r.capability, 1e-12);
        EXPECT_NEAR(CUDA_GetDriverVersion(r.device), r.driverVersion, 1e-12);
        EXPECT_NEAR(CUDA_GetRuntimeVersion(r.device), r.runtimeVersion, 1e-12);
    }
}

// Claiming and giving back a device do nothing, with or without devices: no
// call reaches the runtime and a pending error place stays pending.
TEST(DeviceQueries, AcquireAndReleaseLeaveTheDeviceAlone) {
    for (const bool withDevice : {false, true}) {
        SCOPED_TRACE(withDevice);
        EmulatedDeviceScope scope;
        if (!withDevice) scope.device.SetDevices({});
        // Explaining with a place only stores the place for a later explanation; this one must
        // survive the two calls below.
        CUDA_Error_Explain(2, "AllocModel");
        // Counted after the place is set, so the comparison covers the acquire and release calls
        // alone.
        const long calls = scope.device.Calls();
        EXPECT_EQ(CUDA_AcquireDevice(), 0);
        EXPECT_EQ(CUDA_ReleaseDevice(), 0);
        EXPECT_EQ(scope.device.Calls(), calls);
        // rfind from position 0 is a prefix test. The place still shows up here, so neither call
        // consumed it.
        EXPECT_EQ(std::string(CUDA_Error_Explain(2)).rfind("Error 2 (in AllocModel): ", 0), 0u);
    }
}

// Builds expected texts from the same table the device code explains with. A name without an
// explanation gives "(none)", because a std::string must not be made from a null pointer.
std::string Explanation(const char* name) {
    const char* text = ExplanationOfName(name);
    return text ? text : "(none)";
}

// A failed step records its place; the first explanation without a place
// names it and consumes it, the next one does not.
TEST(DeviceErrors, FirstExplanationConsumesThePlace) {
    EmulatedDeviceScope scope;
    void* p = nullptr;
    // Calls are numbered from 1: the first runtime call, the Malloc below, fails with code 2.
    scope.device.FailCall(1, 2);
    DeviceBackend().Malloc(&p, 64);
    // Malloc's own result is dropped; CheckError fetches the runtime's error, returns it and
    // records both the code and the place.
    EXPECT_EQ(CheckError("AllocModel"), 2);
    EXPECT_EQ(gpu25d::_s25_cuda_last_error, 2);
    const std::string text =
        "cudaErrorMemoryAllocation:\nThe API call failed because it was unable to allocate enough "
        "memory or other\nresources to perform the requested operation.\n";
    EXPECT_EQ(Explanation("cudaErrorMemoryAllocation"), text);
    EXPECT_EQ(std::string(CUDA_Error_Explain(2)), "Error 2 (in AllocModel): " + text);
    EXPECT_EQ(std::string(CUDA_Error_Explain(2)), "Error 2: " + text);

    // Only call 1 was set to fail, so this allocation succeeds, and CheckError must then reset the
    // recorded code to 0.
    DeviceBackend().Malloc(&p, 64);
    EXPECT_EQ(CheckError("AllocGrid"), 0);
    EXPECT_EQ(gpu25d::_s25_cuda_last_error, 0);
    DeviceBackend().Free(p);
}

// The rows cover a gap in the known codes (23), a negative code and codes with a name. Unknown
// codes still give a complete line that repeats the number.
TEST(DeviceErrors, CodesWithoutANameAreUnknown) {
    EmulatedDeviceScope scope;
    const struct {
        int code;
        std::string text;
    } rows[] = {
        {0, "Error 0: cudaSuccess:\nSuccess!\n"},
        {23, "Error 23: Unknown CUDA error (23)!\n"},
        {-150, "Error -150: Unknown CUDA error (-150)!\n"},
        {100, "Error 100: " + Explanation("cudaErrorNoDevice")},
        {9, "Error 9: " + Explanation("cudaErrorInvalidConfiguration")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(std::string(CUDA_Error_Explain(r.code)), r.text);
    }
    // With a place the function returns an empty text and keeps the place; the next call without
    // one prints it, even for an unknown code. The order of these two checks matters.
    EXPECT_STREQ(CUDA_Error_Explain(23, "Somewhere"), "");
    EXPECT_EQ(std::string(CUDA_Error_Explain(23)), "Error 23 (in Somewhere): Unknown CUDA error (23)!\n");
}

// Every explanation is whole: the name, a colon, then lines each ended by a line break.
TEST(DeviceErrors, EveryExplanationIsWhole) {
    int known = 0;
    // The upper bound is inclusive because 10000 is itself a known code.
    for (int code = 0; code <= 10000; ++code) {
        const char* name = RuntimeErrorName(code);
        if (!name) continue;
        ++known;
        // A name missing from the explanations arrives here as "(none)" and fails the prefix check
        // below.
        const std::string text = Explanation(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(text.rfind(std::string(name) + ":\n", 0), 0u);
        EXPECT_EQ(text.back(), '\n');
        EXPECT_LT(text.size(), 1000u);
    }
    // The ranges add up to 23 + 28 + 5 + 1 + 1 = 58. Codes 100, 101 and 719, which other tests
    // explain by name, lie outside them.
    EXPECT_EQ(known, 58); // 0..22, 24..51, 54..58, 127 and 10000 of the first runtimes
}

// Spoils element 7 of the self-test's array after its kernel ran.
void SpoilSquare(CEmulatedDevice& device, float offset) {
    // The hook sees every launch, so the kernel is checked first: the record may be cast to
    // TSquareTask only for square_array. The record is const, but the array its pointer leads to
    // can still be written.
    device.SetAfterLaunch([offset](const TKernelLaunch& l) {
        if (l.kernel == EKernel::square_array) static_cast<const TSquareTask*>(l.record)->a[7] += offset;
    });
}

// A wrong square returns -1, which keeps it apart from the positive code of a failed runtime call.
// The not-a-number row matters because comparisons with NaN are false, so a plain "difference
// above the limit" check would let it pass.
TEST(SelfTest, RightSquaresPassAndAWrongOneFails) {
    const struct {
        const char* name;
        float offset;
        int result;
    } rows[] = {
        {"right", 0.0f, 0},
        {"within 1e-4", 5e-5f, 0},
        {"off by 2e-4", 2e-4f, -1},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmulatedDeviceScope scope;
        SpoilSquare(scope.device, r.offset);
        EXPECT_EQ(CUDA_IsCalcTestOK(), r.result);
        // The array is released whether or not the squares were right.
        EXPECT_EQ(scope.device.LiveAllocations(), 0u);
    }
}

// The self-test makes five runtime calls: allocate, copy to the device, launch, copy back, free.
// Each is failed in turn. The free has no place of its own, so its failure is reported under the
// place before it, MemcpyDHTest.
TEST(SelfTest, FailingStepReturnsItsCodeAndPlace) {
    const char* places[] = {"AllocTest", "MemcpyHDTest", "RunKernelTest", "MemcpyDHTest", "MemcpyDHTest"};
    for (int call = 1; call <= 5; ++call) {
        SCOPED_TRACE(call);
        EmulatedDeviceScope scope;
        scope.device.FailCall(call, 719);
        EXPECT_EQ(CUDA_IsCalcTestOK(), 719);
        EXPECT_EQ(std::string(CUDA_Error_Explain(719)), std::string("Error 719 (in ") + places[call - 1] +
                                                            "): " + Explanation("cudaErrorLaunchFailure"));
        if (call < 5) { // a failed free keeps its array
            EXPECT_EQ(scope.device.LiveAllocations(), 0u);
        }
    }
}

// Index (from 1) of the first call named `name` that ChooseGpuDevice makes on
// a device set up by `setup`.
template <class Setup> long CallOfChoice(const char* name, int requested, Setup setup) {
    EmulatedDeviceScope scope;
    setup(scope.device);
    bool useCuda = true;
    ChooseGpuDevice(useCuda, requested, 3, false, 4);
    const auto& names = scope.device.CallNames();
    // The names are C strings, so they are compared as std::string, by content rather than by
    // pointer.
    const auto it =
        std::find_if(names.begin(), names.end(), [name](const char* n) { return std::string(n) == name; });
    // FailCall counts from 1, which leaves 0 free to mean that no such call was made.
    return it == names.end() ? 0 : static_cast<long>(it - names.begin()) + 1;
}

TEST(DeviceChoice, ProcessesChooseTheirDeviceOrTheCpu) {
    const CEmulatedDevice::TDevice modern{"Modern", 7, 5}, old{"Old", 1, 3};
    // A requested device of -1 means none was named; the choice then follows the node number,
    // which is 3 in every run here.
    struct Ask {
        bool useCuda;
        int requested;
        bool master;
        const char* failingCall; // the first call of this name fails with 101
    };
    // No GPUs with ok true means the process goes on without a device; ok false means the choice
    // failed. A failure leaves useCuda true, so it is not turned into a CPU run, while a forced
    // CPU or a device number out of range ends with useCuda false.
    struct Outcome {
        int gpus;
        bool ok, useCudaAfter;
    };
    // The lines are pieces that must occur in the output, not the whole of it. With two devices,
    // node 3 gets device 3 mod 2 = 1. A failed selection is explained without a place, a failed
    // self-test with RunKernelTest.
    const struct {
        const char* name;
        std::vector<CEmulatedDevice::TDevice> devices;
        Ask ask;
        Outcome outcome;
        std::vector<std::string> lines;
    } rows[] = {
        {"one device, none named",
         {modern},
         {true, -1, false, nullptr},
         {1, true, true},
         {"CUDA: Found a GPU card! Using module version 1.4.4 (2015-09-01)...\n", "CUDA: Using Modern\n",
          "CUDA: Compute capability 7.5 - OK\n", "CUDA: Driver version 13.0 - OK\n",
          "CUDA: Runtime version 13.0 - OK\n", "CUDA: Test calculation on GPU - OK\n"}},
        {"two devices, node 3",
         {modern, modern},
         {true, -1, false, nullptr},
         {2, true, true},
         {"CUDA: GPU CUDA Device #1 successfully acquired!\n"}},
        {"device 1 named",
         {modern, modern},
         {true, 1, false, nullptr},
         {2, true, true},
         {"CUDA: Requested device #1 successfully acquired!\n"}},
        {"device 2 of two",
         {modern, modern},
         {true, 2, false, nullptr},
         {0, true, false},
         {"CUDA: Specified device (2) is larger then total device count [0..1]. Will calculate on CPU!\n",
          "Calculating on CPU...\n", "CPU: Threads = 4\n"}},
        {"old device",
         {old},
         {true, -1, false, nullptr},
         {1, true, true},
         {"CUDA: WARNING GPU compute capability 1.3 is not supported! Continue at your own risk.\n"}},
        {"no device",
         {},
         {true, -1, false, nullptr},
         {0, false, true},
         {"CUDA: CUDA 2.0 compatible GPU not found (Please check if CUDA drivers are installed)!\n"}},
        {"master without device",
         {},
         {true, -1, true, nullptr},
         {0, true, true},
         {"Master node started...\n"}},
        {"forced CPU",
         {modern},
         {false, -1, false, nullptr},
         {0, true, false},
         {"CUDA: Disabled (forced CPU).\n", "Calculating on CPU...\n"}},
        {"selection fails",
         {modern, modern},
         {true, 0, false, "SetDevice"},
         {0, false, true},
         {"Error! CUDA: FAILED to acquire GPU CUDA device #0 (error 101)!\n",
          "DETAILS: Error 101: " + Explanation("cudaErrorInvalidDevice")}},
        {"self-test fails",
         {modern},
         {true, -1, false, "Launch"},
         {0, false, true},
         {"Error! CUDA: Failed to run a test calculation! Possible causes:\n",
          "DETAILS: Error 101 (in RunKernelTest): " + Explanation("cudaErrorInvalidDevice")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Ask& ask = r.ask;
        // Shared by the rehearsal and the real run, so that both see the same devices.
        auto setup = [&r](CEmulatedDevice& d) { d.SetDevices(r.devices); };
        const long failing = ask.failingCall ? CallOfChoice(ask.failingCall, ask.requested, setup) : 0;
        // Without this check a missing call would give 0, nothing would fail, and the row would
        // test an ordinary choice.
        if (ask.failingCall) {
            ASSERT_GT(failing, 0);
        }
        EmulatedDeviceScope scope;
        setup(scope.device);
        scope.device.FailCall(failing, 101);
        // ChooseGpuDevice changes this flag, so it works on a copy of the row's value.
        bool useCuda = ask.useCuda;
        // Capturing starts after the rehearsal, so its output cannot satisfy the expected lines.
        testing::internal::CaptureStdout();
        const GpuChoice choice = ChooseGpuDevice(useCuda, ask.requested, 3, ask.master, 4);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(choice.gpus, r.outcome.gpus);
        EXPECT_EQ(choice.ok, r.outcome.ok);
        EXPECT_EQ(useCuda, r.outcome.useCudaAfter);
        for (const std::string& line : r.lines)
            EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
    }
}

} // namespace
