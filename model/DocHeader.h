// Header of the model document: name, extents, acquisition ranges, flag
// words and the velocity-density correlation table.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CString.h"
#include "model/GeoPointInfoAproximator.h"

// One acquisition range of the header; cur is set at run time only.
struct DOC_RANGE {
    double min;
    double max;
    double step;
    double cur;
};

// Groups and axes of CDocHeader::m_Ranges: the key "gx=" is [RG_G][RA_X].
enum {
    RG_G = 0, // computation window and time axis
    RG_F = 1, // receiver line and recorded time window
    RG_S = 2, // shot line; st step is the dominant frequency, Hz
    RG_H = 3, // snapshots
    RG_M = 4, // margins and last positions
    RG_COUNT = 5
};
enum { RA_X = 0, RA_Y = 1, RA_Z = 2, RA_T = 3, RA_COUNT = 4 };

// Bits of the flag word gcr[4].
enum : uint32_t {
    GCR4_TIME_FIELD = 0x4,
    GCR4_RECV_EXPLICIT = 0x400,
    GCR4_RECV_FOLLOW = 0x800,
    GCR4_TRUNCATE_END = 0x4000,
    GCR4_RECV_BY_DISTANCE = 0x20000,
    GCR4_SHOTS_EXPLICIT = 0x80000,
    GCR4_SURFACE = 0x200000,
    GCR4_RANGE_A = 0x400000,
    GCR4_RANGE_B = 0x800000,
    GCR4_ATTENUATION = 0x4000000,
    GCR4_FREE_SURFACE = 0x8000000,
    GCR4_RECV_REVERSED = 0x10000000,
    GCR4_RECV_ON_LINE = 0x40000000,
    GCR4_SHOTS_ON_LINE = 0x80000000u
};

// Bits 5 and 6 of gcr[5] are stored inverted in the model file.
const uint32_t GCR5_FILE_INVERTED = 0x60;

// A named physical parameter; nothing fills the list, it is carried with the header.
class CPhysParameter {
  public:
    CPhysParameter() : m_dValue1(0), m_dValue2(0), m_dValue3(0) {}
    CPhysParameter(const CPhysParameter&) = default;
    CPhysParameter& operator=(const CPhysParameter&) = default;
    virtual ~CPhysParameter() {}

    CString m_strName;
    double m_dValue1;
    double m_dValue2;
    double m_dValue3;
    CString m_strText;
};

class CDocHeader {
  public:
    CDocHeader();
    // Copies the name, the table, the parameters, the four extents, lbs and
    // group f; the other groups and the flag words are not copied.
    CDocHeader(const CDocHeader& other);
    CDocHeader& operator=(const CDocHeader& other);
    virtual ~CDocHeader() {}

    // Zeroes extents (keeping the x step, which the other steps take), lbs,
    // groups g, f, s, h and the flag words; group m keeps its values.
    virtual void Clear(int unused = 0);

    DOC_RANGE& Range(int group, int axis) { return m_Ranges[group][axis]; }
    const DOC_RANGE& Range(int group, int axis) const { return m_Ranges[group][axis]; }

    CString m_strName;                      // "lbh="
    CGeoPointInfoAproximator m_Aproximator; // velocity-density correlation
    std::vector<CPhysParameter> m_Parameters;
    CDiapazon m_X;  // "lbx=": model x extent, m
    CDiapazon m_Y;  // "lby=": depth extent, m; step = grid step
    CDiapazon m_Z;  // "lbz=": stands in for an empty m_Y
    CDiapazon m_T;  // "lbt=": time range, s; step = time step
    int32_t m_nLbs; // "lbs="
    DOC_RANGE m_Ranges[RG_COUNT][RA_COUNT];
    int32_t m_Gcn[5]; // "gcn="
    int32_t m_Gcr[6]; // "gcr="
    int32_t m_Gst[8]; // "gst=", written as unsigned words

  private:
    void CopyFrom(const CDocHeader& other);
};
