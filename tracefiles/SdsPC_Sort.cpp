// Ordering of the trace table by acquisition coordinates, and the test of
// which order a file is already in.
#include "tracefiles/SdsPC.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// Three-way comparison of one key pair. A value that is not a number sorts
// after every number and equal to another such value, so that every
// comparator below is a strict weak ordering.
int CompareKey(float a, float b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return (na && nb) ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareKeys(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) {
        const int c = CompareKey(a[i], b[i]);
        if (c != 0) return c;
    }
    return 0;
}

// The keys of one record in order of precedence.
struct SortKeys {
    float k[4];
    int n;
};

// Midpoints are compared as single-precision sums (twice the midpoint).
SortKeys KeysS(const SDS_TRACEINFO& r) {
    return {{r.srcX, r.recX, 0, 0}, 2};
}
SortKeys KeysR(const SDS_TRACEINFO& r) {
    return {{r.recX, r.srcX, 0, 0}, 2};
}
SortKeys KeysM(const SDS_TRACEINFO& r) {
    return {{r.srcX + r.recX, r.srcX, 0, 0}, 2};
}
SortKeys KeysSY(const SDS_TRACEINFO& r) {
    return {{r.srcY, r.recY, 0, 0}, 2};
}
SortKeys KeysRY(const SDS_TRACEINFO& r) {
    return {{r.recY, r.srcY, 0, 0}, 2};
}
SortKeys KeysM2(const SDS_TRACEINFO& r) {
    return {{r.srcX + r.recX, r.srcY + r.recY, 0, 0}, 2};
}
SortKeys KeysSXY(const SDS_TRACEINFO& r) {
    return {{r.srcX, r.srcY, r.recX, r.recY}, 4};
}

typedef int (*RecordCompare)(const void*, const void*);

// Three-way record comparator over the keys that Keys picks.
template <SortKeys (*Keys)(const SDS_TRACEINFO&)> int CompareRecords(const void* x, const void* y) {
    const SortKeys a = Keys(*static_cast<const SDS_TRACEINFO*>(x));
    const SortKeys b = Keys(*static_cast<const SDS_TRACEINFO*>(y));
    return CompareKeys(a.k, b.k, a.n);
}

// Record comparators by AGGR value (source X; receiver X; midpoint X; source
// Y; receiver Y; midpoint X then Y; source X, Y, receiver X, Y).
const RecordCompare kRecordCompare[7] = {
    CompareRecords<KeysS>,  CompareRecords<KeysR>,  CompareRecords<KeysM>,  CompareRecords<KeysSY>,
    CompareRecords<KeysRY>, CompareRecords<KeysM2>, CompareRecords<KeysSXY>};
} // namespace

SDS_TRACEINFO** CSdsPC::SortBy(AGGR aggr) {
    const int n = GetNumTrace();
    SDS_TRACEINFO** order = new (std::nothrow) SDS_TRACEINFO*[n];
    if (!order) return nullptr;
    for (int i = 0; i < n; ++i)
        order[i] = m_pSR + i;
    if (aggr >= AGGR_SRC_X && aggr <= AGGR_SRC_REC_XY) {
        const RecordCompare cmp = kRecordCompare[aggr];
        std::sort(order, order + n,
                  [cmp](const SDS_TRACEINFO* a, const SDS_TRACEINFO* b) { return cmp(a, b) < 0; });
    }
    return order;
}

void CSdsPC::InternalSortBy(AGGR aggr) {
    const int n = GetNumTrace();
    if (aggr < AGGR_SRC_X || aggr > AGGR_MID_XY || n < 2) return;
    const RecordCompare cmp = kRecordCompare[aggr];
    std::sort(m_pSR, m_pSR + n,
              [cmp](const SDS_TRACEINFO& a, const SDS_TRACEINFO& b) { return cmp(&a, &b) < 0; });
}

int CSdsPC::SortType() {
    const int n = GetNumTrace();
    if (n < 2) return 0;
    bool srcRising = true;
    for (int i = 1; i < n && srcRising; ++i)
        srcRising = !(GetSrc(i).x < GetSrc(i - 1).x);
    if (srcRising) return 0;
    for (int i = 1; i < n; ++i)
        if (GetRec(i).x < GetRec(i - 1).x) return 2;
    return 1;
}
