// A table of value sets with clamped linear interpolation of one column
// against another (the velocity-density correlation of the model).
#pragma once

#include <vector>

#include "model/GeoPoint.h"

class CGeoPointInfoAproximator {
  public:
    CGeoPointInfoAproximator() {}
    CGeoPointInfoAproximator(const CGeoPointInfoAproximator& other) : m_Info(other.m_Info) {}
    CGeoPointInfoAproximator& operator=(const CGeoPointInfoAproximator& other) {
        if (this != &other) m_Info = other.m_Info;
        return *this;
    }
    virtual ~CGeoPointInfoAproximator() {}

    // Replace the rows by a copy of the list; a null list returns 0 and changes nothing.
    int SetInfo(const std::vector<CGeoPointInfo>* rows);
    int SetInfo(const std::vector<CGeoPointInfo>& rows) { return SetInfo(&rows); }
    const std::vector<CGeoPointInfo>& GetInfo() const { return m_Info; }

    // Value number index of info, present or not; 0 for an index outside 0..9.
    int GetValue(int index, double& value, const CGeoPointInfo& info) const;

    // Value of column wanted where column key equals x, linear between the two
    // bracketing rows and clamped to the first and last rows. The key column
    // must not decrease from row to row. 0 for an empty table or a bad column.
    double Interpolate(int key, int wanted, double x) const;

  private:
    std::vector<CGeoPointInfo> m_Info;
};
