// Resampling of a regular float grid from one frame and node count onto another.
#pragma once

#include "foundation/Geometry.h"

// Returns a new array of targetSize.cx * targetSize.cy values (row after row,
// released by the caller with delete[]), or null when it cannot be allocated.
// Bilinear between strictly positive values, nearer neighbour otherwise;
// GEO_EMPTY_F outside the source, with a one-node linear extrapolation past the
// source's right and bottom edges and zeros beyond.
float* reformat_grid(const float* source, const CRectR& sourceRect, const CSizeN& sourceSize,
                     const CRectR& targetRect, const CSizeN& targetSize);
