// Wall-clock stopwatches, per-step timing, busy/idle accounting and sample windows.
#include "foundation/Timers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Measures durations as differences between two readings of the system clock. CTimer adds up such
// intervals and is the base for the rest of the timing: CTimeTable restarts one for each step and
// averages the recent durations, while CResUse runs a busy and an idle one in turn and reports
// their share. CAvgEstimator stands apart and just keeps the latest samples handed to it.
void getcurtime(timeval* tv) {
    gettimeofday(tv, nullptr);
}

double time_subtract(timeval later, timeval earlier) {
    // Bring the earlier microseconds within one second of the later ones so
    // that both differences stay small before they are added.
    if (later.tv_usec < earlier.tv_usec) {
        // For 5 s 100000 us minus 3 s 900000 us, nsec is 1 and the earlier time becomes 4 s
        // -100000 us, giving 1 + 0.2 = 1.2 s.
        const long nsec = (earlier.tv_usec - later.tv_usec) / 1000000 + 1;
        earlier.tv_usec -= 1000000 * nsec;
        earlier.tv_sec += nsec;
    }
    if (later.tv_usec - earlier.tv_usec > 1000000) {
        const long nsec = (later.tv_usec - earlier.tv_usec) / 1000000;
        earlier.tv_usec += 1000000 * nsec;
        earlier.tv_sec -= nsec;
    }
    return static_cast<double>(later.tv_sec - earlier.tv_sec) + (later.tv_usec - earlier.tv_usec) * 1e-6;
}

// ---------------------------------------------------------------- CTimer

CTimer::CTimer() : CTimer(0.0) {}

CTimer::CTimer(double dSeconds) : m_nState(0), m_dElapsed(dSeconds), m_szText(), m_tvStart() {}

CTimer::CTimer(const CTimer& t)
    : m_nState(t.m_nState), m_dElapsed(t.m_dElapsed), m_szText(), m_tvStart(t.m_tvStart) {}

// Copying a running timer gives a second one that runs on from the same start. The text buffer is
// left alone, as it holds only formatted output.
CTimer& CTimer::operator=(const CTimer& t) {
    m_nState = t.m_nState;
    m_dElapsed = t.m_dElapsed;
    m_tvStart = t.m_tvStart;
    return *this;
}

void CTimer::Start() {
    // A repeated Start must not move the start time, or the interval already running would be
    // lost.
    if (m_nState == 1) return;
    m_nState = 1;
    getcurtime(&m_tvStart);
}

void CTimer::Stop() {
    if (m_nState == 1) {
        timeval now;
        getcurtime(&now);
        m_dElapsed += time_subtract(now, m_tvStart);
    }
    m_nState = 0;
}

void CTimer::Reset() {
    m_nState = 0;
    m_dElapsed = 0.0;
}

double CTimer::GetElapsedSec() const {
    if (m_nState != 1) return m_dElapsed;
    timeval now;
    getcurtime(&now);
    return m_dElapsed + time_subtract(now, m_tvStart);
}

void CTimer::SetElapsedSec(double dSeconds) {
    m_dElapsed = dSeconds;
    // A running timer begins a new interval here; otherwise the time since the old start would be
    // added on top of the value just set.
    if (m_nState == 1) getcurtime(&m_tvStart);
}

// ---------------------------------------------------------------- CTimeTable

CTimeTable::CTimeTable() {
    Reset();
}

void CTimeTable::Reset() {
    m_timer.Reset();
    m_nCount = 0;
    m_dLast = m_dAverage = m_dTotal = 0.0;
    for (double& d : m_arRing)
        d = 0.0;
    m_nIndex = 0;
    m_dFull = 0.0;
}

void CTimeTable::StartWork() {
    m_timer.Reset();
    m_timer.Start();
}

void CTimeTable::StopWork() {
    m_timer.Stop();
    const double d = m_timer.GetElapsedSec();
    m_dLast = d;
    m_nCount += 1;
    m_dTotal += d;
    m_arRing[m_nIndex] = d;
    // m_dFull serves as a flag that the ring has wrapped. Until then only slots 0 to m_nIndex hold
    // durations, so the third step averages 3 values; afterwards all 200 slots count.
    const int nUsed = m_dFull != 0.0 ? RING : m_nIndex + 1;
    // Summing afresh each time lets an overwritten duration drop out without rounding errors
    // building up.
    double sum = 0.0;
    for (int i = 0; i < nUsed; ++i)
        sum += m_arRing[i];
    m_dAverage = sum / nUsed;
    if (++m_nIndex == RING) {
        m_nIndex = 0;
        m_dFull = 1.0;
    }
}

// ---------------------------------------------------------------- CResUse

CResUse::CResUse() : m_nMode(0), m_pszText(nullptr) {}

CResUse::~CResUse() {
    delete[] m_pszText;
}

void CResUse::Reset() {
    m_busy.Reset();
    m_idle.Reset();
    m_nMode = 0;
}

void CResUse::SetBusy() {
    m_nMode = 1;
    // Start does nothing on a running timer, so calling SetBusy again while busy keeps the current
    // interval going.
    m_busy.Start();
    m_idle.Stop();
}

void CResUse::SetIdle() {
    m_nMode = 2;
    m_busy.Stop();
    m_idle.Start();
}

void CResUse::StopMeasure() {
    m_nMode = 0;
    m_busy.Stop();
    m_idle.Stop();
}

double CResUse::GetBusyRatio() const {
    const double busy = GetBusyTime();
    // The one busy reading serves as both numerator and part of the sum, since a running timer
    // would give a later value if read again.
    const double sum = busy + GetIdleTime();
    return sum > 0.0 ? busy / sum : 0.0;
}

const char* CResUse::GetStatisticsText() {
    const size_t TEXT_BYTES = 150;
    // The buffer is reused by later calls, so a returned text lasts only until the next call or
    // the object's destruction.
    if (!m_pszText) m_pszText = new char[TEXT_BYTES];
    const double busy = GetBusyTime();
    const double sum = busy + GetIdleTime();
    if (!(sum > 0.0)) {
        snprintf(m_pszText, TEXT_BYTES, "No statistics available");
        return m_pszText;
    }

    // Busy time as "[d days, ]hh:mm:ss", "ss s" under a minute, "nnn ms" under a second.
    char* szBusy = m_busy.m_szText;
    const size_t BUSY_BYTES = sizeof(m_busy.m_szText);
    const long whole = static_cast<long>(busy);
    const long minutes = whole / 60, hours = minutes / 60, days = hours / 24;
    // The fraction is kept for the millisecond form. For 3725.4 s, minutes is 62, hours 1 and
    // seconds 5.4, which prints as 01:02:05.
    const double seconds = (busy - whole) + whole % 60;
    const int s = static_cast<int>(seconds);
    if (days == 0)
        snprintf(szBusy, BUSY_BYTES, "%02d:%02d:%02d", int(hours % 24), int(minutes % 60), s);
    else
        snprintf(szBusy, BUSY_BYTES, "%d days, %02d:%02d:%02d", int(days), int(hours % 24), int(minutes % 60),
                 s);
    // Under a minute the shorter forms replace the text just written: 42.7 s gives "42 s" and 0.25
    // s gives "250 ms".
    if (minutes % 60 == 0 && hours == 0 && days == 0) {
        snprintf(szBusy, BUSY_BYTES, "%02d s", s);
        if (seconds < 1.0) snprintf(szBusy, BUSY_BYTES, "%3.0f ms", seconds * 1000.0);
    }
    snprintf(m_pszText, TEXT_BYTES, " Busy: %s; Ratio: %2.2f%%", szBusy, 100.0 * busy / sum);
    return m_pszText;
}

// ---------------------------------------------------------------- CAvgEstimator

void CAvgEstimator::AddSample(double dValue) {
    // While the window fills, m_nCount matches the number of stored samples; after that it stays
    // at the capacity.
    if (m_nCount < m_nCapacity) {
        m_arSamples.push_back(dValue);
        ++m_nCount;
        return;
    }
    if (m_arSamples.empty()) return; // a window of capacity 0 holds nothing
    // Shifting everything down drops the oldest sample and keeps the order: with capacity 3,
    // adding 4 to 1, 2, 3 leaves 2, 3, 4. The cost grows with the window size.
    for (size_t i = 1; i < m_arSamples.size(); ++i)
        m_arSamples[i - 1] = m_arSamples[i];
    m_arSamples.back() = dValue;
}
