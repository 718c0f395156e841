// Moving components of consecutive records (wavefield cells of 18 floats,
// material cells of 22) into one contiguous array per component and back, a
// block of records at a time through an in-register transpose, so that the
// kernels' arithmetic runs over contiguous arrays the compiler vectorises.
// Part of the kernels built per instruction set (KernelCell.h).
#pragma once

#include <cstdint>

#include "fdengine/KernelCell.h"

namespace fdkernel {
inline namespace FDKERNEL_ISA {

// Records per transposed block: the floats of the widest vector register.
#ifdef __AVX2__
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif

template <int W> struct VectorOf;
template <> struct VectorOf<4> {
    typedef float type __attribute__((vector_size(16)));
    typedef int mask __attribute__((vector_size(16)));
};
#ifdef __AVX2__
template <> struct VectorOf<8> {
    typedef float type __attribute__((vector_size(32)));
    typedef int mask __attribute__((vector_size(32)));
};
#endif

template <int W> inline typename VectorOf<W>::type LoadVector(const float* p) {
    typename VectorOf<W>::type v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <int W> inline void StoreVector(float* p, typename VectorOf<W>::type v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// r[k][l] := r[l][k] for a W x W block.
inline void Transpose(VectorOf<4>::type r[4]) {
    typedef VectorOf<4>::mask m;
    const VectorOf<4>::type t0 = __builtin_shuffle(r[0], r[1], m{0, 4, 1, 5});
    const VectorOf<4>::type t1 = __builtin_shuffle(r[0], r[1], m{2, 6, 3, 7});
    const VectorOf<4>::type t2 = __builtin_shuffle(r[2], r[3], m{0, 4, 1, 5});
    const VectorOf<4>::type t3 = __builtin_shuffle(r[2], r[3], m{2, 6, 3, 7});
    r[0] = __builtin_shuffle(t0, t2, m{0, 1, 4, 5});
    r[1] = __builtin_shuffle(t0, t2, m{2, 3, 6, 7});
    r[2] = __builtin_shuffle(t1, t3, m{0, 1, 4, 5});
    r[3] = __builtin_shuffle(t1, t3, m{2, 3, 6, 7});
}

#ifdef __AVX2__
inline void Transpose(VectorOf<8>::type r[8]) {
    typedef VectorOf<8>::type v;
    typedef VectorOf<8>::mask m;
    v t[8], u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; k += 2) {
        t[k] = __builtin_shuffle(r[k], r[k + 1], m{0, 8, 1, 9, 4, 12, 5, 13});
        t[k + 1] = __builtin_shuffle(r[k], r[k + 1], m{2, 10, 3, 11, 6, 14, 7, 15});
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; k += 4) {
        u[k] = __builtin_shuffle(t[k], t[k + 2], m{0, 1, 8, 9, 4, 5, 12, 13});
        u[k + 1] = __builtin_shuffle(t[k], t[k + 2], m{2, 3, 10, 11, 6, 7, 14, 15});
        u[k + 2] = __builtin_shuffle(t[k + 1], t[k + 3], m{0, 1, 8, 9, 4, 5, 12, 13});
        u[k + 3] = __builtin_shuffle(t[k + 1], t[k + 3], m{2, 3, 10, 11, 6, 7, 14, 15});
    }
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        r[k] = __builtin_shuffle(u[k], u[k + 4], m{0, 1, 2, 3, 8, 9, 10, 11});
        r[k + 4] = __builtin_shuffle(u[k], u[k + 4], m{4, 5, 6, 7, 12, 13, 14, 15});
    }
}
#endif

// Components first .. first+W-1 of W records `stride` floats apart, from
// src (the records at src, src+stride, ...), to dst[k][i] for record i.
template <int W> inline void GatherBlock(const float* src, int64_t stride, float* const dst[], int i) {
    typename VectorOf<W>::type r[W];
#pragma GCC unroll 8
    for (int l = 0; l < W; ++l)
        r[l] = LoadVector<W>(src + stride * l);
    Transpose(r);
#pragma GCC unroll 8
    for (int k = 0; k < W; ++k)
        StoreVector<W>(dst[k] + i, r[k]);
}

template <int W> inline void ScatterBlock(float* out, int64_t stride, const float* const src[], int i) {
    typename VectorOf<W>::type r[W];
#pragma GCC unroll 8
    for (int k = 0; k < W; ++k)
        r[k] = LoadVector<W>(src[k] + i);
    Transpose(r);
#pragma GCC unroll 8
    for (int l = 0; l < W; ++l)
        StoreVector<W>(out + stride * l, r[l]);
}

// Copies components from .. to-1 of n records of `stride` floats starting at
// records into dst[k - from][0 .. n). A block reads the W components from a
// component start that keeps it inside the record (stride >= W), so
// overlapping blocks rewrite some arrays with the same values.
inline void Gather(const float* records, int64_t stride, int n, int from, int to, float* const dst[]) {
    constexpr int W = kLanes;
    int i = 0;
    if (to - from >= W && stride >= W) {
        for (; i + W <= n; i += W) {
            const float* block = records + stride * i;
            for (int c = from; c < to; c += W) {
                const int start = c + W <= to ? c : to - W;
                GatherBlock<W>(block + start, stride, dst + (start - from), i);
            }
        }
    } else if (to - from >= 4 && stride >= 4) {
        for (; i + 4 <= n; i += 4) {
            const float* block = records + stride * i;
            for (int c = from; c < to; c += 4) {
                const int start = c + 4 <= to ? c : to - 4;
                GatherBlock<4>(block + start, stride, dst + (start - from), i);
            }
        }
    }
    for (; i < n; ++i)
        for (int c = from; c < to; ++c)
            dst[c - from][i] = records[stride * i + c];
}

// Writes src[k - from][0 .. n) into components from .. to-1 of n records and
// nothing else of them: a block never reaches outside from .. to-1.
inline void Scatter(float* records, int64_t stride, int n, int from, int to, const float* const src[]) {
    constexpr int W = kLanes;
    int i = 0;
    if (to - from >= W) {
        for (; i + W <= n; i += W) {
            float* block = records + stride * i;
            for (int c = from; c < to; c += W) {
                const int start = c + W <= to ? c : to - W;
                ScatterBlock<W>(block + start, stride, src + (start - from), i);
            }
        }
    } else if (to - from >= 4) {
        for (; i + 4 <= n; i += 4) {
            float* block = records + stride * i;
            for (int c = from; c < to; c += 4) {
                const int start = c + 4 <= to ? c : to - 4;
                ScatterBlock<4>(block + start, stride, src + (start - from), i);
            }
        }
    }
    for (; i < n; ++i)
        for (int c = from; c < to; ++c)
            records[stride * i + c] = src[c - from][i];
}

} // namespace FDKERNEL_ISA
} // namespace fdkernel
