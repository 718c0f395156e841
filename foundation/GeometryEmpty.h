// Sentinel values that mark unset geometry values and missing grid values.
#pragma once

// Empty integer coordinate or size.
constexpr int GEO_EMPTY_N = -9999;
// Missing grid value as stored in float grids: -9999.99 in single precision.
constexpr float GEO_EMPTY_F = -9999.99f;
// Empty real coordinate: -9999.99 rounded to single precision and widened,
// exactly -9999.990234375, so a double -9999.99 from other code is not empty.
constexpr double GEO_EMPTY_R = static_cast<double>(GEO_EMPTY_F);
