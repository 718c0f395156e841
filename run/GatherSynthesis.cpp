// Synthesis of a shot's gather of one component from its k2 planes: the
// inverse Fourier transform over k2 of the plane traces, evaluated on every
// receiver line.
//
// A plane holds the field U(k2) of the crossline dependence exp(i k2 y) (the
// kernels take d/dy as +i k2): the "re" file holds 1000 Re U, the "im" file
// -1000 Im U. The field at y is the sum over k2 of Re(U exp(i k2 y)) times
// dk2/(2 pi), that is re cos(k2 y) + im sin(k2 y) per plane; a negative k2
// reads the plane of |k2|, whose field is the complex conjugate.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "tracefiles/SdsPC.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The traces of one plane that the gather uses: R receivers by L samples,
// sample n of receiver r at n * R + r, for the "re" and the "im" part.
struct PlaneTraces {
    std::unique_ptr<float[]> re, im;
};

// Reads the first L samples of the last R traces of a plane file into out.
// False after a message naming the file.
bool ReadPlanePart(const CString& name, int R, int L, std::unique_ptr<float[]>& out) {
    CSdsPC file;
    CSizeN size;
    CRectR rect;
    const std::unique_ptr<float[]> all = LoadAllTraces(file, name.GetString(), size, rect);
    if (!all) {
        u_Print("sim25_sum_gath_step can't read '%s'.\n", name.GetString());
        return false;
    }
    if (size.cx < R || size.cy < L) {
        u_Print("sim25_sum_gath_step: '%s' size mismatch ([%d,%d]!=[%d,%d] requested).\n", name.GetString(),
                size.cx, size.cy, R, L);
        return false;
    }
    out.reset(new (std::nothrow) float[static_cast<size_t>(R) * L]);
    if (!out) {
        u_Error("Error! Memory allocation error: '%s' cannot be read.\n", name.GetString());
        return false;
    }
    const int T = size.cx;
    for (int n = 0; n < L; ++n)
        std::copy(all.get() + static_cast<size_t>(n) * T + (T - R),
                  all.get() + static_cast<size_t>(n) * T + T, out.get() + static_cast<size_t>(n) * R);
    return true;
}

bool ReadPlane(const char* component, double k2, int R, int L, PlaneTraces& plane) {
    const double k = std::fabs(k2);
    const std::string re = std::string("re") + component, im = std::string("im") + component;
    return ReadPlanePart(GetTempGathFileName(re.c_str(), k), R, L, plane.re) &&
           ReadPlanePart(GetTempGathFileName(im.c_str(), k), R, L, plane.im);
}

// Weight of k2 in the sum: 1 at k2 = 0, 1/sqrt(2) at 0.4/0.49 of the largest
// |k2| of the run and about 1e-4 at it, so the truncation of the k2 range
// does not ring.
double K2Taper(double k2, double kmax) {
    const double c1 = 1.0 / std::tan(0.4 * kPi);
    const double c2 = 0.49 * kPi / kmax;
    return 1.0 / std::sqrt(1.0 + std::pow(c1 * std::tan(c2 * k2), 8));
}

// What one synthesis works on.
struct GatherJob {
    const char* component;
    int shot, R, L, nLines;
    double firstLineY, lastLineY;
    double k2First, k2Last;
    int nK2;
};

// The planes of index i: computed, or rebuilt from the nearest computed
// neighbours on both sides. False with has = false when the index adds
// nothing; false with a message (has = true) when a file cannot be read.
bool PlaneOfIndex(const GatherJob& job, int i, PlaneTraces& plane, bool& has) {
    has = true;
    const bool* flags = g_nUseK2Flags == job.nK2 ? g_pbUseK2Flags.get() : nullptr;
    const double k2 = SynthesisK2(i, job.k2First, job.k2Last, job.nK2);
    if (!flags || flags[i]) return ReadPlane(job.component, k2, job.R, job.L, plane);

    int p = i - 1, q = i + 1;
    while (p >= 0 && !flags[p])
        --p;
    while (q < job.nK2 && !flags[q])
        ++q;
    if (p < 0 || q >= job.nK2 || g_nK2InterpolationOrder == 0) {
        has = false;
        return false;
    }
    PlaneTraces upper;
    if (!ReadPlane(job.component, SynthesisK2(p, job.k2First, job.k2Last, job.nK2), job.R, job.L, plane) ||
        !ReadPlane(job.component, SynthesisK2(q, job.k2First, job.k2Last, job.nK2), job.R, job.L, upper))
        return false;
    // The neighbours' values stand for the same field: a plane of the other
    // sign of k2 is the conjugate of the file's.
    const double a = static_cast<double>(i - p) / (q - p);
    double wp = 1.0 - a, wq = a;
    if (g_nK2InterpolationOrder == 2) {
        wp = std::sin(wp * kPi / 2);
        wq = std::sin(wq * kPi / 2);
    }
    const float sp = SynthesisK2(p, job.k2First, job.k2Last, job.nK2) < 0 ? -1.0f : 1.0f;
    const float sq = SynthesisK2(q, job.k2First, job.k2Last, job.nK2) < 0 ? -1.0f : 1.0f;
    const float si = k2 < 0 ? -1.0f : 1.0f;
    const size_t n = static_cast<size_t>(job.R) * job.L;
    for (size_t v = 0; v < n; ++v) {
        plane.re[v] = static_cast<float>(wp * plane.re[v] + wq * upper.re[v]);
        // Blended as the field of k_i's sign, stored again as the file of |k_i|.
        plane.im[v] = si * static_cast<float>(wp * sp * plane.im[v] + wq * sq * upper.im[v]);
    }
    return true;
}

// Crossline position (m) of receiver line j.
double LineY(const GatherJob& job, int j) {
    return job.firstLineY + (job.nLines < 2 ? 0.0 : j * (job.lastLineY - job.firstLineY) / (job.nLines - 1));
}

// Adds plane (of k2, with weight w) to the gather, sample n, line j,
// receiver r at (n * nLines + j) * R + r.
void Accumulate(const GatherJob& job, double k2, double w, const PlaneTraces& plane, float* gather) {
    const int R = job.R;
    const float sign = k2 < 0 ? -1.0f : 1.0f;
    for (int j = 0; j < job.nLines; ++j) {
        const double y = LineY(job, j);
        const double phase = y * k2;
        const float c = static_cast<float>(std::cos(phase) * w);
        const float s = sign * static_cast<float>(std::sin(phase) * w);
        for (int n = 0; n < job.L; ++n) {
            const float* __restrict__ re = plane.re.get() + static_cast<size_t>(n) * R;
            const float* __restrict__ im = plane.im.get() + static_cast<size_t>(n) * R;
            float* __restrict__ out = gather + (static_cast<size_t>(n) * job.nLines + j) * R;
            for (int r = 0; r < R; ++r)
                out[r] += c * re[r] + s * im[r];
        }
    }
}

// Writes the gather as the shot's summed gather: trace j * R + r holds
// receiver r of line j and carries the line's Y.
bool SaveGather(const GatherJob& job, float* gather) {
    const DOC_RANGE& fx = g_Doc.m_Header.Range(RG_F, RA_X);
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    const int traces = job.R * job.nLines;
    std::vector<SDS_TRACEINFO> records(static_cast<size_t>(traces));
    const double dx = job.R > 1 ? (fx.max - fx.min) / (job.R - 1) : 0.0;
    for (int j = 0; j < job.nLines; ++j) {
        const double y = LineY(job, j);
        for (int r = 0; r < job.R; ++r) {
            SDS_TRACEINFO& rec = records[static_cast<size_t>(j) * job.R + r];
            rec.srcX = rec.recX = static_cast<float>(fx.min + r * dx);
            rec.srcY = rec.recY = static_cast<float>(y);
            rec.nPart = j;
        }
    }
    const CString name = GetTempSumGathFileName(job.component);
    return SaveFileThrough(name.GetString(), GetPartFileName(name.GetString()).GetString(), gather,
                           CRectR(fx.min, ft.min * 1000.0, fx.max, ft.max * 1000.0), CSizeN(traces, job.L),
                           records.data(), DATAUNIT_MSEC);
}

bool SumGather(CCalc25D& calc, GatherJob& job, int from, int to) {
    if (InitModel(calc, job.shot, true) < 0) {
        u_Error("Error! nShot=%d: Model Initialization Error!\n", job.shot);
        return false;
    }
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    job.L = ft.step > 0 ? static_cast<int>((ft.max - ft.min) / ft.step + 1.5) : 0;
    job.R = static_cast<int>(calc.m_vReceivers.size());
    if (job.L < 2 || job.R < 1) {
        if (job.L < 2)
            u_Print("nShot=%d: the gather trace length %d is insufficient value!\n", job.shot, job.L);
        if (job.R < 1)
            u_Print("nShot=%d: %d receivers for a seismogram is insufficient value!\n", job.shot, job.R);
        return false;
    }
    const size_t values = static_cast<size_t>(job.R) * job.L * job.nLines;
    std::unique_ptr<float[]> gather(new (std::nothrow) float[values]());
    if (!gather) {
        u_Error("Error! Memory allocation error: sim25_sum_gath_step can't allocate %d*%d*%d floats.\n\n",
                job.R, job.nLines, job.L);
        return false;
    }
    u_Print("\nCalculating gather...\n");

    double kmax = std::max(std::fabs(job.k2First), std::fabs(job.k2Last));
    if (kmax <= 1e-5) kmax = 1e-5;
    const double weight = K2QuadratureWeight(job.k2First, job.k2Last, job.nK2);
    for (int i = 0; i < job.nK2; ++i) {
        const double k2 = SynthesisK2(i, job.k2First, job.k2Last, job.nK2);
        PlaneTraces plane;
        bool has = true;
        if (!PlaneOfIndex(job, i, plane, has)) {
            if (has) return false;
            continue;
        }
        Accumulate(job, k2, K2Taper(k2, kmax) * weight, plane, gather.get());
        const int p = i * 100 / job.nK2;
        const int overall =
            static_cast<int>(((to - from) * i + job.nK2 * from) / static_cast<double>(job.nK2) + 0.5);
        u_Percent(p, overall, i, job.nK2);
    }
    return SaveGather(job, gather.get());
}

} // namespace

bool sim25_sum_gath_step(CCalc25D& calc, double k2First, double k2Last, int nK2, double firstLineY,
                         double lastLineY, int nLines, const char* component, int from, int to) {
    GatherJob job{component, calc.m_nShot, 0, 0, nLines, firstLineY, lastLineY, k2First, k2Last, nK2};
    if (calc.m_nRadialShots > 1) {
        // A radial shot is recorded on one line through the shot's azimuth.
        double y = 0;
        if (!calc.m_bHorizontalLayers) {
            const CExplodingPoints& shots = g_Doc.m_ExplPoints;
            float r = shots.GetPointRadVSPRadius(job.shot);
            float a = shots.GetPointRadVSPAngle(job.shot);
            if (r == 0 && !g_Doc.m_Receivers.m_vPoints.empty() && !shots.m_vPoints.empty()) {
                r = std::fabs(g_Doc.m_Receivers.m_vPoints.front().x - shots.m_vPoints.front().x);
                a = static_cast<float>((job.shot - 1) * 6.2831855f / calc.m_nRadialShots);
            }
            y = -std::sin(a) * r;
        }
        job.firstLineY = job.lastLineY = y;
        job.nLines = 1;
    }
    u_FaceState("sim25_sum_gath_step started\n");
    const bool ok = job.nLines >= 1 && job.nK2 >= 1 && SumGather(calc, job, from, to);
    SendJobReply(job.shot, ok ? job.R * job.L * job.nLines : 0);
    if (!ok) u_FaceState("sim25_sum_gath_step stops.\n\n");
    u_Print("sim25_sum_gath_step returns '%s'\n", ok ? "true" : "false");
    return ok;
}
