// Host emulation of the device: tracked allocations, copies and launches run
// as loops over the grid's blocks and each block's threads.
#include "gpu/EmulatedDevice.h"

#include <new>
#include <string.h>

#include "gpu/RuntimeErrors.h"

namespace {

// Largest block and grid the device accepts.
constexpr int kMaxThreadsPerBlock = 1024;
constexpr int kMaxGridY = 65535;
// Memory obtained with an alignment must be deleted with the same one, so every new and delete
// here shares this constant.
constexpr std::align_val_t kAlignment{256};

// Threads run one after another on the calling thread, block by block, so a launch has finished
// when it returns.
template <class Record, void (*Thread)(const Record&, const T25DPML*, TThreadPos)>
void RunGrid(const TKernelLaunch& l) {
    // The record arrives untyped: the caller must pass the type that the kernel list pairs with
    // this kernel, as nothing checks it.
    const Record& record = *static_cast<const Record*>(l.record);
    TThreadPos t{0, 0, 0, 0, l.block.x, l.block.y};
    for (t.blockY = 0; t.blockY < l.grid.y; ++t.blockY)
        for (t.blockX = 0; t.blockX < l.grid.x; ++t.blockX)
            for (t.threadY = 0; t.threadY < l.block.y; ++t.threadY)
                for (t.threadX = 0; t.threadX < l.block.x; ++t.threadX)
                    Thread(record, l.pml, t);
}

} // namespace

CEmulatedDevice::CEmulatedDevice()
    : m_devices{{"Emulated device", 7, 5}}, m_nDriver(13000), m_nRuntime(13000) {}

// Frees whatever the caller never released, including blocks whose Free was made to fail.
CEmulatedDevice::~CEmulatedDevice() {
    for (auto& a : m_allocations)
        ::operator delete(const_cast<char*>(a.first), kAlignment);
}

void CEmulatedDevice::SetVersions(int driver, int runtime) {
    m_nDriver = driver;
    m_nRuntime = runtime;
}

// Counts from the next call: after 12 calls, n = 3 makes call 15 fail. Zero or less cancels a
// pending failure.
void CEmulatedDevice::FailCall(long n, int code) {
    m_nFailAt = n > 0 ? m_nCalls + n : 0;
    m_nFailCode = code;
}

// Each counted method calls this before doing its work, so a call made to fail changes no device
// memory. The failure fires once and then disarms itself.
int CEmulatedDevice::Count(const char* name) {
    ++m_nCalls;
    m_callNames.push_back(name);
    if (m_nFailAt != 0 && m_nCalls == m_nFailAt) {
        m_nFailAt = 0;
        return m_nFailCode;
    }
    return 0;
}

// Keeps only the latest error; a later success does not clear it, GetLastError does.
int CEmulatedDevice::Fail(int code) {
    m_nLast = code;
    return code;
}

bool CEmulatedDevice::InsideAllocation(const void* p, size_t bytes) const {
    const char* q = static_cast<const char*>(p);
    // upper_bound finds the first allocation that starts after q, so the one before it is the only
    // one that can contain q.
    auto it = m_allocations.upper_bound(q);
    if (it == m_allocations.begin()) return false;
    --it;
    const size_t offset = static_cast<size_t>(q - it->first);
    // Comparing with the remaining length avoids an overflow in offset + bytes. At offset 60 of a
    // 100-byte block, 40 bytes pass and 41 do not.
    return offset <= it->second && bytes <= it->second - offset;
}

int CEmulatedDevice::GetDeviceCount(int* count) {
    *count = 0;
    if (const int e = Count("GetDeviceCount")) return Fail(e);
    if (m_devices.empty()) return Fail(cudacode::kNoDevice);
    *count = static_cast<int>(m_devices.size());
    return 0;
}

int CEmulatedDevice::GetDeviceProperties(TDeviceProperties* properties, int device) {
    if (const int e = Count("GetDeviceProperties")) return Fail(e);
    if (device < 0 || device >= static_cast<int>(m_devices.size())) return Fail(cudacode::kInvalidDevice);
    const TDevice& d = m_devices[device];
    memset(properties, 0, sizeof(*properties));
    // Copying one byte less than the field into zeroed memory keeps a long name terminated.
    strncpy(properties->name, d.name.c_str(), sizeof(properties->name) - 1);
    properties->major = d.major;
    properties->minor = d.minor;
    return 0;
}

int CEmulatedDevice::DriverGetVersion(int* version) {
    *version = 0;
    if (const int e = Count("DriverGetVersion")) return Fail(e);
    *version = m_nDriver;
    return 0;
}

int CEmulatedDevice::RuntimeGetVersion(int* version) {
    *version = 0;
    if (const int e = Count("RuntimeGetVersion")) return Fail(e);
    *version = m_nRuntime;
    return 0;
}

// Only checks the index; no current device is stored.
int CEmulatedDevice::SetDevice(int device) {
    if (const int e = Count("SetDevice")) return Fail(e);
    if (device < 0 || device >= static_cast<int>(m_devices.size())) return Fail(cudacode::kInvalidDevice);
    return 0;
}

int CEmulatedDevice::Malloc(void** pointer, size_t bytes) {
    *pointer = nullptr;
    if (const int e = Count("Malloc")) return Fail(e);
    // An empty request succeeds with a null pointer, which Release later skips.
    if (bytes == 0) return 0;
    // Aligned like device allocations, and exactly as long as asked, so a
    // sanitizer sees a kernel that reads past an array.
    void* p = ::operator new(bytes, kAlignment, std::nothrow);
    if (!p) return Fail(cudacode::kMemoryAllocation);
    // Device memory comes uninitialised: a pattern in place of the zeros a
    // fresh host page would hold, so an array left unset shows.
    memset(p, 0x5a, bytes);
    m_allocations[static_cast<const char*>(p)] = bytes;
    *pointer = p;
    return 0;
}

int CEmulatedDevice::Free(void* pointer) {
    if (const int e = Count("Free")) return Fail(e);
    if (!pointer) return 0;
    // Only the exact start of a tracked block is accepted, so a second Free of the same pointer
    // reports an error instead of corrupting the heap.
    auto it = m_allocations.find(static_cast<const char*>(pointer));
    if (it == m_allocations.end()) return Fail(cudacode::kInvalidValue);
    m_allocations.erase(it);
    ::operator delete(pointer, kAlignment);
    return 0;
}

int CEmulatedDevice::Memset(void* pointer, int value, size_t bytes) {
    if (const int e = Count("Memset")) return Fail(e);
    // Comes before the range check, so an empty fill passes even with a null pointer.
    if (bytes == 0) return 0;
    if (!InsideAllocation(pointer, bytes)) return Fail(cudacode::kInvalidValue);
    memset(pointer, value, bytes);
    return 0;
}

int CEmulatedDevice::Memcpy(void* destination, const void* source, size_t bytes, ECopy kind) {
    if (const int e = Count("Memcpy")) return Fail(e);
    if (bytes == 0) return 0;
    // Only the device side can be checked against the tracked allocations; the host side is taken
    // as given.
    const void* device = kind == ECopy::kHostToDevice ? destination : source;
    if (!InsideAllocation(device, bytes)) return Fail(cudacode::kInvalidValue);
    memcpy(destination, source, bytes);
    return 0;
}

// Returns nothing: a failure shows only through GetLastError.
void CEmulatedDevice::Launch(const TKernelLaunch& l) {
    if (const int e = Count("Launch")) {
        Fail(e);
        return;
    }
    // An empty grid is an error here, which is why UpdateGrid has its callers skip an empty
    // window.
    if (l.grid.x < 1 || l.grid.y < 1 || l.grid.y > kMaxGridY || l.block.x < 1 || l.block.y < 1 ||
        l.block.x * l.block.y > kMaxThreadsPerBlock) {
        Fail(cudacode::kInvalidConfiguration);
        return;
    }
    switch (l.kernel) {
#define SIM25D_EMULATED_LAUNCH(Name, Thread, Record)                                                         \
    case EKernel::Name:                                                                                      \
        RunGrid<Record, Thread>(l);                                                                          \
        break;
        // Expands to one case per listed kernel, so a kernel added to the list becomes launchable
        // without touching this switch.
        SIM25D_DEVICE_KERNELS(SIM25D_EMULATED_LAUNCH)
#undef SIM25D_EMULATED_LAUNCH
    }
    // Runs only after a launch that was accepted, once all its threads are done.
    if (m_afterLaunch) m_afterLaunch(l);
}

// Reading clears the error, so each failure is reported once.
int CEmulatedDevice::GetLastError() {
    const int e = m_nLast;
    m_nLast = 0;
    return e;
}

const char* CEmulatedDevice::ErrorName(int code) {
    return RuntimeErrorName(code);
}
