// Element-wise comparison helpers for matr6 values in the elastic tests.
#pragma once

#include "elastic/Matr6.h"

namespace matrix_compare {

// Largest modulus over all 36 elements.
double MaxAbs(const matr6& A);

// Largest modulus of the difference over all 36 elements.
double MaxDiff(const matr6& A, const matr6& B);

} // namespace matrix_compare
