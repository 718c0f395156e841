// Receiver cells of a plane and the readings that add one trace sample per
// receiver, weighted by a complex factor, to the caller's buffer.
#include <algorithm>

#include "fdengine/Calc25D.h"
#include "fdengine/KernelCell.h"

namespace {

using namespace fdkernel;

// The five-point average reads the cells above and below; a receiver whose
// neighbours would fall outside the wavefield adds nothing.
inline bool HasNeighbours(int64_t c) {
    const int64_t cells = static_cast<int64_t>(nx) * nz;
    return c >= nx && c < cells - nx;
}

// Adds Re(w * S / 5) per receiver, S the sum of the component over the
// receiver cell and its four in-plane neighbours; component has stride 9.
void AddFivePointReadings(const std::vector<int>& receivers, const std::complex<float>* component,
                          const std::complex<float>& w, float* out) {
    if (!component) return;
    const float* const base = reinterpret_cast<const float*>(component);
    const int64_t rowF = static_cast<int64_t>(fieldoff::kCell) * nx;
    constexpr int64_t kStep = fieldoff::kCell;
    const float wr = 0.2f * w.real();
    const float wi = 0.2f * w.imag();
    for (size_t j = 0; j < receivers.size(); ++j) {
        const int64_t c = receivers[j];
        if (!HasNeighbours(c)) continue;
        const float* p = base + kStep * c;
        const cplx s = Load(p) + Load(p - kStep) + Load(p + kStep) + Load(p - rowF) + Load(p + rowF);
        out[j] += wr * s.r - wi * s.i;
    }
}

} // namespace

void CCalc25D::SetReceivers(const std::vector<int>& positions) {
    m_vReceivers.clear();
    int xmin = 0, zmin = 0, xmax = 0, zmax = 0;
    const size_t pairs = positions.size() / 2;
    for (size_t p = 0; p < pairs; ++p) {
        const int ix = positions[2 * p];
        const int iz = positions[2 * p + 1];
        m_vReceivers.push_back(iz * m_nx + ix);
        if (p == 0) {
            xmin = xmax = ix;
            zmin = zmax = iz;
        } else {
            xmin = std::min(xmin, ix);
            xmax = std::max(xmax, ix);
            zmin = std::min(zmin, iz);
            zmax = std::max(zmax, iz);
        }
    }
    if (pairs == 0) xmin = zmin = xmax = zmax = -9999;
    u_Print("SetReceivers prepared receivers from [%d %d] to [%d %d] of [%d %d]\n", xmin, zmin, xmax, zmax,
            m_nx, m_nz);
}

void CCalc25D::GetReceiverU(int k, const std::complex<float>& w, float* out) {
    if (k < 1 || k > 3) return;
    AddFivePointReadings(m_vReceivers, m_pU[k - 1], w, out);
}

void CCalc25D::GetReceiverTau(int i, int j, const std::complex<float>& w, float* out) {
    if (i < 1 || i > 3 || j < 1 || j > 3) return;
    AddFivePointReadings(m_vReceivers, m_pTau[pos3x3[i - 1][j - 1]], w, out);
}

void CCalc25D::GetReceiverTauNorm(const std::complex<float>& w, float* out) {
    if (!m_pField) return;
    const float* const field = reinterpret_cast<const float*>(m_pField);
    const int64_t cells = static_cast<int64_t>(nx) * nz;
    const float wr = w.real();
    const float wi = w.imag();
    for (size_t j = 0; j < m_vReceivers.size(); ++j) {
        const int64_t c = m_vReceivers[j];
        if (c < 0 || c >= cells) continue;
        const float* p = field + fieldoff::kCell * c;
        const cplx n = Load(p + fieldoff::kT11) + Load(p + fieldoff::kT22) + Load(p + fieldoff::kT33);
        out[j] += (wr * n.r - wi * n.i) / 3.0f;
    }
}
