// Interpolation in tables of picks and the subtraction of first arrivals
// aligned along a picked curve.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

// Piecewise linear through the picks, which must be in ascending key order with distinct
// neighbouring keys. Keys beyond either end continue the end segment: picks (0, 1), (10, 3), (20,
// 4) give 3.5 at 15 and 4.5 at 25.
double TfromZ(double key, const DIDEZOZ_INFO* table, int count) {
    if (!table || count < 1) return 0.0;
    if (count == 1) return table[0].value;
    auto line = [&](int a, int b) {
        return table[a].value + (static_cast<double>(table[b].value) - table[a].value) *
                                    (key - table[a].key) / (static_cast<double>(table[b].key) - table[a].key);
    };
    if (key < table[0].key) return line(0, 1);
    if (key > table[count - 1].key) return line(count - 2, count - 1);
    int i = 0;
    // Stopping at count - 2 keeps i + 1 inside the table.
    while (i < count - 2 && key > table[i + 1].key)
        ++i;
    return line(i, i + 1);
}

// The gather holds b traces of a samples with the trace index running fastest. Returns 1 when
// refused or short of memory, otherwise 0; positions of out that no window reaches keep their old
// values.
int GetCutFrst(const float* gather, int a, int b, CRectR frame, int n, const DIDEZOZ_INFO* picks, int npicks,
               float* out) {
    // The gather stays the caller's on every path.
    if (a <= 0 || n <= 0 || !gather || !out) return 1;
    auto work = eikonal::TryAllocate<float>(static_cast<size_t>(a) * n);
    auto shift = eikonal::TryAllocate<int>(static_cast<size_t>(n));
    if (!work || !shift) return 1;
    std::fill(work.get(), work.get() + static_cast<size_t>(a) * n, 0.0f);

    const double dt = frame.Width() / (a - 1);
    const double dx = frame.Height() / (b - 1);
    const int half = n / 2;
    for (int s = 0; s < b - n; ++s) {
        const int centre = s + half;
        std::fflush(stdout);
        std::printf("Trace %d of %d: ", centre, b);
        // Copies the window so that each trace lies contiguous in work.
        for (int m = 0; m < n; ++m)
            for (int l = 0; l < a; ++l)
                work[static_cast<size_t>(m) * a + l] = gather[s + m + static_cast<size_t>(b) * l];
        const double tc = TfromZ(centre * dx, picks, npicks);
        // The largest shift trims both ends of the sample loop, which keeps l + shift[m] within
        // 0..a - 1.
        int widest = 0;
        for (int m = 0; m < n; ++m) {
            // Whole samples, truncated toward zero: a pick 0.030 later at dt 0.004 shifts by 7,
            // not 7.5. The central trace's own shift is 0.
            shift[m] = eikonal::TruncIndex((TfromZ((s + m) * dx, picks, npicks) - tc) / dt);
            widest = std::max(widest, std::abs(shift[m]));
        }
        // The window's traces, aligned on the central trace's pick, are
        // averaged and the average removed from the central trace.
        for (int l = widest; l < a - widest; ++l) {
            double sum = 0.0;
            for (int m = 0; m < n; ++m)
                sum += work[static_cast<size_t>(m) * a + l + shift[m]];
            out[centre + static_cast<size_t>(b) * l] =
                static_cast<float>(work[static_cast<size_t>(half) * a + l] - sum / n);
        }
        std::printf("OK\n");
    }
    return 0;
}
