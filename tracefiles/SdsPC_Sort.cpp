// Ordering of the trace table by acquisition coordinates, and the test of
// which order a file is already in.
#include "tracefiles/SdsPC.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Three-way comparison of one key pair. A value that is not a number sorts
// after every number and equal to another such value, so that every
// comparator below is a strict weak ordering.
int CompareKey(float a, float b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return (na && nb) ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareKeys(const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const int c = CompareKey(a[i], b[i]);
        if (c != 0)
            return c;
    }
    return 0;
}

// Midpoints are compared as single-precision sums (twice the midpoint).
float MidX(const SDS_TRACEINFO& r)
{
    return r.srcX + r.recX;
}

float MidY(const SDS_TRACEINFO& r)
{
    return r.srcY + r.recY;
}

int _compareS(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[2] = {a.srcX, a.recX}, kb[2] = {b.srcX, b.recX};
    return CompareKeys(ka, kb, 2);
}

int _compareR(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[2] = {a.recX, a.srcX}, kb[2] = {b.recX, b.srcX};
    return CompareKeys(ka, kb, 2);
}

int _compareM(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[2] = {MidX(a), a.srcX}, kb[2] = {MidX(b), b.srcX};
    return CompareKeys(ka, kb, 2);
}

int _compareSY(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[2] = {a.srcY, a.recY}, kb[2] = {b.srcY, b.recY};
    return CompareKeys(ka, kb, 2);
}

int _compareRY(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[2] = {a.recY, a.srcY}, kb[2] = {b.recY, b.srcY};
    return CompareKeys(ka, kb, 2);
}

int _compareM2(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[2] = {MidX(a), MidY(a)}, kb[2] = {MidX(b), MidY(b)};
    return CompareKeys(ka, kb, 2);
}

int _compareSXY(const void* x, const void* y)
{
    const SDS_TRACEINFO& a = *static_cast<const SDS_TRACEINFO*>(x);
    const SDS_TRACEINFO& b = *static_cast<const SDS_TRACEINFO*>(y);
    const float ka[4] = {a.srcX, a.srcY, a.recX, a.recY}, kb[4] = {b.srcX, b.srcY, b.recX, b.recY};
    return CompareKeys(ka, kb, 4);
}

typedef int (*RecordCompare)(const void*, const void*);

// Record comparators by AGGR value; the pointer comparators compare the
// records their array elements point to.
const RecordCompare kRecordCompare[7] = {_compareS, _compareR, _compareM, _compareSY,
                                         _compareRY, _compareM2, _compareSXY};
} // namespace

SDS_TRACEINFO** CSdsPC::SortBy(AGGR aggr)
{
    const int n = GetNumTrace();
    SDS_TRACEINFO** order = new (std::nothrow) SDS_TRACEINFO*[n];
    if (!order)
        return nullptr;
    for (int i = 0; i < n; ++i)
        order[i] = m_pSR + i;
    if (aggr >= AGGR_SRC_X && aggr <= AGGR_SRC_REC_XY)
    {
        const RecordCompare cmp = kRecordCompare[aggr];
        std::sort(order, order + n,
                  [cmp](const SDS_TRACEINFO* a, const SDS_TRACEINFO* b) { return cmp(a, b) < 0; });
    }
    return order;
}

void CSdsPC::InternalSortBy(AGGR aggr)
{
    const int n = GetNumTrace();
    if (aggr < AGGR_SRC_X || aggr > AGGR_MID_XY || n < 2)
        return;
    const RecordCompare cmp = kRecordCompare[aggr];
    std::sort(m_pSR, m_pSR + n, [cmp](const SDS_TRACEINFO& a, const SDS_TRACEINFO& b) { return cmp(&a, &b) < 0; });
}

int CSdsPC::SortType()
{
    const int n = GetNumTrace();
    if (n < 2)
        return 0;
    bool srcRising = true;
    for (int i = 1; i < n && srcRising; ++i)
        srcRising = !(GetSrc(i).x < GetSrc(i - 1).x);
    if (srcRising)
        return 0;
    for (int i = 1; i < n; ++i)
        if (GetRec(i).x < GetRec(i - 1).x)
            return 2;
    return 1;
}
