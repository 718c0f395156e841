// Storage of a cell's relaxation records and of the flag that marks the attenuating cells.
#include "fdengine/Calc25D.h"

void CCalc25D::SetViscoRecords(const float* kp, const float* ks, const float* kd, bool attenuating) {
    const size_t cells = static_cast<size_t>(m_nx > 0 ? m_nx : 0) * (m_nz > 0 ? m_nz : 0);
    if (m_vViscoOn.size() != cells) m_vViscoOn.assign(cells, 0);
    const int c = CurCell();
    if (c < 0 || static_cast<size_t>(c) >= cells) return;
    m_vViscoOn[c] = attenuating ? 1 : 0;
    if (m_pViscoM == nullptr || m_nL < 1) return;
    TViscoM_GPU* records = m_pViscoM + static_cast<size_t>(c) * m_nL;
    for (int l = 0; l < m_nL; ++l)
        records[l] = TViscoM_GPU{kp[l], ks[l], kd[l]};
}
