// The legacy positional task file "Sim25D.in": a homogeneous test medium that
// the reader builds itself, without a model document.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "fdengine/Calc25D.h"
#include "foundation/CString.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunControl.h"
#include "run/RunInputs.h"
#include "run/TaskReaderInternal.h"

namespace {

const char* const kLegacyFileName = "Sim25D.in";

// Record length and first trace time of the legacy model, s.
const float kLegacyEnd = 0.64f;
const float kLegacyStart = 0.04f;

// The numbers of the file in their order.
struct LegacyTask {
    double dx, dz, dt, f0;
    float k2First;
    int nK2;
    float k2Step, lineY;
    float medium[8]; // density, P-velocity, S-velocity, epsilon, delta, gamma, tilt, azimuth
    float qp, qs;
    int fractures;
    float azimuth[3], tilt[3], normal[3], tangential[3];
    double snapA, snapB, snapC;
};

// Reads the fields in file order; false after a message naming the first
// field that is missing or not a number.
bool ReadFields(FILE* fp, LegacyTask& t) {
    int field = 0;
    auto bad = [&field](const char* what) {
        u_Error("Error! Field %d of '%s' (%s) is missing or is not a number.\n", field, kLegacyFileName,
                what);
        return false;
    };
    auto d = [&](double& v, const char* what) {
        return (++field, std::fscanf(fp, "%lf", &v) == 1) || bad(what);
    };
    auto f = [&](float& v, const char* what) {
        return (++field, std::fscanf(fp, "%f", &v) == 1) || bad(what);
    };
    auto i = [&](int& v, const char* what) { return (++field, std::fscanf(fp, "%d", &v) == 1) || bad(what); };
    static const char* const kMedium[8] = {"density", "P-velocity", "S-velocity", "epsilon",
                                           "delta",   "gamma",      "tilt angle", "azimuth"};
    if (!d(t.dx, "dx") || !d(t.dz, "dz") || !d(t.dt, "dt") || !d(t.f0, "pulse frequency") ||
        !f(t.k2First, "first k2") || !i(t.nK2, "number of k2") || !f(t.k2Step, "k2 step") ||
        !f(t.lineY, "receiver line Y"))
        return false;
    for (int k = 0; k < 8; ++k)
        if (!f(t.medium[k], kMedium[k])) return false;
    if (!f(t.qp, "Qp") || !f(t.qs, "Qs") || !i(t.fractures, "number of fracture sets")) return false;
    if (t.fractures < 0 || t.fractures > 3) {
        u_Error("Error! Field %d of '%s': %d fracture sets; a medium has 0 to 3.\n", field, kLegacyFileName,
                t.fractures);
        return false;
    }
    for (int s = 0; s < t.fractures; ++s)
        if (!f(t.azimuth[s], "fracture azimuth") || !f(t.tilt[s], "fracture tilt") ||
            !f(t.normal[s], "normal weakness") || !f(t.tangential[s], "tangential weakness"))
            return false;
    return d(t.snapA, "first snapshot time") && d(t.snapB, "second snapshot time") &&
           d(t.snapC, "last snapshot time");
}

// The model document of the homogeneous medium: sampling, one shot in the
// middle of the grid and a receiver at the surface above every column.
void BuildDocument(const CCalc25D& calc, const LegacyTask& t) {
    g_Doc.Clear();
    g_Doc.m_ExplPoints.m_vPoints.clear();
    g_Doc.m_Receivers.m_vPoints.clear();
    CDocHeader& h = g_Doc.m_Header;
    const int b = calc.m_nBorder;
    const double dx = calc.m_fDx, dz = calc.m_fDz, dt = t.dt;
    h.Range(RG_G, RA_T) = DOC_RANGE{0, kLegacyEnd, dt, 0};
    h.Range(RG_F, RA_T) = DOC_RANGE{kLegacyStart, kLegacyEnd, dt, 0};
    const double s = std::min(t.snapB - t.snapA, t.snapC - t.snapB);
    h.Range(RG_H, RA_T) =
        DOC_RANGE{t.snapA, std::min(static_cast<double>(kLegacyEnd), t.snapC + 0.5 * s), s, 0};
    // The step of ht is already the spacing of the snapshots asked for: one
    // at every step of it (code 0), not one every s/dt steps of it.
    h.m_Gcr[0] = 0;
    const double width = (calc.m_nx - 2 * b - 1) * dx;
    const double depth = (calc.m_nz - 2 * b - 1) * dz;
    h.Range(RG_G, RA_X) = DOC_RANGE{0, width, dx, 0};
    h.Range(RG_G, RA_Y) = DOC_RANGE{0, depth, dz, 0};
    h.Range(RG_F, RA_X) = DOC_RANGE{0, width, dx, 0};
    h.Range(RG_F, RA_Y) = DOC_RANGE{0, depth, dz, 0};
    h.m_X.min = 0;
    h.m_X.max = width;
    h.m_Y.min = 0;
    h.m_Y.max = depth;
    h.m_Gcr[1] = 0;
    u_Print("\nInitializing source & receiver positions...\n");

    h.m_Gcn[4] = 1;
    h.m_Gcr[3] = 1;
    g_Doc.m_ExplPoints.SetCurPoint(1);
    g_Doc.m_ExplPoints.m_vPoints.push_back(
        CGeoPoint(static_cast<float>(0.5 * width), static_cast<float>(0.5 * depth)));
    for (int i = b; i <= calc.m_nx - b - 1; ++i)
        g_Doc.m_Receivers.m_vPoints.push_back(CGeoPoint(static_cast<float>((i - b) * dx), 0.0f));
    h.Range(RG_M, RA_X).step = b * dx;
    h.Range(RG_M, RA_Y).step = b * dz;
}

// The Ricker pulse of the legacy medium as the document's wavelet table; on
// process 0 also written to "signal.txt". False after a message when memory is short.
bool BuildSignal(const LegacyTask& t) {
    u_Print("\nInitializing signal...\n");
    const int n = static_cast<int>(0.64 / t.dt) + 1;
    delete[] g_Doc.m_pSignTbl;
    g_Doc.m_pSignTbl = n > 0 ? new (std::nothrow) double[n] : nullptr;
    g_Doc.m_nSignTbl = g_Doc.m_pSignTbl ? n : 0;
    if (!g_Doc.m_pSignTbl) {
        u_Error("Error! Memory allocation error. Can't allocate %d doubles.\n\n", n);
        u_Print("The computation is stopped.\n");
        return false;
    }
    FILE* out = g_nNode == 0 ? std::fopen("signal.txt", "w") : nullptr;
    float time = 0;
    for (int i = 0; i < n; ++i, time += static_cast<float>(t.dt)) {
        const float a = static_cast<float>((time - kLegacyStart) * t.f0 * 3.14159265358979323846);
        const float value = 1000.0f * (1.0f - 2.0f * a * a) * std::exp(-(a * a));
        g_Doc.m_pSignTbl[i] = value;
        if (out) std::fprintf(out, "%g\t%g\n", static_cast<double>(time), static_cast<double>(value));
    }
    if (out) std::fclose(out);
    return true;
}

// Every cell gets the homogeneous medium, columns outer and rows inner.
void FillCells(CCalc25D& calc, const LegacyTask& t) {
    const long long cells = static_cast<long long>(calc.m_nx) * calc.m_nz;
    long long done = 0;
    int shown = 0;
    const float* m = t.medium;
    for (int ix = 0; ix < calc.m_nx; ++ix)
        for (int iz = 0; iz < calc.m_nz; ++iz) {
            calc.SetPos(ix, iz);
            calc.InitCurrent(nullptr, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], t.fractures, t.normal,
                             t.tangential, t.tilt, t.azimuth, t.qp, t.qs);
            if (done == 0) {
                u_Print("A=\n");
                for (int r = 1; r <= 6; ++r) {
                    CString row;
                    for (int c = 1; c <= 6; ++c)
                        row.AppendFormat(" %-8.3g", static_cast<double>(*calc.Ai(r, c)));
                    u_Print("%s\n", row.GetString());
                }
            }
            const int percent = static_cast<int>(++done * 100 / cells);
            for (; shown < percent; ++shown) {
                u_Print("*");
                if ((shown + 1) % 10 == 0) u_Print("%d%%\n", shown + 1);
            }
        }
}

} // namespace

int ReadLegacyTask(CCalc25D& calc, int& firstShot, int& lastShot, double& k2First, double& k2Last, int& nK2,
                   double& yOffset, double& firstLineY, double& lastLineY, int& nLines) {
    u_Print("Can not read 'runtask.ini' file!\n\n");
    u_Print("Reading Sim25D.in...\n");
    FILE* fp = std::fopen(kLegacyFileName, "r");
    if (!fp) {
        u_Print("Can not read 'Sim25D.in' file!\n\n");
        u_Print("The computation is stopped.\n");
        return kTaskNoFile;
    }
    LegacyTask t{};
    const bool read = ReadFields(fp, t);
    std::fclose(fp);
    if (!read) return kTaskInvalid;
    if (!(t.dx > 0) || !(t.dz > 0) || !(t.dt > 0)) {
        u_Error("Error! '%s': dx, dz and dt must be above 0 (found %g, %g, %g).\n", kLegacyFileName, t.dx,
                t.dz, t.dt);
        return kTaskInvalid;
    }
    g_RunInputs.task = FileDigest(kLegacyFileName);
    g_RunInputs.results = g_RunInputs.task;
    g_RunInputs.legacy = true;

    if (t.dx != t.dz) {
        const double larger = std::max(t.dx, t.dz);
        u_Line();
        u_Print("!! dx=%g must be equal to dz=%g!\n", t.dx, t.dz);
        u_Print("!! Both the values are set to their max: dx=dz=%g!\n", larger);
        u_Line();
        t.dx = t.dz = larger;
    }
    calc.m_fDx = static_cast<float>(t.dx);
    calc.m_fDz = static_cast<float>(t.dz);
    calc.m_fDt = static_cast<float>(t.dt);

    std::strcpy(g_strModelNameP, "tmp");
    nK2 = t.nK2;
    k2First = t.k2First;
    // The last of nK2 samples, so that the planes are the ones the file describes.
    k2Last = t.k2First + static_cast<float>(t.nK2 - 1) * t.k2Step;
    nLines = 1;
    yOffset = firstLineY = lastLineY = t.lineY;
    u_Print("\nInitializing model boundaries...\n");
    BuildDocument(calc, t);
    firstShot = lastShot = 1;
    if (!BuildSignal(t)) return kTaskNoFile;

    u_Print("\nInitializing model...\n");
    if (!calc.AllocateMemory()) {
        u_Print("\nMemory Allocation Error!\n");
        return kTaskSignalFailed;
    }
    FillCells(calc, t);
    calc.Prepare(0, 0);
    SetPlaneMaterialBuilt(true);
    u_Print("100%%\n");
    return kTaskRead;
}
