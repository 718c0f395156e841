// Element-wise comparison helpers for matr6 values in the elastic tests.
#include "tests/elastic/MatrixCompare.h"

#include <algorithm>
#include <cmath>

namespace matrix_compare {

double MaxAbs(const matr6& A) {
    double m = 0.0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            m = std::max(m, static_cast<double>(std::abs(A.elem[i][j])));
    return m;
}

double MaxDiff(const matr6& A, const matr6& B) {
    double m = 0.0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            m = std::max(m, static_cast<double>(std::abs(A.elem[i][j] - B.elem[i][j])));
    return m;
}

} // namespace matrix_compare
