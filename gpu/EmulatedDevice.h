// A device emulated in host memory for tests of the GPU module: a launch runs
// as loops over blocks and threads calling the kernels' own thread bodies.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gpu/DeviceBackend.h"

// CEmulatedDevice keeps "device" memory as host allocations it tracks, so a
// copy or set outside an allocation fails as on the device. Any counted call
// (every call but GetLastError and ErrorName) can be made to fail with a
// chosen code, to drive the module's error paths. One thread uses it at a time.
class CEmulatedDevice : public IDeviceBackend {
  public:
    struct TDevice {
        std::string name;
        int major, minor; // compute capability
    };

    // One device, "Emulated device" of capability 7.5, driver and runtime 13.0.
    CEmulatedDevice();
    ~CEmulatedDevice() override;
    CEmulatedDevice(const CEmulatedDevice&) = delete;
    CEmulatedDevice& operator=(const CEmulatedDevice&) = delete;

    void SetDevices(const std::vector<TDevice>& devices) { m_devices = devices; }
    void SetVersions(int driver, int runtime);
    // The n-th counted call from now (n >= 1) fails with code; 0 disarms.
    void FailCall(long n, int code);
    // Counted calls since construction, and the name of each ("Malloc", "Launch", ...).
    long Calls() const { return m_nCalls; }
    const std::vector<const char*>& CallNames() const { return m_callNames; }
    // Allocations not yet freed.
    size_t LiveAllocations() const { return m_allocations.size(); }
    // Called after every launch that ran, e.g. to spoil a result.
    void SetAfterLaunch(std::function<void(const TKernelLaunch&)> hook) { m_afterLaunch = std::move(hook); }

    int GetDeviceCount(int* count) override;
    int GetDeviceProperties(TDeviceProperties* properties, int device) override;
    int DriverGetVersion(int* version) override;
    int RuntimeGetVersion(int* version) override;
    int SetDevice(int device) override;
    int Malloc(void** pointer, size_t bytes) override;
    int Free(void* pointer) override;
    int Memset(void* pointer, int value, size_t bytes) override;
    int Memcpy(void* destination, const void* source, size_t bytes, ECopy kind) override;
    void Launch(const TKernelLaunch& launch) override;
    int GetLastError() override;
    const char* ErrorName(int code) override;

  private:
    // Counts a call; the code it must fail with, or 0.
    int Count(const char* name);
    int Fail(int code);
    // Whether [p, p + bytes) lies inside one allocation.
    bool InsideAllocation(const void* p, size_t bytes) const;

    std::vector<TDevice> m_devices;
    int m_nDriver, m_nRuntime;
    long m_nCalls = 0;
    std::vector<const char*> m_callNames;
    long m_nFailAt = 0;
    int m_nFailCode = 0;
    int m_nLast = 0;
    std::map<const char*, size_t> m_allocations; // start, bytes
    std::function<void(const TKernelLaunch&)> m_afterLaunch;
};
