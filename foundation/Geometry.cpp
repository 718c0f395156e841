// Out-of-line operations of the geometry value types.
#include "foundation/Geometry.h"

#include <algorithm>
#include <cmath>

// Supplies the geometry operations too long for the headers: truncating a rectangle's centre
// toward zero (a middle of -2.5 gives -2), ordering two opposite corners into a box, and
// normalizing a range, each using only its own object's fields and arguments.
CPointR CRectR::CenterPoint() const {
    return CPointR(std::trunc(left + (right - left) * 0.5), std::trunc(top + (bottom - top) * 0.5));
}

void CCubeN::SetCube(const C3DSizeN& a, const C3DSizeN& b) {
    SetCube(std::min(a.cx, b.cx), std::min(a.cy, b.cy), std::min(a.cz, b.cz), std::max(a.cx, b.cx),
            std::max(a.cy, b.cy), std::max(a.cz, b.cz));
}

void CCubeR::SetCube(const C3DPointR& a, const C3DPointR& b) {
    SetCube(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::max(a.x, b.x),
            std::max(a.y, b.y), std::max(a.z, b.z));
}

void CDiapazon::Normalize(bool bSwap) {
    if (min > max) {
        if (bSwap)
            std::swap(min, max);
        else
            min = max = 0.0;
    }
    // Runs even when the limits were already in order, so a step of -0.5 becomes 0.5 either way.
    step = std::fabs(step);
}

double CDiapazon::GetSZ() const {
    return std::fabs(max - min);
}
