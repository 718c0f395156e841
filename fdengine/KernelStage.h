// Moving components of consecutive records (wavefield cells of 18 floats,
// material cells of 22) into one contiguous array per component and back, a
// block of records at a time through an in-register transpose, so that the
// kernels' arithmetic runs over contiguous arrays the compiler vectorises.
// Part of the kernels built per instruction set (KernelCell.h).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "fdengine/KernelCell.h"

namespace fdkernel {
inline namespace FDKERNEL_ISA {

#if defined(__SSE2__)
// A block of 4 records through the 128-bit registers.
struct Lanes4 {
    typedef __m128 type;
    static constexpr int kWidth = 4;
    static type Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, type v) { _mm_storeu_ps(p, v); }
    // r[k][l] := r[l][k].
    static void Transpose(type r[4]) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
};
#endif

#if defined(__AVX2__)
// A block of 8 records through the 256-bit registers.
struct Lanes8 {
    typedef __m256 type;
    static constexpr int kWidth = 8;
    static type Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, type v) { _mm256_storeu_ps(p, v); }
    static void Transpose(type r[8]) {
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
    }
};
#endif

// Components first .. first+W-1 of W records `stride` floats apart, from
// src (the records at src, src+stride, ...), to dst[k][i] for record i.
template <class V> inline void GatherBlock(const float* src, int64_t stride, float* const dst[], int i) {
    typename V::type r[V::kWidth];
#pragma GCC unroll 8
    for (int l = 0; l < V::kWidth; ++l)
        r[l] = V::Load(src + stride * l);
    V::Transpose(r);
#pragma GCC unroll 8
    for (int k = 0; k < V::kWidth; ++k)
        V::Store(dst[k] + i, r[k]);
}

template <class V> inline void ScatterBlock(float* out, int64_t stride, const float* const src[], int i) {
    typename V::type r[V::kWidth];
#pragma GCC unroll 8
    for (int k = 0; k < V::kWidth; ++k)
        r[k] = V::Load(src[k] + i);
    V::Transpose(r);
#pragma GCC unroll 8
    for (int l = 0; l < V::kWidth; ++l)
        V::Store(out + stride * l, r[l]);
}

// Blocks of V over records [i, n) and components from .. to-1 (at least W of
// them): each block starts at a component that keeps it inside from .. to-1,
// so overlapping blocks move some components twice, with the same values.
// Likewise a last block of records ends at record n-1 when at least W records
// lie before it, so a short run of records needs no narrower pass. Returns
// the first record the blocks did not take.
template <class V, class BlockFn> inline int ForEachBlock(int i, int n, int from, int to, BlockFn&& block) {
    constexpr int W = V::kWidth;
    if (to - from < W) return i;
    for (; i + W <= n; i += W)
        for (int c = from; c < to; c += W)
            block(i, c + W <= to ? c : to - W);
    if (i < n && n >= W) {
        for (int c = from; c < to; c += W)
            block(n - W, c + W <= to ? c : to - W);
        i = n;
    }
    return i;
}

// Copies components from .. to-1 (below `stride`) of n records of `stride`
// floats starting at records into dst[k - from][0 .. n).
inline void Gather(const float* records, int64_t stride, int n, int from, int to, float* const dst[]) {
    int i = 0;
#if defined(__AVX2__)
    i = ForEachBlock<Lanes8>(i, n, from, to, [&](int r, int c) {
        GatherBlock<Lanes8>(records + stride * r + c, stride, dst + (c - from), r);
    });
#endif
#if defined(__SSE2__)
    i = ForEachBlock<Lanes4>(i, n, from, to, [&](int r, int c) {
        GatherBlock<Lanes4>(records + stride * r + c, stride, dst + (c - from), r);
    });
#endif
    for (; i < n; ++i)
        for (int c = from; c < to; ++c)
            dst[c - from][i] = records[stride * i + c];
}

// Writes src[k - from][0 .. n) into components from .. to-1 of n records and
// nothing else of them.
inline void Scatter(float* records, int64_t stride, int n, int from, int to, const float* const src[]) {
    int i = 0;
#if defined(__AVX2__)
    i = ForEachBlock<Lanes8>(i, n, from, to, [&](int r, int c) {
        ScatterBlock<Lanes8>(records + stride * r + c, stride, src + (c - from), r);
    });
#endif
#if defined(__SSE2__)
    i = ForEachBlock<Lanes4>(i, n, from, to, [&](int r, int c) {
        ScatterBlock<Lanes4>(records + stride * r + c, stride, src + (c - from), r);
    });
#endif
    for (; i < n; ++i)
        for (int c = from; c < to; ++c)
            records[stride * i + c] = src[c - from][i];
}

} // namespace FDKERNEL_ISA
} // namespace fdkernel
