// Clamped linear interpolation in a table of value sets.
#include "model/GeoPointInfoAproximator.h"

#include <cmath>

int CGeoPointInfoAproximator::SetInfo(const std::vector<CGeoPointInfo>* rows) {
    if (rows == nullptr) return 0;
    if (rows != &m_Info) m_Info = *rows;
    return 1;
}

int CGeoPointInfoAproximator::GetValue(int index, double& value, const CGeoPointInfo& info) const {
    if (index < 0 || index >= GPI_COUNT) return 0;
    value = info.m_dValue[index];
    return 1;
}

double CGeoPointInfoAproximator::Interpolate(int key, int wanted, double x) const {
    if (m_Info.empty() || key < 0 || key >= GPI_COUNT || wanted < 0 || wanted >= GPI_COUNT) return 0;

    size_t i = 0;
    while (i < m_Info.size() && !(m_Info[i].m_dValue[key] > x))
        i++;
    if (i == 0) return m_Info.front().m_dValue[wanted];
    if (i == m_Info.size()) return m_Info.back().m_dValue[wanted];

    const CGeoPointInfo& upper = m_Info[i];
    const CGeoPointInfo& lower = m_Info[i - 1];
    const double a = upper.m_dValue[wanted];
    const double b = lower.m_dValue[wanted];
    // Rows whose wanted values (nearly) agree give the upper row's value. The
    // keys differ here: row i - 1 is at or below x and row i above it.
    if (std::fabs(a - b) > 0.0001) {
        const double k0 = lower.m_dValue[key];
        const double k1 = upper.m_dValue[key];
        return b + (a - b) * (x - k0) / (k1 - k0);
    }
    return a;
}
