// Value sets of model vertices: indexed values with presence flags.
#include "model/GeoPoint.h"

// Stores and reads values by index, with setters that keep one rule: an absent value is held as 0,
// so code that reads m_dValue without its flag sees 0.
static bool IsValueIndex(int index) {
    return index >= 0 && index < GPI_COUNT;
}

void CGeoPointInfo::ClearValues() {
    for (int i = 0; i < GPI_COUNT; i++) {
        m_dValue[i] = 0;
        m_bPresent[i] = false;
    }
}

void CGeoPointInfo::CopyValues(const CGeoPointInfo& other) {
    for (int i = 0; i < GPI_COUNT; i++) {
        m_dValue[i] = other.m_dValue[i];
        m_bPresent[i] = other.m_bPresent[i];
    }
}

bool CGeoPointInfo::SetValue(int index, double value, bool present) {
    if (!IsValueIndex(index)) return false;
    m_dValue[index] = present ? value : 0;
    m_bPresent[index] = present;
    return true;
}

bool CGeoPointInfo::SetValuePresent(int index, bool present) {
    if (!IsValueIndex(index)) return false;
    if (!present) m_dValue[index] = 0;
    // Raising the flag leaves the number alone, so a value that was absent becomes a present 0
    // until SetValue stores another.
    m_bPresent[index] = present;
    return true;
}

bool CGeoPointInfo::GetValue(int index, double& value) const {
    if (!IsValueIndex(index) || !m_bPresent[index]) return false;
    value = m_dValue[index];
    return true;
}
