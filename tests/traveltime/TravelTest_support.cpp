// Shared helpers of the travel-time tests.
#include "TravelTestSupport.h"

#include <algorithm>

// Reads `result` row by row, node (i, j) at j * nx + i; nodes that `use` rejects are neither read
// nor passed to `expected`.
double MaxError(const TestGrid& g, const float* result, const std::function<double(double, double)>& expected,
                const std::function<bool(int, int)>& use) {
    // Stays 0 when `use` accepts no node.
    double worst = 0.0;
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i)
            if (use(i, j)) worst = std::max(worst, std::fabs(result[g.At(i, j)] - expected(g.X(i), g.Z(j))));
    return worst;
}
