// The four modelling-settings records of the model document, stored in the
// file's third versioned section and written back unchanged by the engine.
#pragma once

#include <cstdint>

#include "foundation/CString.h"

class CArchive;
class CReadNotes;

// Each FromString takes a line whose key it knows, stores the value and empties
// the line so that the records after it see nothing; a line without one of its
// keys is left alone. A value is its leading number, as the C library reads
// it; text after the number is dropped and noted. False, with the line kept,
// when the key is there but its value holds no number.
class CModelingData_2D {
  public:
    CModelingData_2D() : Order(4), PML(1) {}
    bool FromString(CString& line, CReadNotes* notes = nullptr);
    void Write(CArchive& ar) const;

    int32_t Order;
    int32_t PML; // flag
};

class CModelingData_RT {
  public:
    CModelingData_RT()
        : dz(0), maxSlope(60), maxCurvature(30), maxAngleDifference(7.5), maxApertureAngle(20),
          ThinLayers(1) {}
    bool FromString(CString& line, CReadNotes* notes = nullptr);
    void Write(CArchive& ar) const;

    double dz;
    double maxSlope;
    double maxCurvature;
    double maxAngleDifference;
    double maxApertureAngle;
    int32_t ThinLayers; // flag
};

class CModelingData_HT {
  public:
    CModelingData_HT()
        : dz(0), Ystart(0), Ystop(0), dY(0), SourseType(1), maxDTp(0), maxDTs(0), numDTp(0), numDTs(0) {}
    bool FromString(CString& line, CReadNotes* notes = nullptr);
    void Write(CArchive& ar) const;

    double dz;
    double Ystart;
    double Ystop;
    double dY;
    int32_t SourseType;
    double maxDTp;
    double maxDTs;
    int32_t numDTp;
    int32_t numDTs;
};

class CModelingData_25D {
  public:
    CModelingData_25D()
        : K2min(0), K2max(0), K2num(0), Yoffset(0), dz(0), dz2(0), dt(0), DirStressType(-1), TrueSpreding(1) {
    }
    bool FromString(CString& line, CReadNotes* notes = nullptr);
    void Write(CArchive& ar) const;

    double K2min; // always -K2max
    double K2max;
    int32_t K2num; // odd once read
    double Yoffset;
    double dz;
    double dz2;            // second copy of dz, set together with it
    double dt;             // seconds (milliseconds in the file)
    int32_t DirStressType; // 0 X, 1 Y, 2 Z, -1 other
    int32_t TrueSpreding;  // flag
};
