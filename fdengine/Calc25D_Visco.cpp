// Storage of a cell's relaxation records.
#include "fdengine/Calc25D.h"

// Each array must supply at least m_nL values.
void CCalc25D::SetViscoRecords(const float* kp, const float* ks, const float* kd) {
    const int c = CurCell();
    if (m_pViscoM == nullptr || m_nL < 1 || c < 0 || c >= m_nx * m_nz) return;
    // Records lie cell by cell: with m_nL = 3, cell 5 owns records 15 to 17.
    TViscoM_GPU* records = m_pViscoM + static_cast<size_t>(c) * m_nL;
    for (int l = 0; l < m_nL; ++l)
        records[l] = TViscoM_GPU{kp[l], ks[l], kd[l]};
}
