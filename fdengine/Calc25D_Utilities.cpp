// Profile and azimuth coordinates, component names, run-time estimate and material smoothing of the
// calculator.
#include "fdengine/Calc25D.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

// Component names by source direction (first letter: U for sources without a
// direction, X, Y, Z for dipoles and monopoles) and component (x, y, z velocity,
// c mean normal stress); entry 0 is the fall-back name.
const char* const kComponentNames[17] = {"25", "Ux", "Uy", "Uz", "Uc", "Xx", "Xy", "Xz", "Xc",
                                         "Yx", "Yy", "Yz", "Yc", "Zx", "Zy", "Zz", "Zc"};

double Average(const CAvgEstimator& series) {
    if (series.m_arSamples.empty()) return 0.0;
    double sum = 0.0;
    for (double v : series.m_arSamples)
        sum += v;
    return sum / static_cast<double>(series.m_arSamples.size());
}

} // namespace

void CCalc25D::PtModelToProf(CPointR p, CPointR& out) {
    if (!m_bProfile) {
        out = p;
        return;
    }
    out.x = m_dProfileLeft + m_dProfileCos * p.x - m_dProfileSin * p.y;
    out.y = m_dProfileTop + m_dProfileSin * p.x + m_dProfileCos * p.y;
}

void CCalc25D::PtProfToModel(CPointR p, CPointR& out) {
    if (!m_bProfile) {
        out = p;
        return;
    }
    const double dx = p.x - m_dProfileLeft;
    const double dy = p.y - m_dProfileTop;
    out.x = m_dProfileCos * dx + m_dProfileSin * dy;
    out.y = m_dProfileCos * dy - m_dProfileSin * dx;
}

void CCalc25D::PtModelToAzim(CPointR source, CPointR receiver, CPointR& sourceOut, CPointR& receiverOut) {
    sourceOut = source;
    receiverOut = receiver;
    if (!m_b3dRotation) return;
    // The offset along the section is laid out along the azimuth from the
    // smaller of the two x values.
    const double offset = std::fabs(source.x - receiver.x);
    const double x0 = std::min(source.x, receiver.x);
    const double a = m_fAzimuth * kPi / 180.0;
    const float ca = static_cast<float>(std::cos(a));
    const float sa = static_cast<float>(std::sin(a));
    const CPointR moved(x0 + ca * offset, sa * offset);
    if (m_bAzimuthVariant)
        receiverOut = moved;
    else
        sourceOut = moved;
}

CString CCalc25D::GetComponentStr(int k) {
    int index = k;
    if (m_nSourceType == 1 || m_nSourceType == 4)
        index = k + 4;
    else if (m_nSourceType == 2 || m_nSourceType == 5)
        index = k + 8;
    else if (m_nSourceType == 3 || m_nSourceType == 6)
        index = k + 12;
    return CString(index >= 1 && index <= 16 ? kComponentNames[index] : kComponentNames[0]);
}

double CCalc25D::GetEstimatedTimeInMinutes(int from, int to) {
    const double init = Average(m_avgInitTime);
    const double plane = Average(m_avgPlaneTime);
    const double extra = Average(m_avgExtraTime);
    const double cells = static_cast<double>(m_nx) * m_nz;
    const double c0 = m_nEstimateCounts[0], c1 = m_nEstimateCounts[1];
    const double c2 = m_nEstimateCounts[2], c3 = m_nEstimateCounts[3];

    double h = extra * cells * (to - from) / 60.0;
    double l = extra * cells * to / 60.0;
    double r = l / 100.0;
    if (!m_avgPlaneTime.m_arSamples.empty()) {
        // Share of the planes still to do; with no planes at all nothing remains.
        h = to > 0 ? (static_cast<double>(to - from) / to) * plane / 60.0 : 0.0;
        r = plane / 6000.0;
        l = plane / 60.0;
    }
    double minutes = h + r * c1 * c0;
    if (c2 > 0 || c3 > 0) minutes += (c1 * c2 + c3) * (init / 60.0 + l);
    return minutes;
}

void CCalc25D::SetExtendedArea(const CRectR& full) {
    const float bx = static_cast<float>(m_nBorder) * m_fDx;
    const float bz = static_cast<float>(m_nBorder) * m_fDz;
    m_rcArea.left = full.left + bx;
    m_rcArea.right = full.right - bx;
    m_rcArea.top = full.top + bz;
    m_rcArea.bottom = full.bottom - bz;
}

bool CCalc25D::AvgX(float* slot, int x1, int x2) {
    if (slot == nullptr || x1 < 1 || x1 >= x2 || x2 >= m_nx - 1) return false;
    const int first = std::max(m_nBorder, 0);
    const int last = m_nz - first - 1;
    for (int iz = first; iz <= last; ++iz) {
        float* row = slot + 22 * static_cast<size_t>(iz) * m_nx;
        float left = row[22 * (x1 - 1)]; // the unsmoothed left neighbour
        for (int ix = x1; ix < x2; ++ix) {
            const float centre = row[22 * ix];
            row[22 * ix] = (left + centre + row[22 * (ix + 1)]) / 3.0f;
            left = centre;
        }
    }
    return true;
}

bool CCalc25D::AvgY(float* slot, int x1, int x2) {
    if (slot == nullptr || x1 < 1 || x1 >= x2 || x2 >= m_nx - 1) return false;
    // Rows inside the border, and never the first or last row of the grid,
    // whose neighbours above or below do not exist.
    const int first = std::max(m_nBorder, 1);
    const int last = std::min(m_nz - m_nBorder - 1, m_nz - 2);
    const size_t stride = 22 * static_cast<size_t>(m_nx);
    for (int ix = x1; ix < x2; ++ix) {
        if (first > last) break;
        float* column = slot + 22 * static_cast<size_t>(ix);
        float above = column[(first - 1) * stride];
        for (int iz = first; iz <= last; ++iz) {
            const float centre = column[iz * stride];
            column[iz * stride] = (above + centre + column[(iz + 1) * stride]) / 3.0f;
            above = centre;
        }
    }
    return true;
}

bool CCalc25D::Avg5(int x1, int x2) {
    if (x1 < 1 || x1 >= x2 || x2 >= m_nx - 1) return false;
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) {
            float* slot = m_pC[pos6x6[i][j]];
            if (slot == nullptr) continue;
            AvgX(slot, x1, x2);
            AvgY(slot, x1, x2);
        }
    if (Ro != nullptr) {
        AvgX(Ro, x1, x2);
        AvgY(Ro, x1, x2);
    }
    return true;
}

bool CCalc25D::CopyDataTo(int ix, int iz) {
    if (m_pModel == nullptr || ix < 0 || ix >= m_nx || iz < 0 || iz >= m_nz) return false;
    std::copy(m_pModel + m_nCurModel, m_pModel + m_nCurModel + 22,
              m_pModel + 22 * (static_cast<size_t>(iz) * m_nx + ix));
    return true;
}
