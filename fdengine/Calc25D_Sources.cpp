// Source type, placement of the sources on the plane and injection of one wavelet sample.
#include "fdengine/Calc25D.h"

#include <algorithm>
#include <cmath>

void CCalc25D::SetStressType(bool monopole, bool sliding, bool couple, eDirection direction) {
    if (sliding)
        m_nSourceType = 10;
    else if (couple)
        m_nSourceType = direction == eDirX ? 8 : (direction == eDirZ ? 9 : 7);
    else if (direction == eDirNone)
        m_nSourceType = 0;
    else
        m_nSourceType = monopole ? direction + 3 : direction;
}

void CCalc25D::SetShotPos(const std::vector<int>& cells, float k2, int /*shot*/, const CRectR& area) {
    const int cellCount = m_nx * m_nz;
    const bool adjustToSurface = m_nSurfaceType == 1 || m_nSurfaceType == 3 || m_nSurfaceType == 4;
    m_vSourceWeights.clear();
    m_vSources.clear();

    for (const int cell : cells) {
        if (cell < 0 || cell >= cellCount) {
            u_Error(
                "Error! Source cell %d lies outside the %d x %d cells of the plane; the source is ignored.\n",
                cell, m_nx, m_nz);
            continue;
        }
        const int ix = cell % m_nx;
        int iz = cell / m_nx;
        if (adjustToSurface && m_pModel != nullptr) {
            // Slot 0 is 0 only in void cells; after Prepare every medium cell of
            // an orthorhombic plane is negative, so medium means "not 0" here.
            SetPos(ix, iz);
            const float* ro = Ri();
            const int row = 22 * m_nx;
            if (ro[0] == 0.0f && iz + 1 < m_nz && ro[row] != 0.0f)
                ++iz; // a source in the air just above the surface goes into the medium
            else if (iz >= 2 && iz > m_nBorder + 1 && ro[-row] != 0.0f && ro[-2 * row] == 0.0f)
                --iz; // a source one row below the surface goes onto it
        }

        if (m_vSources.empty()) {
            ix1 = ix2 = ix;
            iz1 = iz2 = iz;
        } else {
            ix1 = std::min(ix1, ix);
            ix2 = std::max(ix2, ix);
            iz1 = std::min(iz1, iz);
            iz2 = std::max(iz2, iz);
        }
        m_vSources.push_back(ix);
        m_vSources.push_back(iz);

        if (m_bUseImpedance) {
            // Exploding reflector: the weight is the reflection coefficient of the
            // impedance contrast between the cells above and below the given cell.
            float weight = 1.0f;
            if (m_nx < cell && cell < cellCount - m_nx && PVelocity[cell - m_nx] != PVelocity[cell + m_nx]) {
                const float za = 2.0f * PVelocity[cell - m_nx] * Density[cell - m_nx];
                const float zb = 2.0f * PVelocity[cell + m_nx] * Density[cell + m_nx];
                weight = (zb - za) / (za + zb);
            }
            m_vSourceWeights.push_back(weight);
        }
    }

    if (m_vSources.empty()) {
        // Nothing to inject: keep a valid window so the kernels stay in the grid.
        ix1 = ix2 = m_nx / 2;
        iz1 = iz2 = m_nz / 2;
    }
    // One cell round the sources, but never beyond the cells the kernels may
    // update (their stencils reach one cell further).
    ix1 = std::max(ix1 - 1, 1);
    iz1 = std::max(iz1 - 1, 1);
    ix2 = std::min(ix2 + 1, m_nx - 2);
    iz2 = std::min(iz2 + 1, m_nz - 2);

    m_dK2 = k2;
    CompIk2 = std::complex<float>(0.0f, static_cast<float>(static_cast<double>(k2) * m_fDx));
    if (m_pField != nullptr)
        std::fill(m_pField, m_pField + 9 * static_cast<size_t>(cellCount), std::complex<float>(0.0f));
    if (m_nL > 0 && m_pViscoG != nullptr)
        std::fill(m_pViscoG, m_pViscoG + static_cast<size_t>(m_nL) * cellCount, TViscoG());
    m_rcArea.left = area.left;
    m_rcArea.top = area.top;
    m_rcArea.right = area.right;
    m_rcArea.bottom = area.bottom;
}

void CCalc25D::ApplySignal(int index, bool force, double sample) {
    const float s = static_cast<float>(sample);
    if (force) {
        switch (m_nSourceType) {
        case 4:
            u1()->real(u1()->real() + s);
            break;
        case 5:
            u2()->real(u2()->real() + s);
            break;
        case 6:
            u3()->real(u3()->real() + s);
            break;
        default:
            break;
        }
        return;
    }

    auto subtract = [s](std::complex<float>* tau) { tau->real(tau->real() - s); };
    switch (m_nSourceType) {
    case 0:
        // Isotropic moment: each normal stress takes its own increment. The
        // cell stands for the whole crossline line through the source, along
        // which t22 differs from t11 away from y = 0.
        subtract(tau33());
        subtract(tau11());
        subtract(tau22());
        break;
    case 1:
        subtract(tau11());
        break;
    case 2:
        subtract(tau22());
        break;
    case 3:
        subtract(tau33());
        break;
    case 7:
        subtract(tau13());
        break;
    case 8:
        subtract(tau23());
        break;
    case 9:
        subtract(tau12());
        break;
    case 10: {
        if (index < 0 || index >= static_cast<int>(m_vSlipAngles.size())) break;
        // Slip on a fault dipping at theta in the x-z plane: the source strain
        // (E11, E33, G13) = (-a, a, b) times the cell's own scaled moduli gives
        // the moment, one row of moduli per stress.
        const double theta = m_vSlipAngles[index];
        const float a = static_cast<float>(0.005 * sample * std::sin(theta));
        const float b = static_cast<float>(0.01 * sample * std::cos(theta));
        const float c11 = *Ai(1, 1), c12 = *Ai(1, 2), c13 = *Ai(1, 3), c15 = *Ai(1, 5);
        const float c23 = *Ai(2, 3), c25 = *Ai(2, 5);
        const float c33 = *Ai(3, 3), c35 = *Ai(3, 5), c55 = *Ai(5, 5);
        tau11()->real(tau11()->real() - ((c13 - c11) * a + c15 * b));
        tau22()->real(tau22()->real() - ((c23 - c12) * a + c25 * b));
        tau33()->real(tau33()->real() - ((c33 - c13) * a + c35 * b));
        tau13()->real(tau13()->real() - ((c35 - c15) * a + c55 * b));
        break;
    }
    default:
        break; // monopoles inject in the force pass
    }
}

bool CCalc25D::AreSourcesAtFreeSurface() {
    if (!IsSurfaceFree()) return false;
    for (size_t k = 0; k + 1 < m_vSources.size(); k += 2) {
        const int ix = m_vSources[k];
        const int iz = m_vSources[k + 1];
        if (ix >= 0 && ix < static_cast<int>(m_vSurfaceRow.size()) && m_vSurfaceRow[ix] + 1 >= iz)
            return true;
    }
    return false;
}

bool CCalc25D::IsWaveletShifted() {
    if (m_nSourceType < 1 || m_nSourceType > 3) return false;
    if (!IsSurfaceFree()) return true;
    const float* c33 = m_pC[pos6x6[2][2]];
    for (size_t k = 0; k + 1 < m_vSources.size(); k += 2) {
        const int c = m_vSources[k + 1] * m_nx + m_vSources[k];
        if (c > 2 * m_nx && c < m_nx * m_nz && c33[22 * (c - 2 * m_nx)] < 100.0f) return false;
    }
    return true;
}
