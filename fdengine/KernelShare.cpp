// Cost-balanced cuts of the active window between the threads of a plane.
#include "fdengine/KernelShare.h"

namespace fdkernel {

namespace {

// Integers in [a, b] below limit, and at or above limit.
int64_t CountBelow(int64_t a, int64_t b, int64_t limit) {
    const int64_t hi = b < limit - 1 ? b : limit - 1;
    return hi >= a ? hi - a + 1 : 0;
}
int64_t CountFrom(int64_t a, int64_t b, int64_t limit) {
    const int64_t lo = a > limit ? a : limit;
    return b >= lo ? b - lo + 1 : 0;
}

// Cost of the first positions of the window in row order, in closed form.
struct WindowCost {
    Window win;
    int64_t gx, gz, w;
    CellCost cost;

    // Strip memberships summed over columns xa..xb of one row, from the side strips.
    int64_t SideStrips(int64_t xa, int64_t xb) const {
        return CountBelow(xa, xb, w) + CountFrom(xa, xb, gx - w);
    }
    // Strip memberships of one cell from the top and bottom strips, summed over rows za..zb.
    int64_t EndStrips(int64_t za, int64_t zb) const {
        return CountBelow(za, zb, w) + CountFrom(za, zb, gz - w);
    }

    int64_t RowPiece(int64_t iz, int64_t xa, int64_t xb) const {
        const int64_t n = xb - xa + 1;
        return cost.interior * n + cost.strip * (n * EndStrips(iz, iz) + SideStrips(xa, xb));
    }

    int64_t Prefix(int64_t p) const {
        const int64_t width = win.Width();
        const int64_t rows = p / width, rest = p % width;
        int64_t c = 0;
        if (rows > 0)
            c = cost.interior * width * rows + cost.strip * (width * EndStrips(win.z1, win.z1 + rows - 1) +
                                                             rows * SideStrips(win.x1, win.x2));
        if (rest > 0) c += RowPiece(win.z1 + rows, win.x1, win.x1 + rest - 1);
        return c;
    }

    // Last position whose prefix stays within share/threads of the total; with
    // equal costs everywhere that is floor(share * cells / threads).
    int64_t Cut(int64_t share, int64_t threads, int64_t cells, int64_t total) const {
        if (share <= 0) return 0;
        if (share >= threads) return cells;
        int64_t lo = 0, hi = cells;
        while (lo < hi) {
            const int64_t mid = hi - (hi - lo) / 2;
            if (Prefix(mid) * threads <= share * total)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
};

} // namespace

void ShareOfWindow(const Window& win, int gx, int gz, int w, CellCost cost, int thread, int threads,
                   int64_t& first, int64_t& last) {
    const int64_t cells = win.Cells();
    if (cells == 0 || threads <= 1) {
        first = 0;
        last = cells;
        return;
    }
    const WindowCost wc{win, gx, gz, w > 0 ? w : 0, cost};
    const int64_t total = wc.Prefix(cells);
    first = wc.Cut(thread, threads, cells, total);
    last = wc.Cut(thread + 1, threads, cells, total);
}

} // namespace fdkernel
