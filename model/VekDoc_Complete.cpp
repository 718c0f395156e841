// Completion of a loaded model: windows, grid and time steps, source
// frequency, shot range, shot polyline band and the start of a tabulated pulse.
#include <cmath>

#include "model/ModelFunctions.h"
#include "model/VekDoc.h"

// Fills in the values a loaded file left unset, in an order where later steps use earlier results.
// Windows come from the model extents, and the grid steps from each other or from the body
// velocities and source frequency. The time step follows from the grid, then the shot range is
// clamped and the polyline is held near the finished window. A tabulated pulse sets the start of
// the time axis last, because it may need the time step.
static bool Equal(double a, double b) {
    return !(a < b) && !(b < a);
}

static void TakeWindow(DOC_RANGE& r, const CDiapazon& extent) {
    // Equal ends mean an unset window, even away from zero. The step is left alone.
    if (Equal(r.max, r.min)) {
        r.min = extent.min;
        r.max = extent.max;
    }
}

void CVekDoc::CompleteLoaded() {
    CDocHeader& h = m_Header;
    const double sqrt2 = std::sqrt(2.0);
    DOC_RANGE& gx = h.Range(RG_G, RA_X);
    DOC_RANGE& gy = h.Range(RG_G, RA_Y);
    DOC_RANGE& gt = h.Range(RG_G, RA_T);
    DOC_RANGE& fx = h.Range(RG_F, RA_X);
    DOC_RANGE& fy = h.Range(RG_F, RA_Y);
    DOC_RANGE& ft = h.Range(RG_F, RA_T);
    DOC_RANGE& sx = h.Range(RG_S, RA_X);
    DOC_RANGE& st = h.Range(RG_S, RA_T);

    if (h.m_T.max > 0) {
        if (gt.max == 0) gt.max = h.m_T.max;
        if (ft.max == 0) ft.max = h.m_T.max;
    }
    // Runs before Y is derived below, so only a step given in the file reaches fx and fy.
    if (h.m_Y.step > 0 && fx.step == 0 && fy.step == 0) fx.step = fy.step = h.m_Y.step;
    TakeWindow(gx, h.m_X);
    TakeWindow(gy, h.m_Y);
    TakeWindow(h.Range(RG_H, RA_X), h.m_X);
    TakeWindow(h.Range(RG_H, RA_Y), h.m_Y);

    // These are references, so the assignments below write the header. X is kept at root 2 times
    // Y: X = 10 gives Y = 7.07.
    double& X = h.m_X.step;
    double& Y = h.m_Y.step;
    if (X > 0 && Y <= 0)
        Y = X / sqrt2;
    else if (X <= 0 && Y > 0)
        X = sqrt2 * Y;
    else if (X <= 0 && Y <= 0) {
        const double vmin = GetMinCV(true);
        const double vmax = GetMaxCV(true);
        if (st.step < 1.1920928955078125e-07) {
            // Without a given frequency: the shortest wavelength should fit about
            // 21 times across the area the shots cover, in km.
            const double margin = h.Range(RG_M, RA_X).step;
            // Shots from 1000 to 3000 with a margin of 500 give 500 to 3500, which is then cut to
            // the window.
            double a = sx.min - margin;
            if (sx.min < a) a = sx.min;
            double b = sx.max + margin;
            if (sx.min > b) b = sx.min;
            const double left = gx.min > a ? gx.min : a;
            const double right = gx.max < b ? gx.max : b;
            const double r = std::sqrt((right - left) * (h.m_Y.max - h.m_Y.min) / 1000000);
            // A width of 4000 m and a depth of 1000 m give r = 2; with vmin = 2100 the frequency
            // is 2100 / 42 = 50. If r is zero or not a number, the test fails and 45 is used.
            st.step = r > 0 ? vmin / (21 * r) : 45;
        }
        // The slowest wave is taken as an S-wave at the smallest P-velocity over root 2.
        const double slowest = (vmin > h.m_Z.max ? vmin : h.m_Z.max) / sqrt2;
        double w = s_GetAcousticSGrain(m_nPrSig, float(slowest), float(vmax), float(st.step));
        w = 2 * w;
        // A returned grain of 5 gives Y = 10, or 8 for pulse kinds below 4.
        if (m_nPrSig < 4) w = w / 1.25;
        Y = w;
        X = sqrt2 * w;
    }

    // Must follow the grid step, since X goes into the result.
    if (!(h.m_T.step > 0)) h.m_T.step = s_GetAcousticTGrain(X, GetMaxCV(true));
    if (!(gt.step > 0)) gt.step = h.m_T.step;

    const int n = int(m_ExplPoints.m_vPoints.size());
    int32_t& first = h.m_Gcn[4];
    int32_t& last = h.m_Gcr[3];
    if (h.m_Gcn[2] != 0)
        first = last = 1;
    else {
        // first is settled before last is compared with it. With 10 shots, 0 to 20 becomes 1 to
        // 10, and 12 to 3 becomes 10 to 10.
        if (first < 1)
            first = 1;
        else if (first > n)
            first = n;
        if (last < first)
            last = first;
        else if (last > n)
            last = n;
    }

    if (!(ft.step > 0)) ft.step = 0.002;
    m_bLoaded = true;

    // Keep the shots' reference polyline within 30 % beyond the window.
    std::vector<CGeoPoint>& line = m_ExplPoints.m_RefPolyline.m_vOutline;
    if (line.size() > 1) {
        for (CGeoPoint& p : line) {
            double x = p.x, z = p.z;
            // The limit equals min - 0.3 * (max - min): a window of 0 to 1000 keeps x within -300
            // to 1300.
            if (x < 1.3 * gx.min - 0.3 * gx.max) x = 1.3 * gx.min - 0.3 * gx.max;
            if (x > 1.3 * gx.max - 0.3 * gx.min) x = 1.3 * gx.max - 0.3 * gx.min;
            if (z < 1.3 * gy.min - 0.3 * gy.max) z = 1.3 * gy.min - 0.3 * gy.max;
            if (z > 1.3 * gy.max - 0.3 * gy.min) z = 1.3 * gy.max - 0.3 * gy.min;
            p = CGeoPoint(float(x), float(z));
        }
    }

    // A tabulated pulse starts the time axis before its peak.
    if (m_nPrSig == 3 && m_nSignTbl > 1 && m_pSignTbl != nullptr) {
        int peak = 0;
        for (int i = 1; i < m_nSignTbl; i++)
            if (std::fabs(m_pSignTbl[i]) > std::fabs(m_pSignTbl[peak])) peak = i;
        // With no reference time, a peak at sample 50 and a step of 0.0002 s start the axis at
        // -0.01 s.
        if (m_fVersion == 8.0f)
            gt.min = m_dSignT1 != 0 ? -m_dSignT1 : -peak * m_dSignDT;
        else if (m_fVersion == 8.1f) {
            // A negative start within the table's length is kept: 101 samples at 0.001 s allow
            // down to -0.1 s. Otherwise the peak sets both the start and m_dSignT1.
            if (gt.min >= 0 || -gt.min > (m_nSignTbl - 1) * gt.step) {
                gt.min = -peak * gt.step;
                m_dSignT1 = peak * gt.step;
            }
        }
    }
}
