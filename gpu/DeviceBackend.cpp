// The module's choice of backend and the runtime without any device that
// serves until a program or a test chooses one.
#include "gpu/DeviceBackend.h"

#include "gpu/RuntimeErrors.h"

namespace {

// A CUDA runtime on a machine without a device: no device, and every call
// that needs one fails.
class CAbsentRuntime : public IDeviceBackend {
  public:
    int GetDeviceCount(int* count) override {
        *count = 0;
        return Fail();
    }
    int GetDeviceProperties(TDeviceProperties*, int) override { return Fail(); }
    int DriverGetVersion(int* version) override {
        *version = 0;
        return cudacode::kSuccess;
    }
    int RuntimeGetVersion(int* version) override {
        *version = 0;
        return cudacode::kSuccess;
    }
    int SetDevice(int) override { return Fail(); }
    int Malloc(void** pointer, size_t) override {
        *pointer = nullptr;
        return Fail();
    }
    int Free(void*) override { return Fail(); }
    int Memset(void*, int, size_t) override { return Fail(); }
    int Memcpy(void*, const void*, size_t, ECopy) override { return Fail(); }
    void Launch(const TKernelLaunch&) override { Fail(); }
    int GetLastError() override {
        const int e = m_nLast;
        m_nLast = cudacode::kSuccess;
        return e;
    }
    const char* ErrorName(int code) override { return RuntimeErrorName(code); }

  private:
    int Fail() {
        m_nLast = cudacode::kNoDevice;
        return m_nLast;
    }
    int m_nLast = cudacode::kSuccess;
};

CAbsentRuntime g_absentRuntime;
IDeviceBackend* g_pBackend = &g_absentRuntime;

} // namespace

IDeviceBackend& DeviceBackend() {
    return *g_pBackend;
}

void SetDeviceBackend(IDeviceBackend* backend) {
    g_pBackend = backend ? backend : &g_absentRuntime;
}
