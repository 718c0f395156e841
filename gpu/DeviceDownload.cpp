// Downloads of the recorded seismograms and of single wavefield components
// for snapshots, in the CPU engine's conventions: imaginary parts with the sign
// of Re(-i*value), the mean normal stress (t11 + t22 + t33)/3; and of four
// whole components as they stand on the device.
#include <complex>
#include <math.h>
#include <new>
#include <vector>

#include "foundation/Print.h"
#include "gpu/Cuda25D.h"
#include "gpu/DeviceBackend.h"
#include "gpu/GpuGlobals.h"
#include "gpu/RuntimeErrors.h"

using namespace gpu25d;

namespace {

// Copies bytes from the device; a failure prints its code, records place as
// the pending error place and clears the runtime's last error.
int CopyDown(void* to, const void* from, size_t bytes, const char* place) {
    // The failure reaches the caller as the return value. Clearing the runtime's last error keeps
    // a later CheckError from reporting the same failure against another call.
    IDeviceBackend& device = DeviceBackend();
    const int e = device.Memcpy(to, from, bytes, ECopy::kDeviceToHost);
    if (e == 0) return 0;
    device.GetLastError();
    u_Print("Memcpy: ERROR: %i\n%s\n", e, CUDA_Error_Explain(e, place));
    return e;
}

// Sum of field(c) over cell (ix, iz) and its in-grid neighbours along x and z,
// with the number of cells summed.
template <class Field> std::complex<float> NeighbourSum(int ix, int iz, Field field, int& n) {
    // Rows are W elements apart, not nx, because device planes are padded. The cell above is
    // therefore c - W and the one below c + W. An interior cell sums five values, an edge cell
    // four and a corner three on a grid at least two cells wide and high; the caller divides by n.
    const int W = dLoc.W;
    const size_t c = static_cast<size_t>(iz) * W + ix;
    std::complex<float> s = field(c);
    n = 1;
    if (ix > 0) {
        s += field(c - 1);
        ++n;
    }
    // The limit is nx, not W: with nx = 20 and W = 32, columns 20 to 31 are padding and must not
    // enter the sum.
    if (ix < dLoc.nx - 1) {
        s += field(c + 1);
        ++n;
    }
    if (iz > 0) {
        s += field(c - W);
        ++n;
    }
    if (iz < dLoc.nz - 1) {
        s += field(c + W);
        ++n;
    }
    return s;
}

// Surface type 2 has no air cells, nor has a column without an entry in surfaceRows. Otherwise the
// entry is the first row below the air: a value of 3 puts rows 0, 1 and 2 in air.
bool InAir(int ix, int iz) {
    return dLoc.surfaceType != 2 && static_cast<size_t>(ix) < dLoc.surfaceRows.size() &&
           iz < dLoc.surfaceRows[ix];
}

std::complex<float> At(const std::vector<TDeviceComplex>& plane, size_t c) {
    return std::complex<float>(plane[c].re, plane[c].im);
}

} // namespace

// Each output needs room for (lastSample + 1) * nRec floats, one row of receivers per sample. The
// order is u3, u1, u2 and normal stress, real parts first and then the imaginary parts.
int CUDA_25D_GrabSeigmogram(float* out0, float* out1, float* out2, float* out3, float* out4, float* out5,
                            float* out6, float* out7, float velocityScale, float stressScale) {
    if (!dLoc.loaded) return kGpuNoPlane;
    float* const out[devk::kSeisBuffers] = {out0, out1, out2, out3, out4, out5, out6, out7};
    const size_t nRec = dLoc.nRec;
    const size_t values = nRec * dLoc.nSamples;
    if (values == 0) return 0;
    std::vector<float> buffer;
    try {
        // One host buffer takes all eight sub-buffers, which lie end to end on the device, so a
        // single copy fetches them and sub-buffer i starts at i * values.
        buffer.resize(devk::kSeisBuffers * values);
    } catch (const std::bad_alloc&) {
        u_Print("Memcpy: ERROR: %i\n%s\n", cudacode::kMemoryAllocation,
                CUDA_Error_Explain(cudacode::kMemoryAllocation, "MemCpySDH"));
        return cudacode::kMemoryAllocation;
    }
    if (const int e = CopyDown(buffer.data(), dArrays.seis, buffer.size() * sizeof(float), "MemCpySDH"))
        return e;

    // The buffers hold sums: five cells of a velocity, three normal stresses.
    const float velocity = 0.2f * velocityScale;
    // Samples after lastSample are left out and their places in the outputs stay untouched. With
    // lastSample = 9 and 4 receivers, the first 40 values of each sub-buffer are delivered.
    const size_t recorded = static_cast<size_t>(dLoc.lastSample + 1) * nRec;
    bool nan = false;
    for (int i = 0; i < devk::kSeisBuffers; ++i) {
        const float* from = buffer.data() + i * values;
        // Indices 3 and 7 are the stress sums and 4 to 7 the imaginary parts, so i = 5 is the
        // imaginary part of u1.
        const bool imaginary = i >= 4, stress = i % 4 == 3;
        for (size_t k = 0; k < recorded; ++k) {
            float v;
            if (stress)
                v = (imaginary ? -(stressScale * from[k]) : stressScale * from[k]) / 3.0f;
            else
                v = imaginary ? -(velocity * from[k]) : velocity * from[k];
            // The CPU adds each reading to a zeroed buffer, which leaves no -0.
            out[i][k] = v + 0.0f;
            nan = nan || isnan(v);
        }
    }
    // A NaN does not stop the loop: the outputs are complete when kGpuNaN is returned.
    return nan ? kGpuNaN : 0;
}

// Components 0 to 2 are u1, u2 and u3, and 3 is the mean normal stress; adding 4 selects the
// imaginary part. Note that the seismograms put u3 first. The output holds (nx - 2*border) * (nz -
// 2*border) floats, and _pGrid serves as scratch space whose contents are overwritten.
int CUDA_25D_GrabSnapshot2(float* out, int component, int border, float velocityScale, float stressScale) {
    if (component < 0 || component > 7) return kGpuBadRequest;
    if (!dLoc.loaded || _pGrid.empty()) return kGpuNoPlane;
    const int width = dLoc.nx - 2 * border, height = dLoc.nz - 2 * border;
    if (border < 0 || width < 1 || height < 1) return kGpuBadRequest;
    const bool imaginary = component >= 4, stress = component % 4 == 3;
    // The size of _pGrid sets the length of each copy, while cells are indexed with stride W, so
    // it must match the padded W * H plane.
    const size_t plane = _pGrid.size();
    const size_t bytes = plane * sizeof(TDeviceComplex);
    const TDeviceField& f = dU.f;

    std::vector<TDeviceComplex> t22, t33;
    if (stress) {
        try {
            t22.resize(plane);
            t33.resize(plane);
        } catch (const std::bad_alloc&) {
            u_Print("Memcpy: ERROR: %i\n%s\n", cudacode::kMemoryAllocation,
                    CUDA_Error_Explain(cudacode::kMemoryAllocation, "MemCpySnDH2"));
            return cudacode::kMemoryAllocation;
        }
        // The three normal stresses are all fetched before any output is written, with t11 in
        // _pGrid, so a failed copy leaves out unchanged.
        if (const int e = CopyDown(_pGrid.data(), f.t11, bytes, "MemCpySnDH2")) return e;
        if (const int e = CopyDown(t22.data(), f.t22, bytes, "MemCpySnDH2")) return e;
        if (const int e = CopyDown(t33.data(), f.t33, bytes, "MemCpySnDH2")) return e;
    } else {
        const TDeviceComplex* const velocities[3] = {f.u1, f.u2, f.u3};
        if (const int e = CopyDown(_pGrid.data(), velocities[component % 4], bytes, "MemCpySnDH2")) return e;
    }

    // Re(w * value) with w = scale or scale*i.
    const float scale = stress ? stressScale : velocityScale;
    // The real part of (wr + i*wi) * (a + i*b) is wr*a - wi*b. For the value 3 + 5i and scale 2,
    // the real component gives 6 and the imaginary one -10.
    const float wr = imaginary ? 0.0f : scale, wi = imaginary ? scale : 0.0f;
    auto velocityAt = [](size_t c) { return At(_pGrid, c); };
    auto normalAt = [&](size_t c) { return At(_pGrid, c) + At(t22, c) + At(t33, c); };
    bool nan = false;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            // The border crops the output only. Averages at the crop's rim still take neighbours
            // from the cropped cells, so values do not depend on border.
            const int ix = border + j, iz = border + i;
            float v = 0.0f;
            // Air cells are written as 0. A cell below the surface still counts its air neighbours
            // in both the sum and n.
            if (!InAir(ix, iz)) {
                int n = 0;
                if (stress) {
                    const std::complex<float> s = NeighbourSum(ix, iz, normalAt, n);
                    const float re = wr * s.real() - wi * s.imag();
                    // The sum covers three stresses in n cells, hence 3n: an interior cell is
                    // divided by 15. The division runs in double and is rounded once to float.
                    v = static_cast<float>(static_cast<double>(re) / (3.0 * n));
                } else {
                    const std::complex<float> s = NeighbourSum(ix, iz, velocityAt, n);
                    v = (wr * s.real() - wi * s.imag()) / static_cast<float>(n);
                }
            }
            out[j + static_cast<size_t>(width) * i] = v;
            nan = nan || isnan(v);
        }
    return nan ? kGpuNaN : 0;
}

// Values come as stored: no scale, neighbour average, sign change or zeroing of air. Each output
// needs nx * nz floats. Components are copied one after another, so a failed copy leaves those
// before it already written.
int CUDA_25D_GrabSnapshot(float* out0, float* out1, float* out2, float* out3, float* out4, float* out5,
                          float* out6, float* out7) {
    if (!dLoc.loaded) return kGpuNoPlane;
    const TDeviceField& f = dU.f;
    // The order is that of the seismograms, u3, u1, u2, but the fourth component is t33 alone, not
    // the mean normal stress.
    const struct {
        const TDeviceComplex* plane;
        float *re, *im;
    } components[4] = {{f.u3, out0, out4}, {f.u1, out1, out5}, {f.u2, out2, out6}, {f.t33, out3, out7}};
    std::vector<TDeviceComplex> buffer;
    try {
        buffer.resize(static_cast<size_t>(dLoc.W) * dLoc.H);
    } catch (const std::bad_alloc&) {
        u_Print("Memcpy: ERROR: %i\n%s\n", cudacode::kMemoryAllocation,
                CUDA_Error_Explain(cudacode::kMemoryAllocation, "MemCpySnDH"));
        return cudacode::kMemoryAllocation;
    }
    const int nx = dLoc.nx, nz = dLoc.nz, W = dLoc.W;
    bool nan = false;
    for (const auto& c : components) {
        if (const int e =
                CopyDown(buffer.data(), c.plane, buffer.size() * sizeof(TDeviceComplex), "MemCpySnDH"))
            return e;
        for (int iz = 0; iz < nz; ++iz)
            for (int ix = 0; ix < nx; ++ix) {
                const TDeviceComplex& v = buffer[static_cast<size_t>(iz) * W + ix];
                // The padding is dropped here: with nx = 20 and W = 32, cell (3, 2) moves from
                // element 67 to element 43.
                const size_t o = ix + static_cast<size_t>(nx) * iz;
                c.re[o] = v.re;
                c.im[o] = v.im;
                nan = nan || isnan(v.re) || isnan(v.im);
            }
    }
    return nan ? kGpuNaN : 0;
}
