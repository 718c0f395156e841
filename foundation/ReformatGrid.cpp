// Resampling of a regular float grid onto another frame and node count, blending only positive values.
#include "foundation/ReformatGrid.h"

#include <cstddef>
#include <new>

#include "foundation/FaultSignals.h"

namespace {
// Values not above this are weak (zero, negative or missing) and never blended.
const double WEAK_LIMIT = 1e-5;

// Blends a (weight 1 - w) and b (weight w) linearly when both are strong,
// otherwise takes the nearer of the two (a on a tie).
double BlendStrong(double a, double b, double w) {
    if (a > WEAK_LIMIT && b > WEAK_LIMIT) return a * (1.0 - w) + b * w;
    return w > 1.0 - w ? b : a;
}

// Whole part of a coordinate limited to 0 .. nMax.
int CellIndex(double coord, int nMax) {
    int n = static_cast<int>(coord);
    if (n > nMax) n = nMax;
    if (n < 0) n = 0;
    return n;
}

// Source grid of nx columns and ny rows, sampled at fractional coordinates.
struct SourceGrid {
    const float* data;
    int nx, ny;

    // Value at row coordinate v and column coordinate u.
    double At(double v, double u) const {
        if (nx < 1 || ny < 1) return GEO_EMPTY_F; // no source value at all
        if (nx >= 2 && ny >= 2) {
            const int i = CellIndex(v, ny - 2);
            const int k = CellIndex(u, nx - 2);
            const float* row0 = data + static_cast<size_t>(i) * nx;
            const float* row1 = row0 + nx;
            const double wu = u - k;
            return BlendStrong(BlendStrong(row0[k], row0[k + 1], wu), BlendStrong(row1[k], row1[k + 1], wu),
                               v - i);
        }
        if (nx == 1 && ny >= 2) {
            const int i = CellIndex(v, ny - 2);
            return BlendStrong(data[i], data[i + 1], v - i);
        }
        if (ny == 1 && nx >= 2) {
            const int k = CellIndex(u, nx - 2);
            return BlendStrong(data[k], data[k + 1], u - k);
        }
        return data[0];
    }
};

bool IsMissing(float value) {
    return value == GEO_EMPTY_F;
}

// Value at distance step past the last written value p, on the line through p
// (at coord - step) and the edge value a (at edgeCoord); missing when either is.
float ExtrapolateEdge(float p, float a, double step, double edgeCoord, double coord) {
    if (IsMissing(p) || IsMissing(a)) return GEO_EMPTY_F;
    return static_cast<float>(p + (static_cast<double>(a) - p) * step / (edgeCoord + step - coord));
}
} // namespace

float* reformat_grid(const float* source, const CRectR& sourceRect, const CSizeN& sourceSize,
                     const CRectR& targetRect, const CSizeN& targetSize) {
    fprotect(true);

    const int J = sourceSize.cx, K = sourceSize.cy;
    const int H = targetSize.cx > 0 ? targetSize.cx : 0;
    const int L = targetSize.cy > 0 ? targetSize.cy : 0;
    float* target = new (std::nothrow) float[static_cast<size_t>(H) * L];
    if (!target) return nullptr;

    const SourceGrid src = {source, J, K};
    const double lastCol = J - 1, lastRow = K - 1;
    // Source columns (rows) per target column (row), and the starting coordinates.
    const double dx = targetRect.Width() / (H - 1) / sourceRect.Width() * lastCol;
    const double dy = targetRect.Height() / (L - 1) / sourceRect.Height() * lastRow;
    const double u0 = (targetRect.left - sourceRect.left) / sourceRect.Width() * lastCol;
    double v = (targetRect.top - sourceRect.top) / sourceRect.Height() * lastRow;

    int r = 0;
    for (; r < L && v <= lastRow; ++r, v += dy) {
        float* row = target + static_cast<size_t>(r) * H;
        double u = u0;
        int c = 0;
        // Columns inside the source (bounded by the target width as well).
        for (; c < H && u <= lastCol; ++c, u += dx)
            row[c] = (v >= 0.0 && u >= 0.0) ? static_cast<float>(src.At(v, u)) : GEO_EMPTY_F;
        if (c >= H) continue;
        // First column past the right edge: line through the previous node and
        // the source just inside its last column; zeros after it.
        const double t = J - 1.001;
        float edge = GEO_EMPTY_F;
        if (c > 0 && v >= 0.0 && t >= 0.0)
            edge = ExtrapolateEdge(row[c - 1], static_cast<float>(src.At(v, t)), dx, t, u);
        row[c] = edge;
        for (++c; c < H; ++c)
            row[c] = 0.0f;
    }

    if (r < L) {
        // First row past the bottom edge: line through the node above and the
        // source just inside its last row.
        const double s = K - 1.001;
        float* row = target + static_cast<size_t>(r) * H;
        const float* above = r > 0 ? row - H : nullptr;
        double u = u0;
        for (int c = 0; c < H; ++c, u += dx) {
            float value = GEO_EMPTY_F;
            if (above && s >= 0.0 && u >= 0.0 && u <= lastCol)
                value = ExtrapolateEdge(above[c], static_cast<float>(src.At(s, u)), dy, s, v);
            row[c] = value;
        }
        ++r;
    }
    for (; r < L; ++r) {
        float* row = target + static_cast<size_t>(r) * H;
        for (int c = 0; c < H; ++c)
            row[c] = 0.0f;
    }
    return target;
}
