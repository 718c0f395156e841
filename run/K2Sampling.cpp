// The k2 values of the synthesis and the planes that serve them.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "run/FileNames.h"
#include "run/RunControl.h"

double SynthesisK2(int i, double first, double last, int n) {
    if (n < 2) return first;
    return ((n - 1 - i) * first + i * last) / (n - 1);
}

std::vector<PlaneK2> PlaneK2List(double first, double last, int n, const bool* flags) {
    std::vector<PlaneK2> planes;
    std::set<std::string> names;
    for (int i = 0; i < n; ++i) {
        if (flags && !flags[i]) continue;
        // k and -k are served by one plane, read under the name of |k|.
        const double k2 = std::fabs(SynthesisK2(i, first, last, n));
        if (names.insert(GetTempGathFileName("reUx", k2).GetString()).second) planes.push_back({k2, i});
    }
    std::stable_sort(planes.begin(), planes.end(),
                     [](const PlaneK2& a, const PlaneK2& b) { return a.k2 < b.k2; });
    return planes;
}

double K2QuadratureWeight(double first, double last, int n) {
    if (n < 2) return 1.0;
    return std::fabs(last - first) / (n - 1) / (2.0 * 3.14159265358979323846);
}
