// Short row pieces padded to whole vector blocks: the loops over the local
// arrays of a piece run over full vectors without a narrower remainder. A loop
// that also reaches the layer memories of the piece runs over the whole blocks
// in place and over the last, partial block on a local copy of it, so that no
// padded cell touches the memories of cells beyond the piece, which other
// threads may own. Part of the kernels built per instruction set (KernelCell.h).
#pragma once

#include "fdengine/KernelCell.h"

namespace fdkernel {
inline namespace FDKERNEL_ISA {

// Cells per vector block: one AVX2 vector of floats, two SSE vectors.
constexpr int kBlockCells = 8;

// n rounded up to whole blocks.
inline int PaddedCount(int n) {
    return (n + kBlockCells - 1) / kBlockCells * kBlockCells;
}

// n rounded down to whole blocks: the cells before the partial block.
inline int WholeBlocks(int n) {
    return n / kBlockCells * kBlockCells;
}

// Zeroes dst[0 .. kBlockCells): the padding of an array whose cells end at dst.
inline void ZeroBlock(float* dst) {
    for (int l = 0; l < kBlockCells; ++l)
        dst[l] = 0.0f;
}

// The partial last block of a layer stream of a row piece of n cells: cells
// from .. n-1 (from = WholeBlocks(n)) copied to the same places of local
// arrays of Capacity cells, the block's padding zero, so that a padded cell's
// recursion stays finite and reaches nothing outside. Put copies the memories
// of the piece's cells back.
template <int Capacity> struct TailStream {
    float m[2 * Capacity];
    float a[Capacity];
    float b[Capacity];
    float* home = nullptr;

    LayerStream Take(const LayerStream& s, int from, int n) {
        home = s.m;
        for (int l = 0; l < kBlockCells; ++l) {
            const int i = from + l;
            const bool in = i < n;
            m[2 * i] = in ? s.m[2 * i] : 0.0f;
            m[2 * i + 1] = in ? s.m[2 * i + 1] : 0.0f;
            a[i] = in ? s.a[i] : 0.0f;
            b[i] = in ? s.b[i] : 0.0f;
        }
        return LayerStream{m, a, b};
    }
    void Put(int from, int n) const {
        for (int l = 0; l < kBlockCells; ++l) {
            const int i = from + l;
            if (i < n) {
                home[2 * i] = m[2 * i];
                home[2 * i + 1] = m[2 * i + 1];
            }
        }
    }
};

// A layer stream read and written one part (real or imaginary) at a time:
// the memory as two arrays of parts.
struct PartStream {
    float* m[2];
    const float* a;
    const float* b;
};

// The layer stream of a row piece of n cells (at most Capacity - kBlockCells)
// with its memory split into parts, in local arrays whose padding is zero.
// Put copies the memories of the piece's cells back.
template <int Capacity> struct PartsCopy {
    float re[Capacity];
    float im[Capacity];
    float a[Capacity];
    float b[Capacity];
    float* home = nullptr;

    PartStream Take(const LayerStream& s, int n) {
        home = s.m;
        const float* __restrict__ const m = s.m;
        const float* __restrict__ const sa = s.a;
        const float* __restrict__ const sb = s.b;
#pragma omp simd
        for (int i = 0; i < n; ++i) {
            re[i] = m[2 * i];
            im[i] = m[2 * i + 1];
            a[i] = sa[i];
            b[i] = sb[i];
        }
        ZeroBlock(re + n);
        ZeroBlock(im + n);
        ZeroBlock(a + n);
        ZeroBlock(b + n);
        return PartStream{{re, im}, a, b};
    }
    void Put(int n) const {
        float* __restrict__ const m = home;
#pragma omp simd
        for (int i = 0; i < n; ++i) {
            m[2 * i] = re[i];
            m[2 * i + 1] = im[i];
        }
    }
};

} // namespace FDKERNEL_ISA
} // namespace fdkernel
