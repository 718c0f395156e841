// Allocation and release of the averaged-term layer memories of the device.
#include "gpu/DeviceLayerAverages.h"

#include <stdio.h>

#include "gpu/Cuda25D.h"
#include "gpu/DeviceBackend.h"
#include "gpu/GpuGlobals.h"

using namespace gpu25d;

namespace {

// Pointers to members let one table drive both allocation and release, so a memory added to it is
// handled by both.
struct TAveragedMemory {
    TDeviceComplex* T25DPML::*device;
    const char* name;
    bool side; // width*nz values, else width*nx
};
const TAveragedMemory kAveragedMemories[] = {
    {&T25DPML::pmlN5L, "pmlN5L", true},  {&T25DPML::pmlN5R, "pmlN5R", true},
    {&T25DPML::pmlQ1L, "pmlQ1L", true},  {&T25DPML::pmlQ1R, "pmlQ1R", true},
    {&T25DPML::pmlN5T, "pmlN5T", false}, {&T25DPML::pmlN5B, "pmlN5B", false},
    {&T25DPML::pmlQ3T, "pmlQ3T", false}, {&T25DPML::pmlQ3B, "pmlQ3B", false},
};

// The calculator keeps them in the first four arrays of each anisotropic set.
bool LayerKeepsAverages(const CPml25D& layer) {
    for (int k = 0; k < 4; ++k)
        if (!layer.pmlX8[k] || !layer.pmlZ8[k]) return false;
    return true;
}

} // namespace

int AllocateAveragedMemories(const CPml25D& layer, int scheme, bool ortho) {
    if (scheme != devk::kLayerConvolutional || ortho || dPmlH.width <= 0 || !LayerKeepsAverages(layer))
        return 0;
    IDeviceBackend& device = DeviceBackend();
    char tag[64];
    for (const TAveragedMemory& m : kAveragedMemories) {
        // A side strip runs along the plane's height, a top or bottom strip along its length:
        // width 10 and nz 200 give 2000 values.
        const size_t n = static_cast<size_t>(dPmlH.width) * (m.side ? dPmlH.nz : dPmlH.nx);
        void* p = nullptr;
        device.Malloc(&p, n * sizeof(TDeviceComplex));
        // The pointer is stored before the check. If a later allocation fails, the earlier
        // memories stay in dPmlH until ReleaseAveragedMemories frees them.
        dPmlH.*m.device = static_cast<TDeviceComplex*>(p);
        snprintf(tag, sizeof(tag), "Alloc(%s)", m.name);
        if (const int e = CheckError(tag)) return e;
        // The recursion psi := B*psi + A*D reads the old memory from the first step on, so it must
        // start at zero.
        device.Memset(p, 0, n * sizeof(TDeviceComplex));
    }
    return 0;
}

// Nulling each pointer makes a second call harmless and lets the release follow a partial
// allocation.
void ReleaseAveragedMemories() {
    for (const TAveragedMemory& m : kAveragedMemories) {
        TDeviceComplex*& p = dPmlH.*m.device;
        if (p) DeviceBackend().Free(p);
        p = nullptr;
    }
}
