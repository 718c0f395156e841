// Wall-clock stopwatches, per-step timing, busy/idle accounting, sample windows and calendar time.
#pragma once

#include <sys/time.h>
#include <vector>

// The current time of day.
void getcurtime(timeval* tv);
// later - earlier in seconds.
double time_subtract(timeval later, timeval earlier);
// Days in a month (1..12) of a year; 30 outside 1..12; February has 29 days in
// every year divisible by 4 (no century rule).
int mday(int nMonth, int nYear);

// Accumulating stopwatch over wall-clock time: Start/Stop pairs add up.
class CTimer {
  public:
    CTimer();
    explicit CTimer(double dSeconds);
    CTimer(const CTimer& t);
    CTimer& operator=(const CTimer& t);

    void Start();
    void Stop();
    void Reset();
    // Seconds accumulated, plus the running interval when running.
    double GetElapsedSec() const;
    void SetElapsedSec(double dSeconds);

  private:
    friend class CResUse;
    int m_nState;      // 1 running, 0 stopped
    double m_dElapsed; // seconds of the finished running intervals
    char m_szText[56]; // elapsed-time text written by CResUse::GetStatisticsText
    timeval m_tvStart; // time of day at the last start
};

// Per-step timer keeping the last 200 step durations (seconds) and their average.
class CTimeTable {
  public:
    enum { RING = 200 };

    CTimeTable();
    void Reset();
    void StartWork();
    void StopWork();
    double GetLast() const { return m_dLast; }
    double GetAvg() const { return m_dAverage; }
    double GetElapsed() const { return m_dTotal; }
    // Number of finished steps.
    int GetElapsedSec() const { return m_nCount; }

  private:
    CTimer m_timer;
    int m_nCount;
    double m_dLast;
    double m_dAverage;
    double m_dTotal;
    double m_arRing[RING];
    int m_nIndex;
    double m_dFull;
};

// Busy/idle accountant with two stopwatches.
class CResUse {
  public:
    CResUse();
    ~CResUse();
    CResUse(const CResUse&) = delete;
    CResUse& operator=(const CResUse&) = delete;

    void Reset();
    void SetBusy();
    void StartMeasure() { SetBusy(); }
    void SetIdle();
    void StopMeasure();
    double GetBusyTime() const { return m_busy.GetElapsedSec(); }
    double GetIdleTime() const { return m_idle.GetElapsedSec(); }
    // busy / (busy + idle), 0 when nothing was measured.
    double GetBusyRatio() const;
    // " Busy: <time>; Ratio: <percent>%" or "No statistics available".
    const char* GetStatisticsText();

  private:
    int m_nMode; // 0 stopped, 1 busy, 2 idle
    CTimer m_busy;
    CTimer m_idle;
    char* m_pszText; // 150 bytes, allocated on first use
};

// Sliding window of the last m_nCapacity samples, oldest first.
class CAvgEstimator {
  public:
    int m_nCount;
    int m_nCapacity;
    std::vector<double> m_arSamples;

    explicit CAvgEstimator(int nCapacity = 0) : m_nCount(0), m_nCapacity(nCapacity) {}
    void AddSample(double dValue);
};

// Calendar date and time with normalisation and text forms.
class CTime2 {
  public:
    int m_nMicrosecond, m_nSecond, m_nMinute, m_nHour, m_nDay, m_nMonth, m_nYear;
    char m_szText[50];

    CTime2();
    CTime2(const CTime2& t);
    CTime2& operator=(const CTime2& t);

    // Local time now; microsecond 0, month 1..12, four-digit year.
    void SetCurrentTime();
    void AddSeconds(int n);
    // Carries every field into the next larger one so that each lies in its range.
    void Validate();
    const char* ToStringTime();     // "hh:mm:ss"
    const char* ToStringDate();     // "yyyy-mm-dd"
    const char* ToStringDateTime(); // "yyyy-mm-dd hh:mm:ss"

    bool operator==(const CTime2& t) const;
    bool operator!=(const CTime2& t) const { return !(*this == t); }
    bool operator<(const CTime2& t) const { return Compare(t) < 0; }
    bool operator<=(const CTime2& t) const { return Compare(t) <= 0; }
    bool operator>(const CTime2& t) const { return Compare(t) > 0; }
    bool operator>=(const CTime2& t) const { return Compare(t) >= 0; }

    // Placeholders that accept their argument and change nothing.
    bool FromFile(const char* szPath);
    bool FromString(const char* szText);
    bool FromDouble(double d);
    double ToDouble() const { return 0.0; }

  private:
    // Sign of the first difference in year, month, day, hour, minute, second, microsecond.
    int Compare(const CTime2& t) const;
};
