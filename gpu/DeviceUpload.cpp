// Upload of one plane to the device in the padded layout, its layer strips,
// the start-up taper and the release of the plane.
#include <new>
#include <stdio.h>
#include <string.h>
#include <utility>
#include <vector>

#include "gpu/Cuda25D.h"
#include "gpu/DeviceBackend.h"
#include "gpu/DeviceLayerAverages.h"
#include "gpu/GpuGlobals.h"
#include "gpu/RuntimeErrors.h"

using namespace gpu25d;

namespace {

// Whole blocks of m: n = 100 with m = 16 gives 115 / 16 * 16 = 112, a multiple stays as it is, and
// 0 stays 0.
int RoundUp(int n, int m) {
    return (n + m - 1) / m * m;
}

// count is in elements, not bytes. The outcome is read back through CheckError, and p is set
// before that check, so the caller's record already holds whatever was allocated when an error is
// returned.
template <class T> int Allocate(T*& p, size_t count, const char* tag) {
    void* q = nullptr;
    DeviceBackend().Malloc(&q, count * sizeof(T));
    p = static_cast<T*>(q);
    return CheckError(tag);
}

// Takes bytes where Allocate takes elements, so callers multiply by the element size themselves.
int Clear(void* p, size_t bytes, const char* tag) {
    DeviceBackend().Memset(p, 0, bytes);
    return CheckError(tag);
}

// Callers refill or free the host buffer right after this returns, so the copy must have finished
// reading it by then.
int CopyUp(void* to, const void* from, size_t bytes, const char* tag) {
    DeviceBackend().Memcpy(to, from, bytes, ECopy::kHostToDevice);
    return CheckError(tag);
}

// Leaves the pointer null, so releasing twice, or releasing an array that was never allocated,
// does nothing.
template <class T> void Release(T*& p) {
    if (p) DeviceBackend().Free(p);
    p = nullptr;
}

// Device index of host cell v = ix + nx*iz, -1 outside the plane.
int DeviceIndex(int v, int nx, int nz, int W) {
    // The row pitch changes from nx to W. With nx = 100 and W = 112, host cell 205 is column 5 of
    // row 2 and becomes 5 + 112 * 2 = 229.
    if (v < 0 || v >= nx * nz) return -1;
    return v % nx + W * (v / nx);
}

// The layer record's arrays with the calculator's arrays they are copied
// from, in record order. The host keeps its strips row by row; the device
// takes them in edge order (CPml25D::ToEdgeOrder).
struct TLayerCoefficients {
    // Member pointers let one table drive the allocation, the copy and the release of each strip.
    float* T25DPML::*device;
    float* CPml25D::*host;
    const char* name;
    CPml25D::Strip strip; // sides: width*nz values, top and bottom: width*nx
};
// CUDA_25D_LoadPML and ReleaseLayer both walk this table, so a strip absent from it is neither
// filled nor released by them.
const TLayerCoefficients kLayerCoefficients[] = {
    {&T25DPML::pmlAXL, &CPml25D::pmlAXL, "pmlAXL", CPml25D::kLeft},
    {&T25DPML::pmlAXR, &CPml25D::pmlAXR, "pmlAXR", CPml25D::kRight},
    {&T25DPML::pmlBXL, &CPml25D::pmlBXL, "pmlBXL", CPml25D::kLeft},
    {&T25DPML::pmlBXR, &CPml25D::pmlBXR, "pmlBXR", CPml25D::kRight},
    {&T25DPML::pmlAXhL, &CPml25D::pmlAXhL, "pmlAXhL", CPml25D::kLeft},
    {&T25DPML::pmlAXhR, &CPml25D::pmlAXhR, "pmlAXhR", CPml25D::kRight},
    {&T25DPML::pmlBXhL, &CPml25D::pmlBXhL, "pmlBXhL", CPml25D::kLeft},
    {&T25DPML::pmlBXhR, &CPml25D::pmlBXhR, "pmlBXhR", CPml25D::kRight},
    {&T25DPML::pmlAZT, &CPml25D::pmlAZT, "pmlAZT", CPml25D::kTop},
    {&T25DPML::pmlAZB, &CPml25D::pmlAZB, "pmlAZB", CPml25D::kBottom},
    {&T25DPML::pmlBZT, &CPml25D::pmlBZT, "pmlBZT", CPml25D::kTop},
    {&T25DPML::pmlBZB, &CPml25D::pmlBZB, "pmlBZB", CPml25D::kBottom},
    {&T25DPML::pmlAZhT, &CPml25D::pmlAZhT, "pmlAZhT", CPml25D::kTop},
    {&T25DPML::pmlAZhB, &CPml25D::pmlAZhB, "pmlAZhB", CPml25D::kBottom},
    {&T25DPML::pmlBZhT, &CPml25D::pmlBZhT, "pmlBZhT", CPml25D::kTop},
    {&T25DPML::pmlBZhB, &CPml25D::pmlBZhB, "pmlBZhB", CPml25D::kBottom},
};

// A layer array with no host counterpart: it is allocated and zeroed, never copied up.
struct TLayerMemory {
    TDeviceComplex* T25DPML::*device;
    const char* name;
    // True for width*nz values (left and right strips), false for width*nx (top and bottom). A
    // wrong flag gives an array of the wrong length whenever nx and nz differ.
    bool side;
};
const TLayerMemory kLayerMemories[] = {
    {&T25DPML::pmlU1L, "pmlU1L", true},    {&T25DPML::pmlU1R, "pmlU1R", true},
    {&T25DPML::pmlU2L, "pmlU2L", true},    {&T25DPML::pmlU2R, "pmlU2R", true},
    {&T25DPML::pmlU3L, "pmlU3L", true},    {&T25DPML::pmlU3R, "pmlU3R", true},
    {&T25DPML::pmlT11L, "pmlT11L", true},  {&T25DPML::pmlT11R, "pmlT11R", true},
    {&T25DPML::pmlT12L, "pmlT12L", true},  {&T25DPML::pmlT12R, "pmlT12R", true},
    {&T25DPML::pmlT13L, "pmlT13L", true},  {&T25DPML::pmlT13R, "pmlT13R", true},
    {&T25DPML::pmlU1T, "pmlU1T", false},   {&T25DPML::pmlU1B, "pmlU1B", false},
    {&T25DPML::pmlU2T, "pmlU2T", false},   {&T25DPML::pmlU2B, "pmlU2B", false},
    {&T25DPML::pmlU3T, "pmlU3T", false},   {&T25DPML::pmlU3B, "pmlU3B", false},
    {&T25DPML::pmlT33T, "pmlT33T", false}, {&T25DPML::pmlT33B, "pmlT33B", false},
    {&T25DPML::pmlT23T, "pmlT23T", false}, {&T25DPML::pmlT23B, "pmlT23B", false},
    {&T25DPML::pmlT13T, "pmlT13T", false}, {&T25DPML::pmlT13B, "pmlT13B", false},
};

// Releases the layer arrays and its device record.
void ReleaseLayer() {
    // Works on a partly built layer too, since Release skips the null entries.
    for (const TLayerCoefficients& a : kLayerCoefficients)
        Release(dPmlH.*a.device);
    for (const TLayerMemory& m : kLayerMemories)
        Release(dPmlH.*m.device);
    ReleaseAveragedMemories();
    Release(dPmlD);
    // Clears the host copy as well, so no size or pointer of the old layer is left for the next
    // one.
    dPmlH = T25DPML{};
}

// A host staging buffer of n floats, or a failure tagged like the runtime's.
int Staging(std::vector<float>& buffer, size_t n, const char* tag) {
    try {
        // Every value is reset to 0, so the padding to the right of and below the plane goes up as
        // zeros when only the plane's own cells are filled.
        buffer.assign(n, 0.0f);
    } catch (const std::bad_alloc&) {
        // Same code as a failed device allocation, so callers treat running out of host and of
        // device memory alike.
        CUDA_Error_Explain(cudacode::kMemoryAllocation, tag);
        return cudacode::kMemoryAllocation;
    }
    return 0;
}

// Puts the plane's arrays on the device; the state records every allocation
// as it is made, so CUDA_25D_FreeData releases a half-made plane too.
int Upload(const T25DUpload& p) {
    const int nx = p.nx, nz = p.nz;
    // A 100 x 50 plane becomes 112 x 56 with blocks of 16 x 8, so a launch of whole blocks stays
    // within the allocated rows and columns.
    const int W = RoundUp(nx, devk::kBlockX), H = RoundUp(nz, devk::kBlockZ);
    const size_t plane = static_cast<size_t>(W) * H;
    const int L = p.L > 0 ? p.L : 0;
    // The attsP and attsS planes are used only without mechanisms. With L > 0 they are neither
    // allocated nor passed to the kernels.
    const bool useAtts = L == 0;
    TDeviceArrays& d = dArrays;

    dLoc.nx = nx;
    dLoc.nz = nz;
    dLoc.W = W;
    dLoc.H = H;
    dLoc.time = p.time;
    dLoc.dt = p.dt;
    dLoc.recStart = p.recStart;
    dLoc.recInterval = p.recInterval;
    // Rounds the interval count to the nearest whole number and adds one, as both ends are
    // sampled: 0 to 1 at 0.25 gives 1.5 + 4 = 5.5, so 5 samples. A zero or negative interval
    // records nothing.
    dLoc.nSamples = p.recInterval > 0.0 ? static_cast<int>(1.5 + (p.recEnd - p.recStart) / p.recInterval) : 0;
    // An end well before the start gives a negative count, which would otherwise turn into a huge
    // size_t in traceValues.
    if (dLoc.nSamples < 0) dLoc.nSamples = 0;
    // No reading yet: CUDA_25D_RecordedSamples returns lastSample + 1, here 0.
    dLoc.lastSample = -1;
    // The window arrives as first column, first row, last column, last row, with both ends
    // included. The stepping loop widens it before the first stress update.
    dLoc.ix1 = p.window[0];
    dLoc.iz1 = p.window[1];
    dLoc.ix2 = p.window[2];
    dLoc.iz2 = p.window[3];
    dLoc.ortho = p.ortho;
    dLoc.sourceType = p.sourceType;
    dLoc.nSrc = p.nSrc > 0 ? p.nSrc : 0;
    // InjectSources divides this by kBlockList to get its block count, so it has to be a whole
    // multiple.
    dLoc.nSrcPad = RoundUp(dLoc.nSrc, devk::kBlockList);
    dLoc.nRec = p.nRec > 0 ? p.nRec : 0;
    dLoc.surfaceType = p.surfaceType;
    try {
        // The host keeps its own wavelet because Step looks at each value to decide whether to
        // launch a source kernel. Steps past its end inject nothing.
        dLoc.signal.assign(p.signal, p.signal + (p.nSignal > 0 ? p.nSignal : 0));
        dLoc.surfaceRows.assign(p.surfaceRows, p.surfaceRows + (p.surfaceRows ? nx : 0));
    } catch (const std::bad_alloc&) {
        CUDA_Error_Explain(cudacode::kMemoryAllocation, "HostCopies");
        return cudacode::kMemoryAllocation;
    }

    if (const int e = Allocate(d.model, devk::kModelPlanes * plane, "AllocModel")) return e;
    if (const int e = Clear(d.model, devk::kModelPlanes * plane * sizeof(float), "MemsetModel")) return e;
    // One allocation holds the damping table first, then the attsP plane, then the attsS plane,
    // each plane only if it is given.
    const size_t dampCount =
        devk::kDampEntries + (useAtts && p.attsP ? plane : 0) + (useAtts && p.attsS ? plane : 0);
    if (const int e = Allocate(d.damping, dampCount, "AllocK")) return e;
    if (const int e = Clear(d.damping, dampCount * sizeof(float), "MemsetK")) return e;
    float* const attsP = useAtts && p.attsP ? d.damping + devk::kDampEntries : nullptr;
    // Without attsP, the attsS plane moves up to directly follow the table. This must agree with
    // the size computed in dampCount.
    float* const attsS = useAtts && p.attsS ? d.damping + devk::kDampEntries + (attsP ? plane : 0) : nullptr;
    if (const int e = Allocate(d.field, 9 * plane, "AllocGrid")) return e;
    // Device memory comes uninitialised, and the wavefield has to start at rest.
    if (const int e = Clear(d.field, 9 * plane * sizeof(TDeviceComplex), "MemsetGrid")) return e;

    // Every cell of the plane keeps its material, the grid edges included: the
    // free-surface test of the first row reads the edge row above it. No kernel
    // updates an edge cell, since the active window stays inside them.
    std::vector<float> staging;
    if (const int e = Staging(staging, plane, "CopyModel")) return e;
    // The host interleaves 22 values per cell, while the device wants one plane per value. With nx
    // = 100 and W = 112, value 3 of column 2, row 1 is read from 22 * 102 + 3 = 2247 and lands at
    // 112 + 2 = 114 of plane 3.
    for (int k = 0; k < devk::kModelPlanes; ++k) {
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix) {
                const float v = p.model[22 * (static_cast<size_t>(iz) * nx + ix) + k];
                // Only plane 0 loses its sign; the other planes are copied unchanged.
                staging[static_cast<size_t>(iz) * W + ix] = k == 0 && v < 0.0f ? -v : v;
            }
        if (const int e = CopyUp(d.model + k * plane, staging.data(), plane * sizeof(float), "CopyModel"))
            return e;
    }
    if (const int e = CopyUp(d.damping, p.damping, devk::kDampEntries * sizeof(float), "CopyK")) return e;
    for (const auto& atts : {std::make_pair(p.attsP, attsP), std::make_pair(p.attsS, attsS)}) {
        if (!atts.second) continue;
        // The buffer already has this length, so the assignment needs no new memory and no handler
        // for bad_alloc.
        staging.assign(plane, 0.0f);
        for (int iz = 0; iz < nz; ++iz)
            memcpy(&staging[static_cast<size_t>(iz) * W], atts.first + static_cast<size_t>(iz) * nx,
                   nx * sizeof(float));
        if (const int e = CopyUp(atts.second, staging.data(), plane * sizeof(float), "CopyK")) return e;
    }

    // With a mechanism count of 0, UpdateStresses launches the kernels that take dTau, so the null
    // pointers here are not passed to a launch.
    TViscoPlanes visco{0,       p.dt,    nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
    if (L > 0) {
        // Each padded cell holds L consecutive values, in the coefficient arrays and in the memory
        // arrays alike.
        const size_t records = plane * L;
        if (const int e = Allocate(d.viscoM, 3 * records, "AllocViscoM")) return e;
        if (const int e = Staging(staging, records, "CopyViscoM_KP")) return e;
        const char* const tags[3] = {"CopyViscoM_KP", "CopyViscoM_KS", "CopyViscoM_KD"};
        for (int k = 0; k < 3; ++k) {
            // The mechanism index runs fastest on both sides and only the row pitch changes. With
            // nx = 100, W = 112 and L = 3, mechanism 1 of column 2, row 1 moves from 102 * 3 + 1 =
            // 307 to 114 * 3 + 1 = 343.
            for (int iz = 0; iz < nz; ++iz)
                for (int ix = 0; ix < nx; ++ix)
                    for (int l = 0; l < L; ++l) {
                        const TViscoM_GPU& r = p.visco[(static_cast<size_t>(iz) * nx + ix) * L + l];
                        staging[(static_cast<size_t>(iz) * W + ix) * L + l] =
                            k == 0 ? r.kp : (k == 1 ? r.ks : r.kd);
                    }
            if (const int e =
                    CopyUp(d.viscoM + k * records, staging.data(), records * sizeof(float), tags[k]))
                return e;
        }
        if (const int e = Allocate(d.viscoG, 6 * records, "AllocViscoG")) return e;
        // The memory variables carry state from step to step, so they must start at zero.
        if (const int e = Clear(d.viscoG, 6 * records * sizeof(TDeviceComplex), "MemsetViscoG")) return e;
        TDeviceComplex* g = d.viscoG;
        // The initialiser is positional and the last three arrays are handed over in descending
        // order (5, 4, 3). Reordering the members of TViscoPlanes would silently swap arrays.
        visco = TViscoPlanes{L,
                             p.dt,
                             d.viscoM,
                             d.viscoM + records,
                             d.viscoM + 2 * records,
                             g,
                             g + records,
                             g + 2 * records,
                             g + 5 * records,
                             g + 4 * records,
                             g + 3 * records};
    }

    // Swapping with an empty vector gives the memory back, which clear() would not do. With
    // mechanisms the buffer holds L values per cell.
    std::vector<float>().swap(staging);
    // A source launch runs nSrcPad threads, so the list has an entry for each of them. Entries
    // past nSrc stay 0, which is a valid cell, so only the count nSrc in the record marks them as
    // unused.
    std::vector<int> cells(dLoc.nSrcPad, 0);
    for (int i = 0; i < dLoc.nSrc; ++i)
        cells[i] = DeviceIndex(p.srcCells[i], nx, nz, W);
    if (dLoc.nSrcPad > 0) {
        if (const int e = Allocate(d.srcCells, dLoc.nSrcPad, "AllocSrcShifts")) return e;
        if (const int e = CopyUp(d.srcCells, cells.data(), dLoc.nSrcPad * sizeof(int), "CopySrcShifts"))
            return e;
    }
    const size_t nSignal = dLoc.signal.size();
    if (nSignal > 0) {
        if (const int e = Allocate(d.signal, nSignal, "AllocSignal")) return e;
        if (const int e = CopyUp(d.signal, p.signal, nSignal * sizeof(double), "CopySignal")) return e;
    }
    // Weights are optional: d.weights stays null without them. The array has nSrc entries, not the
    // padded count.
    if (p.weights && dLoc.nSrc > 0) {
        if (const int e = Allocate(d.weights, dLoc.nSrc, "AllocImpedance")) return e;
        if (const int e = CopyUp(d.weights, p.weights, dLoc.nSrc * sizeof(float), "CopyImpedance")) return e;
    }
    // Slip values apply to source type 10 alone, the one that selects the sliding kernel, and are
    // capped at one per source: 40 values for 32 sources upload 32.
    const int nSlip = p.sourceType == 10 && p.slip ? (p.nSlip < dLoc.nSrc ? p.nSlip : dLoc.nSrc) : 0;
    if (nSlip > 0) {
        if (const int e = Allocate(d.slip, nSlip, "AllocSlipFault")) return e;
        if (const int e = CopyUp(d.slip, p.slip, nSlip * sizeof(double), "CopySlipFault")) return e;
    }

    // Unlike the sources, this list is not padded, although RecordReceivers rounds its launch up
    // to whole blocks. Threads past nRec have no entry here.
    cells.assign(dLoc.nRec, 0);
    for (int i = 0; i < dLoc.nRec; ++i)
        cells[i] = DeviceIndex(p.recCells[i], nx, nz, W);
    if (dLoc.nRec > 0) {
        if (const int e = Allocate(d.recCells, dLoc.nRec, "AllocSeisShifts")) return e;
        if (const int e = CopyUp(d.recCells, cells.data(), dLoc.nRec * sizeof(int), "CopySeisShifts"))
            return e;
    }
    // Zero when there are no receivers or no samples. The trace buffers then stay unallocated, and
    // RecordReceivers returns before launching in both cases.
    const size_t traceValues = static_cast<size_t>(dLoc.nRec) * dLoc.nSamples;
    if (traceValues > 0) {
        if (const int e = Allocate(d.seis, devk::kSeisBuffers * traceValues, "AllocSeis")) return e;
        if (const int e = Clear(d.seis, devk::kSeisBuffers * traceValues * sizeof(float), "MemsetSeis"))
            return e;
    }

    try {
        _pGrid.assign(plane, TDeviceComplex{});
    } catch (const std::bad_alloc&) {
        CUDA_Error_Explain(cudacode::kMemoryAllocation, "AllocHostGrid");
        return cudacode::kMemoryAllocation;
    }

    // The nine components are consecutive planes of one allocation, so only d.field is ever freed.
    TDeviceComplex* const f = d.field;
    const TDeviceField field{f,
                             f + plane,
                             f + 2 * plane,
                             f + 3 * plane,
                             f + 4 * plane,
                             f + 5 * plane,
                             f + 6 * plane,
                             f + 7 * plane,
                             f + 8 * plane};
    // The window and the damping shift are just starting values; WindowArea rewrites them in all
    // three update records before each launch.
    const TUpdateArea area{W, H, nx, nz, dLoc.ix1, dLoc.iz1, dLoc.ix2, dLoc.iz2, d.damping, 0};
    dTau = T25DTask_Tau{p.k2dx, 1.0f, field, d.model, attsP, attsS, area};
    dV = T25DTask_Tau_V{T25DTask_Tau{p.k2dx, 1.0f, field, d.model, nullptr, nullptr, area}, visco};
    dU = T25DTask_U{p.k2dx, field, d.model, area};
    dSig = T25DTask_Sig{p.sourceType, 0,     dLoc.nSrc, d.srcCells, d.signal, d.weights,
                        d.slip,       nSlip, field,     d.model,    W,        H};
    dSeis = T25DTask_Seis{};
    // Marks an empty row range until RecordReceivers sets both ends for its first launch.
    dSeis.rowLast = -1;
    dSeis.width = W;
    dSeis.nz = nz;
    dSeis.nRec = dLoc.nRec;
    dSeis.recCells = d.recCells;
    for (int k = 0; k < devk::kSeisBuffers; ++k)
        dSeis.seis[k] = d.seis ? d.seis + k * traceValues : nullptr;
    dSeis.f = field;
    return 0;
}

} // namespace

// The old plane goes before the new data is checked, so a refused upload leaves no plane at all.
int CUDA_25D_LoadData(const T25DUpload& p) {
    // A plane still on the device is released first.
    CUDA_25D_FreeData();
    // An array is required only when its count is positive. The attsP, attsS, weights, slip and
    // surfaceRows pointers may be null, as Upload tests them itself.
    const bool complete = p.model && p.damping && (p.L <= 0 || p.visco) && (p.nSrc <= 0 || p.srcCells) &&
                          (p.nRec <= 0 || p.recCells) && (p.nSignal <= 0 || p.signal);
    // The active window is limited to columns 1..nx-2 and rows 1..nz-2, so 3 is the smallest size
    // that leaves a cell to update.
    if (!complete || p.nx < 3 || p.nz < 3) {
        CUDA_Error_Explain(cudacode::kInvalidValue, "LoadData");
        return cudacode::kInvalidValue;
    }
    const int e = Upload(p);
    // After a failure the partial arrays stay allocated until the next CUDA_25D_FreeData, but
    // stepping and CUDA_25D_LoadPML refuse to run.
    dLoc.loaded = e == 0;
    return e;
}

// Needs a loaded plane and replaces any earlier layer; a width of 0 or less just removes it. The
// device record is allocated last, so after an earlier failure HasLayer is false and the updates
// use the kernels without a layer.
int CUDA_25D_LoadPML(int width, const CPml25D& layer, int scheme) {
    if (!dLoc.loaded) return kGpuNoPlane;
    ReleaseLayer();
    dPmlH.nx = dLoc.nx;
    dPmlH.nz = dLoc.nz;
    dPmlH.scheme = scheme;
    if (width <= 0) return 0;
    // The strips were computed for the calculator's own sizes, and a mismatch would make their
    // lengths disagree with the plane.
    if (layer.width != width || layer.nx != dLoc.nx || layer.nz != dLoc.nz) {
        CUDA_Error_Explain(cudacode::kInvalidValue, "LoadPML");
        return cudacode::kInvalidValue;
    }
    dPmlH.width = width;
    const size_t side = static_cast<size_t>(width) * dLoc.nz,
                 topBottom = static_cast<size_t>(width) * dLoc.nx;
    char tag[64];
    for (const TLayerCoefficients& a : kLayerCoefficients) {
        snprintf(tag, sizeof(tag), "Alloc(%s)", a.name);
        if (const int e = Allocate(dPmlH.*a.device, layer.Length(a.strip), tag)) return e;
    }
    for (const TLayerMemory& m : kLayerMemories) {
        snprintf(tag, sizeof(tag), "Alloc(%s)", m.name);
        const size_t n = m.side ? side : topBottom;
        if (const int e = Allocate(dPmlH.*m.device, n, tag)) return e;
        DeviceBackend().Memset(dPmlH.*m.device, 0, n * sizeof(TDeviceComplex));
    }
    std::vector<float> edgeOrder;
    for (const TLayerCoefficients& a : kLayerCoefficients) {
        snprintf(tag, sizeof(tag), "Memcpy(%s)", a.name);
        edgeOrder.resize(layer.Length(a.strip));
        layer.ToEdgeOrder(a.strip, layer.*a.host, edgeOrder.data());
        if (const int e = CopyUp(dPmlH.*a.device, edgeOrder.data(), edgeOrder.size() * sizeof(float), tag))
            return e;
    }
    if (const int e = AllocateAveragedMemories(layer, scheme, dLoc.ortho)) return e;
    if (const int e = Allocate(dPmlD, 1, "AllocPmlD")) return e;
    // The device receives a snapshot of dPmlH, so every pointer in it must be set by now. Later
    // changes to the host copy do not reach the kernels.
    return CopyUp(dPmlD, &dPmlH, sizeof(dPmlH), "CopyPmlD");
}

// Both records are set because UpdateStresses launches with one or the other. Loading or freeing a
// plane rebuilds them, so this has to be called after CUDA_25D_LoadData.
int CUDA_25D_SetDempf(float d) {
    dTau.dempf = d;
    dV.tau.dempf = d;
    return 0;
}

// May be called at any time, also twice or after a failed upload, since null arrays are skipped.
int CUDA_25D_FreeData() {
    TDeviceArrays& d = dArrays;
    Release(d.model);
    Release(d.damping);
    Release(d.field);
    Release(d.viscoM);
    Release(d.viscoG);
    Release(d.srcCells);
    Release(d.signal);
    Release(d.weights);
    Release(d.slip);
    Release(d.recCells);
    Release(d.seis);
    ReleaseLayer();
    std::vector<TDeviceComplex>().swap(_pGrid);
    // These records point into the arrays just freed, so they are emptied along with them.
    dTau = T25DTask_Tau{};
    dV = T25DTask_Tau_V{};
    dU = T25DTask_U{};
    dSig = T25DTask_Sig{};
    dSeis = T25DTask_Seis{};
    dLoc = TDeviceLocation{};
    return 0;
}
