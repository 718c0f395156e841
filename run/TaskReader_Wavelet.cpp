// The wavelet file: the source signal and its derivative as a small model grid.
#include <memory>
#include <new>

#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/TaskReaderInternal.h"
#include "tracefiles/SdsPC.h"

// Builds two grids of 5 columns by one row per time sample in a single zeroed block, P for the
// signal and R for its change. Fewer than two rows write no file and count as success.
bool WriteWaveletFile(const CCalc25D& calc) {
    const int from = GetSignalFrom();
    const int to = GetSignalTo();
    const int rows = to - from + 1;
    if (rows < 2) return true;
    const size_t grid = 5 * static_cast<size_t>(rows);
    std::unique_ptr<float[]> buffer(new (std::nothrow) float[2 * grid]());
    if (!buffer) return true;
    float* P = buffer.get();
    float* R = P + grid;
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    const double dt = g_Doc.m_Header.Range(RG_G, RA_T).step;
    for (int j = 0; j < rows; ++j) {
        // Converts the row's time to a signal sample: row 3 at a step of 0.002 with dt 0.0005
        // gives 12. The 0.5 guards against a quotient just below a whole number.
        const int k = static_cast<int>(j * ft.step / dt + 0.5);
        const float v = GetSignalValue(k, false) * 0.001f;
        // Difference to the preceding dt sample, not divided by dt; sample 0 has no predecessor
        // and keeps 0.
        const float d = k > 0 ? v - GetSignalValue(k - 1, false) * 0.001f : 0.0f;
        // The outer columns 0 and 4 stay zero.
        for (int c = 1; c <= 3; ++c) {
            P[5 * j + c] = v;
            if (k > 0) R[5 * j + c] = d;
        }
    }
    g_Doc.m_ExplPoints.SetCurPoint(1);
    const CString name = GetWaveletFileName();
    const double dx = calc.m_fDx;
    const CRectR rect(-2 * dx, from * ft.step, 2 * dx, to * ft.step);
    CSdsPC file;
    const bool saved = file.OnSaveModel(name.GetString(), g_Doc.IsSourceShear() ? nullptr : P,
                                        g_Doc.IsSourceVertical() ? nullptr : P, R, rect, CSizeN(5, rows),
                                        nullptr, "ZXC", DATAUNIT_SEC);
    if (!saved) u_Warning("Warning! The wavelet file '%s' could not be written.\n", name.GetString());
    return saved;
}
