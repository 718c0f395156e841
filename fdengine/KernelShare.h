// Work sharing of the update kernels: which cells of the active window each
// thread updates in a kernel phase.
#pragma once

#include <cstdint>

namespace fdkernel {

// Active window: columns x1..x2 and rows z1..z2, both ends included.
struct Window {
    int x1, z1, x2, z2;
    int64_t Width() const { return x2 - x1 + 1; }
    int64_t Cells() const { return (x2 >= x1 && z2 >= z1) ? Width() * (z2 - z1 + 1) : 0; }
};

// Relative cost of updating one cell: `interior` for a cell outside the layer
// strips, plus `strip` for every strip of width w that holds it (a corner cell
// lies in two). Weights come from timing each kernel.
struct CellCost {
    int64_t interior;
    int64_t strip;
};

// Row-order positions [first, last) of the window (position p is cell
// (x1 + p % width, z1 + p / width)) that thread `thread` of `threads` updates.
// The cuts split the window's total cost evenly; they depend only on the
// window, the grid, the strips and the weights, so every thread derives the
// same cuts, the shares are disjoint and together cover the window.
void ShareOfWindow(const Window& win, int gx, int gz, int w, CellCost cost, int thread, int threads,
                   int64_t& first, int64_t& last);

// Calls piece(iz, xa, xb) for the row pieces (columns xa..xb of row iz) that
// make up positions [first, last) of the window, in row order.
template <class PieceFn>
inline void ForEachRowPiece(const Window& win, int64_t first, int64_t last, PieceFn&& piece) {
    const int64_t w = win.Width();
    for (int64_t p = first; p < last;) {
        const int iz = win.z1 + static_cast<int>(p / w);
        const int64_t col = p % w;
        const int64_t n = (last - p < w - col) ? last - p : w - col;
        piece(iz, win.x1 + static_cast<int>(col), win.x1 + static_cast<int>(col + n - 1));
        p += n;
    }
}

// Calls part(xa, xb, inStrip) for the parts of row piece xa..xb of row iz that
// lie inside a layer strip of width w and outside all strips, in column order,
// so a loop over an interior part carries no layer test.
template <class PartFn>
inline void SplitRowByStrips(int gx, int gz, int w, int iz, int xa, int xb, PartFn&& part) {
    if (w <= 0) {
        part(xa, xb, false);
        return;
    }
    if (iz < w || iz >= gz - w) {
        part(xa, xb, true);
        return;
    }
    const int leftEnd = xb < w - 1 ? xb : w - 1;
    if (xa <= leftEnd) part(xa, leftEnd, true);
    const int midStart = xa > w ? xa : w;
    const int midEnd = xb < gx - w - 1 ? xb : gx - w - 1;
    if (midStart <= midEnd) part(midStart, midEnd, false);
    int rightStart = gx - w > w ? gx - w : w;
    if (rightStart < xa) rightStart = xa;
    if (rightStart <= xb) part(rightStart, xb, true);
}

} // namespace fdkernel
