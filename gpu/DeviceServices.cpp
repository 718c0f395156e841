// Device discovery and selection, the self-test and the error texts of the
// GPU module.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "gpu/Cuda25D.h"
#include "gpu/DeviceBackend.h"
#include "gpu/GpuGlobals.h"
#include "gpu/RuntimeErrors.h"

using namespace gpu25d;

namespace {

// A version of the form 1000*major + minor, or a capability, as major.minor:
// the minor number divided by 10 until it is below 1 (4010 gives 4.1).
double MajorMinor(int major, int minor) {
    // For 12020 the caller passes 12 and 20; the minor part goes 20, 2, 0.2, which gives 12.2. A
    // minor of 0 skips the loop.
    double m = minor;
    while (m >= 1.0)
        m /= 10.0;
    return major + m;
}

// Whether device is one of the devices present (the number only gates answers).
bool IsPresent(int device) {
    const int count = CUDA_GetDeviceCount();
    return count > 0 && device <= count - 1;
}

// Copies from into to, cut to fit.
void CopyText(char* to, size_t size, const char* from) {
    // One byte is kept for the terminator, so size must be at least 1. Longer text is cut
    // silently.
    const size_t n = strnlen(from, size - 1);
    memcpy(to, from, n);
    to[n] = '\0';
}

} // namespace

int CUDA_GetDeviceCount() {
    // The runtime's code is dropped, so a caller sees a failed query as zero devices if the
    // backend leaves count alone.
    int count = 0;
    DeviceBackend().GetDeviceCount(&count);
    return count;
}

int CUDA_SetDevice(int device) {
    return DeviceBackend().SetDevice(device);
}

// Nothing is reserved here or in CUDA_ReleaseDevice; both just report success.
int CUDA_AcquireDevice() {
    return 0;
}

int CUDA_ReleaseDevice() {
    return 0;
}

const char* CUDA_25D_GetVersion() {
    return "1.4.4 (2015-09-01)";
}

double CUDA_GetDriverVersion(int device) {
    if (!IsPresent(device)) return 0.0;
    int v = 0;
    DeviceBackend().DriverGetVersion(&v);
    return MajorMinor(v / 1000, v % 1000);
}

double CUDA_GetRuntimeVersion(int device) {
    if (!IsPresent(device)) return 0.0;
    int v = 0;
    DeviceBackend().RuntimeGetVersion(&v);
    return MajorMinor(v / 1000, v % 1000);
}

double CUDA_GetDeviceCapability(int device) {
    if (!IsPresent(device)) return 0.0;
    TDeviceProperties p;
    if (DeviceBackend().GetDeviceProperties(&p, device) != 0) return 0.0;
    return MajorMinor(p.major, p.minor);
}

// The result points into the shared _gCUDA_MSG, so the next call overwrites it. Without a matching
// device it holds a message instead of a name.
const char* CUDA_GetDeviceName(int device) {
    const int count = CUDA_GetDeviceCount();
    if (count <= 0) {
        CopyText(_gCUDA_MSG, sizeof(_gCUDA_MSG), "No CUDA devices found!");
    } else if (device > count - 1) {
        snprintf(_gCUDA_MSG, sizeof(_gCUDA_MSG), "Device %d doesn't exists! Devices are in range [%d..%d]!",
                 device, 0, count - 1);
    } else {
        TDeviceProperties p;
        if (DeviceBackend().GetDeviceProperties(&p, device) == 0)
            CopyText(_gCUDA_MSG, sizeof(_gCUDA_MSG), p.name);
        else
            _gCUDA_MSG[0] = '\0';
    }
    return _gCUDA_MSG;
}

// Reading the last error also clears it, so a failure is reported once, by the first check after
// it. The place is only recorded here; a later CUDA_Error_Explain with a null place builds the
// text.
int CheckError(const char* place) {
    _s25_cuda_last_error = DeviceBackend().GetLastError();
    if (_s25_cuda_last_error == 0) return 0;
    CUDA_Error_Explain(_s25_cuda_last_error, place);
    return _s25_cuda_last_error;
}

const char* CUDA_Error_Explain(int code, const char* place) {
    // Explaining takes two calls. One with a place stores it and returns an empty message; one
    // with a null place returns the full text with the stored place.
    if (place) {
        CopyText(_gCUDA_ERROR_PLACE, sizeof(_gCUDA_ERROR_PLACE), place);
        _g_szErrMessage[0] = '\0';
        return _g_szErrMessage;
    }
    // Today's runtime numbers its codes differently from the table's; the
    // runtime's name of the code finds the text.
    const char* text =
        code == 0 ? "cudaSuccess:\nSuccess!\n" : ExplanationOfName(DeviceBackend().ErrorName(code));
    if (text)
        CopyText(_g_szErrMessage, sizeof(_g_szErrMessage), text);
    else
        snprintf(_g_szErrMessage, sizeof(_g_szErrMessage), "Unknown CUDA error (%d)!\n", code);
    if (_gCUDA_ERROR_PLACE[0] != '\0')
        snprintf(_g_szErrMessageFull, sizeof(_g_szErrMessageFull), "Error %d (in %s): %s", code,
                 _gCUDA_ERROR_PLACE, _g_szErrMessage);
    else
        snprintf(_g_szErrMessageFull, sizeof(_g_szErrMessageFull), "Error %d: %s", code, _g_szErrMessage);
    // The place is used up by one message, so a later error is not blamed on it.
    _gCUDA_ERROR_PLACE[0] = '\0';
    return _g_szErrMessageFull;
}

// Squares 0 to 9 on the device and compares them on the host. Returns 0 on success, the runtime
// code of a failing step, or -1 for wrong results.
int CUDA_IsCalcTestOK() {
    constexpr int kCount = 10;
    constexpr int kThreads = 4;
    IDeviceBackend& device = DeviceBackend();
    float host[kCount];
    float* array = nullptr;
    device.Malloc(reinterpret_cast<void**>(&array), sizeof(host));
    if (const int e = CheckError("AllocTest")) return e;

    for (int i = 0; i < kCount; ++i)
        host[i] = static_cast<float>(i);
    device.Memcpy(array, host, sizeof(host), ECopy::kHostToDevice);
    if (const int e = CheckError("MemcpyHDTest")) {
        device.Free(array);
        return e;
    }

    const TSquareTask task{array, kCount};
    // Rounding up gives (10 + 4 - 1) / 4 = 3 blocks of 4 threads, 12 threads for 10 values; the
    // task carries the count. Launch returns nothing, so only CheckError can reveal its failure.
    device.Launch(TKernelLaunch{
        EKernel::square_array, {(kCount + kThreads - 1) / kThreads, 1}, {kThreads, 1}, &task, nullptr});
    if (const int e = CheckError("RunKernelTest")) {
        device.Free(array);
        return e;
    }

    device.Memcpy(host, array, sizeof(host), ECopy::kDeviceToHost);
    // Freeing before the check releases the array whether or not the download worked.
    device.Free(array);
    if (const int e = CheckError("MemcpyDHTest")) return e;

    // The inputs 0 and 1 equal their squares, so values from index 2 on show whether the kernel
    // ran.
    for (int i = 0; i < kCount; ++i)
        if (!(fabsf(host[i] - static_cast<float>(i * i)) <= 1e-4f)) return -1; // a NaN fails too
    return 0;
}
