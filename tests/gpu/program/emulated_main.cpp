// The GPU-capable program with the host emulation in place of the CUDA
// runtime, for the program tests. SIM25D_EMULATED_FAIL="<call> <n> <code>"
// makes the n-th call of that kind (Malloc or Launch) fail with the code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/EmulatedDevice.h"
#include "gpu/GpuComputeDevice.h"
#include "run/RunControl.h"

namespace {

class CFailingDevice : public CEmulatedDevice {
  public:
    CFailingDevice() {
        const char* request = std::getenv("SIM25D_EMULATED_FAIL");
        char kind[16] = "";
        if (request && std::sscanf(request, "%15s %ld %d", kind, &m_nFailAt, &m_nCode) == 3) m_strKind = kind;
    }

    int Malloc(void** pointer, size_t bytes) override {
        Arm("Malloc");
        return CEmulatedDevice::Malloc(pointer, bytes);
    }
    void Launch(const TKernelLaunch& launch) override {
        Arm("Launch");
        CEmulatedDevice::Launch(launch);
    }

  private:
    void Arm(const char* kind) {
        if (m_strKind == kind && ++m_nSeen == m_nFailAt) FailCall(1, m_nCode);
    }

    std::string m_strKind;
    long m_nFailAt = 0, m_nSeen = 0;
    int m_nCode = 0;
};

} // namespace

int main(int argc, char** argv) {
    CFailingDevice emulation;
    SetDeviceBackend(&emulation);
    CGpuComputeDevice device;
    SetComputeDevice(&device);
    return sim25d_main(argc, argv);
}
