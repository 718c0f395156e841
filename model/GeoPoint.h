// Model vertices and value sets: a plain point, ten indexed physical values
// with presence flags, and a base point that carries both.
#pragma once

// Index numbers of a value set (CGeoPointInfo).
enum {
    GPI_CV = 0,   // P-wave velocity, m/s
    GPI_DENS = 1, // density, kg/m3
    GPI_SV = 2,   // S-wave velocity, m/s
    GPI_FIRST_EXTRA = 3,
    GPI_LAST_EXTRA = 8,
    GPI_EXTRA_USED = 9, // flag only: the further values 3 to 8 are in use
    GPI_COUNT = 10
};

// A vertex of a model outline: x across the profile and z down, in metres.
class CGeoPoint {
  public:
    CGeoPoint() : x(0), z(0) {}
    CGeoPoint(float fx, float fz) : x(fx), z(fz) {}
    CGeoPoint(const CGeoPoint&) = default;
    CGeoPoint& operator=(const CGeoPoint&) = default;
    virtual ~CGeoPoint() {}

    float x;
    float z;
};

// Ten physical values by index with a presence flag each.
class CGeoPointInfo {
  public:
    CGeoPointInfo() { ClearValues(); }
    CGeoPointInfo(const CGeoPointInfo& other) { CopyValues(other); }
    CGeoPointInfo& operator=(const CGeoPointInfo& other) {
        if (this != &other) {
            Clear();
            CopyValues(other);
        }
        return *this;
    }
    virtual ~CGeoPointInfo() {}

    virtual void Clear() { ClearValues(); }
    // An index outside 0..9 changes nothing and returns false; an absent value is stored as 0.
    virtual bool SetValue(int index, double value, bool present);
    virtual bool SetValuePresent(int index, bool present);
    // False, leaving value untouched, for a bad index or a clear flag.
    virtual bool GetValue(int index, double& value) const;

    double m_dValue[GPI_COUNT];
    bool m_bPresent[GPI_COUNT];

  private:
    void ClearValues();
    void CopyValues(const CGeoPointInfo& other);
};

// A position inside a body at which values are given locally.
class CBasePoint : public CGeoPoint, public CGeoPointInfo {
  public:
    CBasePoint() {}
    CBasePoint(float fx, float fz) : CGeoPoint(fx, fz) {}
    CBasePoint(const CBasePoint& other) = default;
    CBasePoint& operator=(const CBasePoint& other) {
        CGeoPoint::operator=(other);
        CGeoPointInfo::operator=(other);
        return *this;
    }
    ~CBasePoint() override {}
};
