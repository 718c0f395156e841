// One plane job in work: the shot and k2, the time axis, the eight receiver
// buffers and the snapshot writer, shared by the CPU time loop and a device
// back end (ComputeDevice.h).
#pragma once

#include <memory>

#include "foundation/CString.h"

class CCalc25D;

// Time axis of a plane, from the model document (seconds).
struct PlaneTimeAxis {
    double recordStart;   // t_s
    double recordEnd;     // t_e
    double sampleStep;    // trace sample interval
    double firstSnapshot; // t_n
    double snapshotStep;  // interval between snapshots
    int snapshotCode;     // snapshot interval code; negative: no snapshots
    int samples;          // trace length L
    double loopEnd;       // the time loop runs while t <= loopEnd (t_e + sample interval)
};

// Buffer k (0..7) holds part "re" (0..3) or "im" (4..7) of component
// Ux, Uy, Uz, Uc; sample j of receiver r lies at j * receivers + r.
constexpr int kPlaneBuffers = 8;

class CPlaneJob {
  public:
    CPlaneJob(CCalc25D& calc, double k2);
    CPlaneJob(const CPlaneJob&) = delete;
    CPlaneJob& operator=(const CPlaneJob&) = delete;

    CCalc25D& Calc() const { return m_calc; }
    int Shot() const { return m_nShot; }
    double K2() const { return m_dK2; }
    const PlaneTimeAxis& Axis() const { return m_axis; }
    int Receivers() const { return m_nReceivers; }
    // Time of the plane's first step, s.
    double StartTime() const { return m_dStartTime; }
    float* Buffer(int k) const { return m_pBuffers[k].get(); }

    // Source value of step i: the wavelet sample (plus the one before it
    // unless the wavelet is of kind 4), negated where the source type
    // radiates with the opposite sign; 0 past the wavelet.
    double SignalValue(int step) const;
    // Steps with a source value: SignalValue is 0 from this step on.
    int SignalLength() const;

    // The progress line of the time loop at clock t, within the run's share
    // of this plane.
    void ShowProgress(double t) const;

    // Index of the last snapshot time reached at t, -1 before the first.
    int SnapshotIndex(double t) const;
    // Time of snapshot J, never beyond the end of the loop.
    double SnapshotTime(int J) const;
    // The output grid of snapshots: the plane without its border, over the
    // model area, fitted to whole output steps.
    void SnapshotGrid(CSizeN& size, CRectR& rect) const;
    // Writes buffer k's part and component of snapshot J from values on the
    // snapshot grid (ownership stays with the caller); false after a message
    // when the file cannot be written.
    bool WriteSnapshot(int k, int J, const float* values, const CSizeN& size, const CRectR& rect) const;

  private:
    friend bool sim25_calc_step(CCalc25D& calc, double k2, int from, int to);

    CCalc25D& m_calc;
    int m_nShot;
    double m_dK2;
    PlaneTimeAxis m_axis;
    int m_nReceivers;
    double m_dStartTime = 0;
    int m_nProgressFrom = 101, m_nProgressTo = 101; // the run's percentages before and after the plane
    std::unique_ptr<float[]> m_pBuffers[kPlaneBuffers];
};

// Part and component of buffer k, e.g. "reUx", "imUc".
CString PlaneBufferComponent(int k);

// The snapshot grid of the calculator's plane as set up for its shot: the
// plane without its border, over the model area, fitted to whole output steps.
void PlaneSnapshotGrid(CCalc25D& calc, CSizeN& size, CRectR& rect);

// The warning of a plane whose field became unstable.
void ReportInstability();
