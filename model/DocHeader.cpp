// Header of the model document: construction, reset and copying.
#include "model/DocHeader.h"

// Sets up, resets and copies the header's extents, ranges and flag words. The constructor zeroes
// what Clear reads or keeps and then calls it; the copy constructor runs that constructor before
// CopyFrom, so the members CopyFrom skips start at zero. Assignment calls CopyFrom alone, so there
// the skipped members keep the target's own values.
static void SetDiapazon(CDiapazon& d, double mn, double mx, double step) {
    d.min = mn;
    d.max = mx;
    d.step = step;
}

static void CopyDiapazon(CDiapazon& d, const CDiapazon& s) {
    SetDiapazon(d, s.min, s.max, s.step);
}

CDocHeader::CDocHeader() : m_nLbs(0) {
    // Must precede Clear, which reads m_X.step and hands it to the other extents.
    SetDiapazon(m_X, 0, 0, 0);
    for (int g = 0; g < RG_COUNT; g++)
        for (int a = 0; a < RA_COUNT; a++)
            m_Ranges[g][a] = DOC_RANGE{0, 0, 0, 0};
    Clear();
}

CDocHeader::CDocHeader(const CDocHeader& other) : CDocHeader() {
    CopyFrom(other);
}

CDocHeader& CDocHeader::operator=(const CDocHeader& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

void CDocHeader::CopyFrom(const CDocHeader& other) {
    m_strName = other.m_strName;
    m_Aproximator = other.m_Aproximator;
    m_Parameters = other.m_Parameters;
    CopyDiapazon(m_X, other.m_X);
    CopyDiapazon(m_Y, other.m_Y);
    CopyDiapazon(m_Z, other.m_Z);
    CopyDiapazon(m_T, other.m_T);
    m_nLbs = other.m_nLbs;
    for (int a = 0; a < RA_COUNT; a++)
        m_Ranges[RG_F][a] = other.m_Ranges[RG_F][a];
}

void CDocHeader::Clear(int) {
    const double step = m_X.step;
    SetDiapazon(m_X, 0, 0, step);
    SetDiapazon(m_Y, 0, 0, step);
    SetDiapazon(m_Z, 0, 0, step);
    SetDiapazon(m_T, 0, 0, step);
    m_nLbs = 0;
    for (int g = RG_G; g <= RG_H; g++)
        for (int a = 0; a < RA_COUNT; a++)
            m_Ranges[g][a] = DOC_RANGE{0, 0, 0, 0};
    for (int32_t& w : m_Gcn)
        w = 0;
    for (int32_t& w : m_Gcr)
        w = 0;
    for (int32_t& w : m_Gst)
        w = 0;
}
