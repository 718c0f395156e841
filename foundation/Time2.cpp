// Calendar date and time value with normalisation, comparison and text forms.
#include "foundation/Timers.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Keeps a calendar date and time in seven integer fields and brings them back into range by
// carrying between them. Adding seconds changes one field and leaves the rest to Validate, which
// settles the clock fields first and then walks the days month by month with the lengths given
// here. Comparison takes the fields as they stand, so values set by hand need Validate first.
int mday(int nMonth, int nYear) {
    switch (nMonth) {
    case 2:
        return nYear % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    default:
        return 30;
    }
}

CTime2::CTime2()
    : m_nMicrosecond(0), m_nSecond(0), m_nMinute(0), m_nHour(0), m_nDay(0), m_nMonth(0), m_nYear(0),
      m_szText() {}

CTime2::CTime2(const CTime2& t) {
    *this = t;
}

CTime2& CTime2::operator=(const CTime2& t) {
    m_nMicrosecond = t.m_nMicrosecond;
    m_nSecond = t.m_nSecond;
    m_nMinute = t.m_nMinute;
    m_nHour = t.m_nHour;
    m_nDay = t.m_nDay;
    m_nMonth = t.m_nMonth;
    m_nYear = t.m_nYear;
    memcpy(m_szText, t.m_szText, sizeof(m_szText));
    return *this;
}

void CTime2::SetCurrentTime() {
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    m_nMicrosecond = 0;
    m_nSecond = local.tm_sec;
    m_nMinute = local.tm_min;
    m_nHour = local.tm_hour;
    m_nDay = local.tm_mday;
    // The C library counts months from 0 and years from 1900.
    m_nMonth = local.tm_mon + 1;
    m_nYear = local.tm_year + 1900;
}

void CTime2::AddSeconds(int n) {
    m_nSecond += n;
    Validate();
}

namespace {
// Brings value into 0 .. unit - 1, carrying whole units into next.
void Carry(int& value, int& next, int unit) {
    // Integer division truncates toward zero, so a negative value can leave a negative remainder:
    // -65 with unit 60 gives q = -1 and -5, which then becomes 55 with q = -2.
    int q = value / unit;
    value -= q * unit;
    if (value < 0) {
        value += unit;
        --q;
    }
    next += q;
}
} // namespace

void CTime2::Validate() {
    // The smallest unit goes first because each carry can push the next field out of range.
    Carry(m_nMicrosecond, m_nSecond, 1000000);
    Carry(m_nSecond, m_nMinute, 60);
    Carry(m_nMinute, m_nHour, 60);
    Carry(m_nHour, m_nDay, 24);
    // A day of 0 or less borrows from the month before, so the month steps back before its length
    // is added: 2024-03-00 becomes 2024-02-29.
    while (m_nDay <= 0) {
        if (--m_nMonth < 1) {
            m_nMonth = 12;
            --m_nYear;
        }
        m_nDay += mday(m_nMonth, m_nYear);
    }
    // Going forward, the current month's length comes off before the month advances.
    while (m_nDay > mday(m_nMonth, m_nYear)) {
        m_nDay -= mday(m_nMonth, m_nYear);
        if (++m_nMonth > 12) {
            m_nMonth = 1;
            ++m_nYear;
        }
    }
}

// The three text forms share m_szText, so the next one called on this object overwrites the text
// returned here.
const char* CTime2::ToStringTime() {
    snprintf(m_szText, sizeof(m_szText), "%02d:%02d:%02d", m_nHour, m_nMinute, m_nSecond);
    return m_szText;
}

const char* CTime2::ToStringDate() {
    snprintf(m_szText, sizeof(m_szText), "%04d-%02d-%02d", m_nYear, m_nMonth, m_nDay);
    return m_szText;
}

const char* CTime2::ToStringDateTime() {
    snprintf(m_szText, sizeof(m_szText), "%04d-%02d-%02d %02d:%02d:%02d", m_nYear, m_nMonth, m_nDay, m_nHour,
             m_nMinute, m_nSecond);
    return m_szText;
}

bool CTime2::operator==(const CTime2& t) const {
    return Compare(t) == 0;
}

int CTime2::Compare(const CTime2& t) const {
    const int mine[7] = {m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond, m_nMicrosecond};
    const int theirs[7] = {t.m_nYear,   t.m_nMonth,  t.m_nDay,        t.m_nHour,
                           t.m_nMinute, t.m_nSecond, t.m_nMicrosecond};
    for (int i = 0; i < 7; ++i) {
        if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

bool CTime2::FromFile(const char*) {
    return false;
}

bool CTime2::FromString(const char*) {
    return false;
}

bool CTime2::FromDouble(double) {
    return false;
}
