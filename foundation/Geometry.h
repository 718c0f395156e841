// Geometry value types: points, sizes, rectangles, boxes and ranges.
#pragma once

#include "foundation/GeometryEmpty.h"
#include "foundation/Point.h"
#include "foundation/Size.h"
#include "foundation/Rect.h"
#include "foundation/Cube.h"
#include "foundation/Diapazon.h"
