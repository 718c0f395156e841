// Cost-balanced shares of the active window: disjoint, covering, in row
// order, the plain even split without layer strips, and costs within two
// cells of each other, counted cell by cell here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KernelTestPlane.h"
#include "fdengine/KernelShare.h"

namespace {

using fdkernel::CellCost;
using fdkernel::ShareOfWindow;
using fdkernel::Window;

struct ShareCase {
    const char* name;
    Window win;
    int gx, gz, w;
    CellCost cost;
    int threads;
};

// Cost of the cell at row-order position p of the window, counted directly.
int64_t CellCostAt(const ShareCase& c, int64_t p) {
    const int64_t width = c.win.Width();
    const int ix = c.win.x1 + static_cast<int>(p % width);
    const int iz = c.win.z1 + static_cast<int>(p / width);
    const int strips = (iz < c.w) + (iz >= c.gz - c.w) + (ix < c.w) + (ix >= c.gx - c.w);
    return c.cost.interior + c.cost.strip * (c.w > 0 ? strips : 0);
}

const ShareCase kCases[] = {
    {"large plane, layer of 32, 32 threads", {1, 1, 1998, 998}, 2000, 1000, 32, {2, 3}, 32},
    {"large plane, layer of 32, 3 threads", {1, 1, 1998, 998}, 2000, 1000, 32, {1, 3}, 3},
    {"window inside the top strip", {40, 2, 90, 9}, 200, 120, 12, {2, 3}, 5},
    {"narrow grid, strips meet", {1, 1, 18, 28}, 20, 30, 12, {3, 1}, 4},
    {"small window, more threads than cells", {50, 50, 52, 50}, 120, 120, 12, {2, 3}, 8},
    {"one row across both side strips", {1, 60, 118, 60}, 120, 120, 12, {1, 4}, 7},
    {"strip cost 0", {1, 1, 118, 118}, 120, 120, 12, {8, 0}, 6},
};

TEST(KernelShare, SharesAreDisjointCoverTheWindowAndBalanceTheCost) {
    for (const ShareCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const int64_t cells = c.win.Cells();
        std::vector<int64_t> prefix(cells + 1, 0);
        for (int64_t p = 0; p < cells; ++p)
            prefix[p + 1] = prefix[p] + CellCostAt(c, p);
        int64_t heaviestCell = 0;
        for (int64_t p = 0; p < cells; ++p)
            heaviestCell = std::max(heaviestCell, CellCostAt(c, p));

        // The ideal cut before thread t: the last position whose cost so far is
        // within t/N of the total.
        auto idealCut = [&](int t) {
            int64_t p = 0;
            while (p < cells && prefix[p + 1] * c.threads <= t * prefix[cells])
                ++p;
            return t >= c.threads ? cells : p;
        };
        int64_t expectedFirst = 0, lightest = prefix[cells], heaviest = 0;
        for (int t = 0; t < c.threads; ++t) {
            int64_t first = -1, last = -1;
            ShareOfWindow(c.win, c.gx, c.gz, c.w, c.cost, t, c.threads, first, last);
            ASSERT_EQ(first, expectedFirst) << "thread " << t;
            ASSERT_EQ(last, idealCut(t + 1)) << "thread " << t;
            ASSERT_LE(first, last) << "thread " << t;
            expectedFirst = last;
            const int64_t cost = prefix[last] - prefix[first];
            lightest = std::min(lightest, cost);
            heaviest = std::max(heaviest, cost);
        }
        EXPECT_EQ(expectedFirst, cells) << "the shares must end at the last cell";
        // Each cut lies within one cell of its ideal place, so two shares
        // differ by less than two cells' cost.
        EXPECT_LT(heaviest - lightest, 2 * heaviestCell);
    }
}

// Without strips every cell costs the same and thread i takes positions
// floor(i T / N) .. floor((i+1) T / N), the plain even split.
TEST(KernelShare, WithoutStripsTheSplitIsEvenByCells) {
    const Window win{3, 2, 9, 6}; // 7 x 5 = 35 cells
    for (int threads : {1, 2, 3, 4, 6, 8, 40}) {
        SCOPED_TRACE(threads);
        for (int t = 0; t < threads; ++t) {
            int64_t first = 0, last = 0;
            ShareOfWindow(win, 14, 10, 0, CellCost{2, 3}, t, threads, first, last);
            EXPECT_EQ(first, t * 35 / threads);
            EXPECT_EQ(last, (t + 1) * 35 / threads);
        }
    }
}

// A large plane with the default layer: the threads whose rows lie in the top
// and bottom strips take fewer cells than those in between.
TEST(KernelShare, StripRowsGoToThreadsWithFewerCells) {
    const Window win{1, 1, 1998, 998};
    int64_t first = 0, last = 0;
    ShareOfWindow(win, 2000, 1000, 32, CellCost{2, 3}, 0, 32, first, last);
    const int64_t edge = last - first;
    ShareOfWindow(win, 2000, 1000, 32, CellCost{2, 3}, 16, 32, first, last);
    const int64_t middle = last - first;
    EXPECT_LT(edge, middle * 3 / 4);
}

// In a stepped phase a thread done with its own units takes the others':
// thread 0 alone updates every cell of the window once, with and without
// layer strips, and a thread arriving afterwards finds nothing left. Every
// cell sees D1 = 1, so an updated cell holds t11 = C11 and a second update
// would double it.
TEST(KernelShare, ArmedPhaseLetsOneThreadTakeEveryUnitOnce) {
    for (int width : {0, 3}) {
        SCOPED_TRACE(width);
        KernelTestPlane p(20, 14, width);
        for (int iz = 0; iz < 14; ++iz)
            for (int ix = 0; ix < 20; ++ix) {
                p.Modulus(ix, iz, 1, 1) = 3.0f;
                p.Modulus(ix, iz, 3, 3) = 1.0f;
                p.Field(kV1, ix, iz) = {static_cast<float>(ix), 0.0f};
            }
        p.SetWindow(1, 1, 18, 12);
        ArmKernelPhase(4);
        UpdateTau_ort(0, 4);
        UpdateTau_ort(2, 4);
        DisarmKernelPhases();
        for (int iz = 0; iz < 14; ++iz)
            for (int ix = 0; ix < 20; ++ix) {
                const bool inside = ix >= 1 && ix <= 18 && iz >= 1 && iz <= 12;
                ASSERT_EQ(p.Field(kT11, ix, iz).real(), inside ? 3.0f : 0.0f) << ix << "," << iz;
            }
    }
}

} // namespace
