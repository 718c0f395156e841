// Direction of the task's profile line in map coordinates.
#include "layered/Haskel.h"

#include <cmath>

float ProfileAzimuth(double left, double top, double right, double bottom) {
    // atan2 keeps the quadrant: a line running to smaller x points back.
    if (right == left && bottom == top) return 0;
    return float(std::atan2(bottom - top, right - left));
}
