// The task reader: "runtask.ini" in the order of its keys, the model document
// it names, the grid and time steps, the source and surface, the wavelet and
// the run settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "foundation/CString.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/ComputeDevice.h"
#include "run/FileNames.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"
#include "run/PlaneThreads.h"
#include "run/RunInputs.h"
#include "run/RunLimits.h"
#include "run/TaskReaderInternal.h"
#include "tracefiles/SdsPC.h"

namespace {

// Typed lookups that remember a value of the wrong type; found means the key
// was there with a usable value.
class CTaskKeys {
  public:
    // Only a reference to the table is kept, so the lines must outlive this object; ReadTask
    // declares the table first for that.
    explicit CTaskKeys(const CTaskLines& lines) : m_lines(lines) {}

    // The target keeps its value unless the key was found and parsed, so a caller sets its default
    // first and may ignore the result. A value of the wrong type is remembered for a later
    // Invalid() check.
    bool Int(const char* section, const char* key, int& v) {
        return Done(get_parameter_int(m_lines, section, key, &v));
    }
    bool Double(const char* section, const char* key, double& v) {
        return Done(get_parameter_double(m_lines, section, key, &v));
    }
    bool Float(const char* section, const char* key, float& v) {
        return Done(get_parameter_float(m_lines, section, key, &v));
    }
    bool Bool(const char* section, const char* key, bool& v) {
        return Done(get_parameter_bool(m_lines, section, key, &v));
    }
    bool Text(const char* section, const char* key, std::string& v) {
        return Done(get_parameter_string(m_lines, section, key, &v));
    }
    // A text that must fit a buffer of size bytes.
    bool Text(const char* section, const char* key, std::string& v, size_t size) {
        std::string text;
        // v is replaced only by a text that fits: a size of 64 admits 63 characters, leaving one
        // byte for the terminating zero.
        if (!Text(section, key, text)) return false;
        if (text.size() >= size) {
            const std::string why = "it is " + std::to_string(text.size()) + " characters long; at most " +
                                    std::to_string(size - 1) + " fit";
            // RejectTaskValue returns false after printing, so this marks the keys invalid. The
            // caller gets the same false as for an absent key and needs Invalid() to tell the two
            // apart.
            m_bInvalid = !RejectTaskValue(section, key, why.c_str());
            return false;
        }
        v = text;
        return true;
    }

    bool Invalid() const { return m_bInvalid; }
    void SetInvalid() { m_bInvalid = true; }
    const CTaskLines& Lines() const { return m_lines; }

  private:
    bool Done(int result) {
        // A missing key or section leaves the flag alone, since a key may be optional. The flag is
        // never cleared, so one check covers every lookup made before it.
        if (result == kTaskValueInvalid) m_bInvalid = true;
        return result == kTaskKeyFound;
    }

    const CTaskLines& m_lines;
    bool m_bInvalid = false;
};

constexpr size_t kPathSize = 4096;

// Task type of the "[TASK]" "taskType" text: the start of the text selects the phase.
int TaskTypeOf(const std::string& text) {
    // The position in the table plus one is the task type: "step1" gives 1, "qvf" gives 5, and a
    // text like "merge all" gives 3. Case counts, and 0 means that no prefix matched.
    const char* const kPrefixes[] = {"step1", "gathers", "merge", "snapshots", "qvf"};
    for (int i = 0; i < 5; ++i)
        if (text.compare(0, std::strlen(kPrefixes[i]), kPrefixes[i]) == 0) return i + 1;
    return 0;
}

// The model name as the base of every run file: the extension of the file
// name is cut (a name that starts with a dot has none). False after a
// message when no usable base remains.
bool SetModelName(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // Dots before the last slash belong to a folder. In "run.1/model.vek" the name starts at 6 and
    // the dot at 11 is cut, giving "run.1/model". In "run.1/model" the last dot is at 3, so
    // nothing is cut.
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string base = name;
    if (dot != std::string::npos && dot > start) base.erase(dot);
    const std::string last = base.substr(start);
    if (base.empty() || last.empty() || last == "." || last == "..")
        return RejectTaskValue("[modeling]", "Model Name",
                               "it must name a model file, whose name without its extension names the run's "
                               "temporary folder");
    // There is no length test here: ReadTask reads the name with a limit of kPathSize, and cutting
    // the extension only shortens it.
    std::memcpy(g_strModelNameP, base.c_str(), base.size() + 1);
    return true;
}

// A file that the task names must be there to be read (an empty name names none).
bool Readable(const char* section, const char* key, const std::string& name) {
    if (name.empty()) return true;
    FILE* fp = std::fopen(name.c_str(), "rb");
    if (fp) {
        std::fclose(fp);
        return true;
    }
    const std::string why = "the file '" + name + "' cannot be read";
    return RejectTaskValue(section, key, why.c_str());
}

// Radial VSP keys of "[VSP]" (the calculator keeps them).
void ReadRadialKeys(CTaskKeys& keys, CCalc25D& calc) {
    calc.m_nRadialShots = 0;
    keys.Int("[VSP]", "Radial Shots", calc.m_nRadialShots);
    // A shot count other than 0 wins and clears the azimuths. Otherwise the count is derived from
    // the azimuth keys, with start raised to at least 0 and stop lowered to at most 360.
    if (calc.m_nRadialShots == 0) {
        double start = 0, stop = 0, step = 0;
        keys.Double("[VSP]", "Azimuth Start", start);
        keys.Double("[VSP]", "Azimuth Stop", stop);
        keys.Double("[VSP]", "Azimuth Step", step);
        start = std::max(start, 0.0);
        stop = std::min(stop, 360.0);
        calc.m_dAzimuthStart = start;
        calc.m_dAzimuthStop = stop;
        calc.m_dAzimuthStep = step;
        if (step > 0 && stop >= start) {
            int n = 0;
            // 360 is left out because it is the same direction as 0: start 0, stop 360 and step 90
            // give 0, 90, 180 and 270, so 4 shots. The step must be above 0 or the loop would not
            // end.
            for (double a = start; a <= stop && a < 360.0; a += step)
                ++n;
            calc.m_nRadialShots = n;
        }
    } else {
        calc.m_dAzimuthStart = calc.m_dAzimuthStop = calc.m_dAzimuthStep = 0;
    }
    if (calc.m_nRadialShots > 0) keys.Bool("[VSP]", "Horizontal Layers", calc.m_bHorizontalLayers);
}

// Grid and time steps ("[2.5D]" dx, dz, dt) with their defaults and the
// stability limits; the calculator's grid size follows. False for an
// unusable step.
bool ReadSteps(CTaskKeys& keys, CCalc25D& calc) {
    // Each step is held twice, as a double in the document's ranges and as a float in the
    // calculator. A change to one has to be made to the other, since the grid size below divides
    // the document's extents by the calculator's steps.
    CDocHeader& h = g_Doc.m_Header;
    DOC_RANGE& gx = h.Range(RG_G, RA_X);
    DOC_RANGE& gy = h.Range(RG_G, RA_Y);
    DOC_RANGE& gt = h.Range(RG_G, RA_T);
    const double fmax = h.Range(RG_S, RA_T).step;

    // Defaults: the model's own grid step, and a time step no coarser than
    // the trace sampling.
    const double h0 = h.m_Y.step;
    gx.step = gy.step = h0;
    // The time step is scaled by the ratio of the two model steps and then capped by the trace
    // sampling: 0.002 s with h0 = 5 and m_X.step = 10 becomes 0.001 s, unless the sampling is
    // finer.
    if (h.m_X.step > 0) gt.step = std::min(h.Range(RG_F, RA_T).step, gt.step * h0 / h.m_X.step);
    calc.m_fDz = static_cast<float>(h0);

    double dz = h0, dx = h0;
    const bool dzFound = keys.Double("[2.5D]", "dz", dz);
    const bool dxFound = keys.Double("[2.5D]", "dx", dx);
    if (keys.Invalid()) return false;
    if ((dzFound && !(dz > 0)) || (dxFound && !(dx > 0)))
        return RejectTaskValue("[2.5D]", dzFound && !(dz > 0) ? "dz" : "dx", "a grid step must be above 0 m");
    gy.step = dz;
    gx.step = dx;
    calc.m_fDz = static_cast<float>(dz);
    calc.m_fDx = static_cast<float>(dx);
    // Both steps must be equal, and the coarser one wins: dx = 5 with dz = 10 gives 10 for both.
    // This also happens when the file has only one of the keys, as the other keeps the model's
    // step. Differences too small for a float do not count.
    if (calc.m_fDx != calc.m_fDz) {
        const double larger = std::max(dx, dz);
        u_Line();
        u_Warning("  dX=%g differs from dZ=%g. Both dX and dZ are changed to %g\n", dx, dz, larger);
        u_Line();
        gx.step = gy.step = larger;
        calc.m_fDx = calc.m_fDz = static_cast<float>(larger);
    }

    if (!dxFound && !dzFound) {
        // A step that resolves the slowest shear wave (or half the model's
        // top velocity) with eight points per wavelength at fmax.
        const double vs = g_Doc.GetMinSV(false);
        const double a = std::max(0.5 * h.m_Z.min, vs);
        const double limit = a / (8.0 * fmax) * 0.5;
        // With a = 1600 m/s and fmax = 50 Hz the limit is 1600 / 400 * 0.5 = 2 m. A default step
        // of 5 m exceeds it and drops to half the limit, 1 m. Steps given in the file are not
        // changed here.
        if (calc.m_fDx > limit && limit > 1) {
            const double step = 0.5 * limit;
            u_Line();
            u_Warning("  dX=dZ=%g are bigger then stability threshold %g. Both dX and dZ are changed to %g\n",
                      static_cast<double>(calc.m_fDx), 2.0 * step, step);
            u_Line();
            calc.m_fDx = calc.m_fDz = static_cast<float>(step);
            h.m_Y.step = step;
            h.m_X.step = step * 1.4142135623730951;
            gx.step = gy.step = step;
        }
    }

    calc.m_fDt = static_cast<float>(gt.step);
    double dt = gt.step;
    if (keys.Double("[2.5D]", "dt", dt)) {
        // A tiny or negative value only brings a warning and leaves the step found so far in
        // place, whereas a bad dx or dz ends the reading.
        if (dt < 1e-15)
            u_Warning("Warning! [2.5D]\\dt = %g is not a time step; the model's step %g s is used.\n", dt,
                      gt.step);
        else {
            gt.step = dt;
            calc.m_fDt = static_cast<float>(dt);
        }
    }
    if (keys.Invalid()) return false;
    // The time step is tested after the grid steps are final, because its limit is derived from
    // m_fDx. A dt from the file is lowered as well.
    const double limit = 0.64 * s_GetAcousticTGrain(calc.m_fDx, g_Doc.GetMaxCV(false));
    if (calc.m_fDt > limit && limit > 1e-6) {
        u_Line();
        u_Warning("  dT=%g is bigger then stability threshold %g. dT is changed to %g\n",
                  static_cast<double>(calc.m_fDt), limit, limit);
        u_Line();
        calc.m_fDt = static_cast<float>(limit);
        // Taken back from the float, so the document holds exactly the step that the calculator
        // uses.
        gt.step = calc.m_fDt;
    } else {
        u_Print("Calculated dT threshold is %g\n", limit);
    }

    DOC_RANGE& hx = h.Range(RG_H, RA_X);
    DOC_RANGE& hy = h.Range(RG_H, RA_Y);
    hx.step = std::max(hx.step, static_cast<double>(calc.m_fDx));
    hy.step = std::max(hy.step, static_cast<double>(calc.m_fDz));
    const int b = calc.m_nBorder;
    // The size is first computed in double, since converting a number too large for an int is
    // undefined. The negated tests also refuse a NaN.
    const double columns = (gx.max - gx.min) / calc.m_fDx + 1.5 + 2 * b;
    const double rows = (gy.max - gy.min) / calc.m_fDz + 1.5 + 2 * b;
    if (!(columns < kMaxIndex) || !(rows < kMaxIndex))
        return RejectTaskValue("[2.5D]", dxFound ? "dx" : "dz",
                               "the model's grid would have more than 2147483647 cells along one side");
    // The 1.5 rounds to the nearest cell and adds the closing node: 1000 m at 10 m gives 101.5,
    // cut to 101, and a border of 20 on both sides makes 141.
    calc.m_nx = static_cast<int>((gx.max - gx.min) / calc.m_fDx + 1.5) + 2 * b;
    calc.m_nz = static_cast<int>((gy.max - gy.min) / calc.m_fDz + 1.5) + 2 * b;
    return CheckTimeSteps(calc);
}

// Source type ("[2.5D]" Stress keys, defaults from the model); returns the direction.
eDirection ReadSource(CTaskKeys& keys, CCalc25D& calc, bool& monopole) {
    // 1, 2 and 3 stand for X, Y and Z; a source that the model calls neither vertical nor
    // horizontal starts as 0. Only the first letter of the key's text counts, and an unknown
    // letter leaves the model's direction.
    int direction = g_Doc.IsSourceVertical() ? 3 : g_Doc.IsSourceHorizontal() ? 1 : 0;
    std::string text;
    if (keys.Text("[2.5D]", "Stress Direction", text) && !text.empty()) {
        const char c = text[0];
        if (c == 'X' || c == 'x')
            direction = 1;
        else if (c == 'Y' || c == 'y')
            direction = 2;
        else if (c == 'Z' || c == 'z')
            direction = 3;
    }
    monopole = g_Doc.IsSourceMonopole();
    bool couple = g_Doc.IsSourceCoupledForces();
    bool sliding = g_Doc.IsSourceSliding();
    keys.Bool("[2.5D]", "Stress Monopole", monopole);
    keys.Bool("[2.5D]", "Stress Couple", couple);
    keys.Bool("[2.5D]", "Stress Sliding", sliding);
    const eDirection d = static_cast<eDirection>(direction);
    calc.SetStressType(monopole, sliding, couple, d);
    return d;
}

// The first condition that holds decides, in the order invisible, free, static. When none holds,
// the calculator's surface setting stays as it was.
void SetSurface(CCalc25D& calc) {
    if (g_Doc.IsSurfaceInvisible())
        calc.SetSurfaceInvisible();
    else if (g_Doc.IsSurfaceFree()) {
        if (g_Doc.DoSourceWaveSuppression())
            calc.SetSurfaceFree();
        else
            calc.SetSurfaceFreeWithSurfaceWaves();
    } else if (g_Doc.IsSurfaceStatic())
        calc.SetSurfaceStatic();
}

// The wavelet on the calculator's time step; the code of ReadTask.
int PrepareWavelet(const CCalc25D& calc, bool monopole) {
    u_Print("\nInitializing signal...\n");
    if (g_Doc.m_nPrSig != 3) {
        // One sample per time step plus the one at time 0: a range of 2 s at 0.25 s gives 9. A
        // count below 1 or too large for an int becomes -1, which leaves the table null and leads
        // to the error branch.
        const double count = g_Doc.m_Header.Range(RG_F, RA_T).max / calc.m_fDt + 1.0;
        const int n = count >= 1 && count < 2147483647.0 ? static_cast<int>(count) : -1;
        delete[] g_Doc.m_pSignTbl;
        g_Doc.m_pSignTbl = n > 0 ? new (std::nothrow) double[n]() : nullptr;
        g_Doc.m_nSignTbl = g_Doc.m_pSignTbl ? n : 0;
        if (!g_Doc.m_pSignTbl) {
            u_Error("Error! Memory allocation error. Can't allocate %d doubles.\n\n", n);
            u_Print("The computation is stopped.\n");
            return kTaskNoFile;
        }
    }
    if (!g_Doc.PrepareSignal(monopole)) {
        u_Error("\nError! Signal array was not created. Memory Allocation Error!\n");
        return kTaskSignalFailed;
    }
    g_Doc.m_ExplPoints.SetCurPoint(-1);
    return kTaskRead;
}

void ReadMonitoring(CTaskKeys& keys) {
    g_Monitor.enable = 0;
    int enable = 0;
    // Monitoring stays off for a missing key, for 0, and for a Type that begins with neither known
    // word; such a type is not reported.
    if (!keys.Int("[monitoring]", "Enable", enable) || enable == 0) return;
    g_Monitor.enable = 1;
    std::string type;
    keys.Text("[monitoring]", "Type", type);
    if (type.compare(0, 11, "propagation") == 0)
        g_Monitor.type = 1;
    else if (type.compare(0, 11, "computation") == 0)
        g_Monitor.type = 0;
    else
        g_Monitor.enable = 0;
    keys.Double("[monitoring]", "Time", g_Monitor.time);
}

// "[3dRotation]": every result of the run carries the azimuth in its name.
bool ReadRotation(CTaskKeys& keys, CCalc25D& calc) {
    float azimuth = 0;
    // A missing azimuth means a run without rotation and counts as success; only a value that is
    // not a number fails here.
    if (!keys.Float("[3dRotation]", "azimuth", azimuth)) return !keys.Invalid();
    keys.Int("[3dRotation]", "azimuth from", calc.m_nAzimuthFrom);
    keys.Int("[3dRotation]", "azimuth kol", calc.m_nAzimuthCount);
    keys.Int("[3dRotation]", "azimuth step", calc.m_nAzimuthStep);
    if (keys.Invalid()) return false;
    // Start and azimuth are turned together by a full circle: -30 for both becomes 330 for both.
    if (calc.m_nAzimuthFrom < 0) {
        calc.m_nAzimuthFrom += 360;
        azimuth += 360.0f;
    }
    calc.m_b3dRotation = true;
    calc.m_fAzimuth = azimuth;
    // The plain model name is saved in the calculator before the azimuth is appended to the global
    // one; in the other order the extended name would be saved.
    const size_t length = std::strlen(g_strModelNameP);
    if (length >= sizeof(calc.m_szModelName))
        return RejectTaskValue("[modeling]", "Model Name",
                               "a run with a 3-D rotation keeps its model name in 199 characters");
    std::memcpy(calc.m_szModelName, g_strModelNameP, length + 1);
    // The azimuth is cut to whole degrees: "model" with 45.7 gives "model45", so azimuths within
    // the same degree share a name.
    const std::string named = std::string(g_strModelNameP) + std::to_string(static_cast<int>(azimuth));
    if (named.size() >= kPathSize)
        return RejectTaskValue("[3dRotation]", "azimuth",
                               "the model name with the azimuth exceeds 4095 characters");
    std::memcpy(g_strModelNameP, named.c_str(), named.size() + 1);
    return true;
}

void ReadProfile(CTaskKeys& keys, CCalc25D& calc) {
    double left = 0, top = 0, right = 0, bottom = 0;
    // All four keys are needed; the first one that fails ends the reading and leaves the profile
    // fields as they were. A value of the wrong type is caught by the caller's later Invalid()
    // check.
    if (!keys.Double("[profile]", "left", left) || !keys.Double("[profile]", "top", top) ||
        !keys.Double("[profile]", "right", right) || !keys.Double("[profile]", "bottom", bottom))
        return;
    calc.m_dProfileLeft = left;
    calc.m_dProfileTop = top;
    calc.m_dProfileRight = right;
    calc.m_dProfileBottom = bottom;
    const double d = (right - left) * (right - left) + (bottom - top) * (bottom - top);
    if (d > 0) {
        calc.m_bProfile = true;
        // For (0, 0) to (3, 4), d is 25, so the cosine is 3 / 5 = 0.6 and the sine 0.8. The test
        // on d keeps a profile of zero length away from this division.
        calc.m_dProfileCos = (right - left) / std::sqrt(d);
        calc.m_dProfileSin = std::sin(std::acos(calc.m_dProfileCos));
    } else {
        u_Print("Warning! Invalid profile specified (%g:%g) - (%g:%g). Ignoring.", left, top, right, bottom);
    }
}

// The keys read after the model is loaded; the code of ReadTask.
int ReadAfterModel(CTaskKeys& keys, CCalc25D& calc, int& firstShot, int& lastShot, double& k2First,
                   double& k2Last, int& nK2, double& yOffset, double& firstLineY, double& lastLineY,
                   int& nLines) {
    // The order of the steps below follows their dependencies. PrepareWavelet, for one, needs the
    // final time step of ReadSteps and the monopole flag of ReadSource; run earlier, it would size
    // the signal table with an outdated step.
    const bool horizon = g_Doc.IsExplodingHorizon();
    if (!g_Doc.IsExplodingSurface() && !horizon) keys.Bool("[modeling]", "Time Section", calc.m_bTimeSection);
    if (horizon) {
        calc.m_bUseImpedance = true;
        keys.Bool("[2.5D]", "UseImpedance", calc.m_bUseImpedance);
    }
    int anisotropic = 1;
    keys.Int("[2.5D]", "Anisotropic", anisotropic);
    calc.m_bAniso = anisotropic != 0;
    g_bUsePML = true;
    keys.Bool("[2.5D]", "PML", g_bUsePML);
    int snapEvery = 0;
    // Stored as one less than the key's value: 5 becomes 4. Without the key the model's own number
    // stays.
    if (keys.Int("[2.5D]", "Snap Every", snapEvery)) g_Doc.m_Header.m_Gcr[0] = snapEvery - 1;
    if (!horizon) ReadRadialKeys(keys, calc);
    if (keys.Invalid()) return kTaskInvalid;

    if (!BuildRadialShots(calc, firstShot, lastShot)) return kTaskInvalid;
    ClampShotRange(firstShot, lastShot);

    if (horizon) {
        // The horizons come from the model rasterised on its own grid.
        const DOC_RANGE& gx = g_Doc.m_Header.Range(RG_G, RA_X);
        const DOC_RANGE& gy = g_Doc.m_Header.Range(RG_G, RA_Y);
        CRectR rect(gx.min, gy.min, gx.max, gy.max);
        CSizeN size(static_cast<int>((gx.max - gx.min) / gx.step + 1.5),
                    static_cast<int>((gy.max - gy.min) / gy.step + 1.5));
        g_Doc.ComputeArrays(size, rect, -1);
        g_Doc.PrepareHorizons(true);
        g_Doc.FreeArrays();
    }

    if (!ReadK2Sampling(keys.Lines(), k2First, k2Last, nK2) || !CheckK2Count(k2First, k2Last, nK2))
        return kTaskInvalid;
    if (!ReadReceiverLines(keys.Lines(), yOffset, firstLineY, lastLineY, nLines)) return kTaskInvalid;

    struct GridKey {
        const char* key;
        int slot;
    };
    const GridKey gridKeys[] = {
        {"Raster Model", GRID_FILE_RASTER},           {"Anisotropy Epsilon File", GRID_FILE_EPSILON},
        {"Anisotropy Delta File", GRID_FILE_DELTA},   {"Anisotropy 3D PhiMedia File", GRID_FILE_PHI},
        {"Anisotropy Gamma File", GRID_FILE_GAMMA},   {"Anisotropy Azimuth File", GRID_FILE_AZIMUTH},
        {"Quality Compressional File", GRID_FILE_QP}, {"Quality Share File", GRID_FILE_QS}};
    for (const GridKey& g : gridKeys) {
        std::string name;
        // name starts empty on each pass, so an absent key passes the file test and hands an empty
        // name to the document. A name that is too long does the same but marks the keys invalid,
        // which the check after the loop catches.
        keys.Text("[modeling]", g.key, name, kPathSize);
        if (!Readable("[modeling]", g.key, name)) return kTaskInvalid;
        g_Doc.SetGridFileName(g.slot, name.c_str());
    }
    calc.m_bShear = true;
    keys.Bool("[modeling]", "Shear Velocity", calc.m_bShear);
    // Relaxation mechanisms switch attenuation on by default, whatever the model says; the key can
    // still switch it off.
    calc.m_bAttenuation = calc.m_nL > 0 ? true : g_Doc.IsAttenuationUsed();
    keys.Bool("[modeling]", "Attenuation", calc.m_bAttenuation);
    if (keys.Invalid()) return kTaskInvalid;

    if (!ReadSteps(keys, calc)) return kTaskInvalid;

    bool monopole = false;
    const eDirection direction = ReadSource(keys, calc, monopole);
    g_Doc.m_bMergeQvf = g_Doc.m_bMergeSgy = true;
    keys.Bool("[Merge]", "MergeQVF", g_Doc.m_bMergeQvf);
    keys.Bool("[Merge]", "MergeSGY", g_Doc.m_bMergeSgy);
    std::string components;
    g_Doc.SetSgyComponents(keys.Text("[Merge]", "SGY Components", components) ? components.c_str() : nullptr);
    if (keys.Invalid()) return kTaskInvalid;
    SetSurface(calc);

    const int signal = PrepareWavelet(calc, monopole);
    if (signal != kTaskRead) return signal;

    ReadMonitoring(keys);
    if (keys.Invalid() || !ReadUndersampling(keys.Lines(), k2First, k2Last, nK2)) return kTaskInvalid;

    calc.m_vShots.clear();
    int traces3d = 0;
    if (keys.Int("[2.5D]", "3D Traces", traces3d) && traces3d != 0) calc.m_b3dTraces = true;
    std::string formUpr;
    keys.Text("[2.5D]", "FormUpr", formUpr, kPathSize);
    if (!Readable("[2.5D]", "FormUpr", formUpr)) return kTaskInvalid;
    g_Doc.SetGridFileName(GRID_FILE_FORMUPR, formUpr.c_str());
    if (keys.Invalid() || !ReadRotation(keys, calc)) return kTaskInvalid;
    ReadProfile(keys, calc);
    keys.Bool("[profile]", "foot", calc.m_bFoot);
    CSdsPC::bFOOTinHeaders = calc.m_bFoot ? 1 : 0;
    u_Print("Output spatial measurement units: %s\n", calc.m_bFoot ? "feet" : "meters");

    int threads = 0;
    // A missing key, 0 and a negative number all select the machine's processor count, which then
    // passes through CheckedTaskThreads like a given one.
    if (!keys.Int("[optimization]", "threads per process", threads) || threads < 1)
        threads = os::GetCPUCount();
    g_nNumThreads = CheckedTaskThreads(threads);
    g_bMergeQVF = 0;
    keys.Int("[Merge]", "MergeQVF", g_bMergeQVF);
    g_bMergeSGY = 1;
    keys.Int("[Merge]", "MergeSGY", g_bMergeSGY);
    g_bDeleteOriginalQVFs = 1;
    keys.Int("[Merge]", "Delete Original", g_bDeleteOriginalQVFs);
    g_bDeleteTemporaryFiles = 1;
    keys.Int("[Merge]", "Delete Temporary", g_bDeleteTemporaryFiles);
    // This check covers the profile, thread and merge keys, whose wrong values were only
    // remembered until now.
    if (keys.Invalid()) return kTaskInvalid;

    u_Line();
    u_Print("  %d processor core%s per process, %d process%s.\n", g_nNumThreads, g_nNumThreads > 1 ? "s" : "",
            g_nSize, g_nSize > 1 ? "es" : "");
    u_Line();

    // Restricted to node 0 so that a single process writes the file in a run of several.
    if (g_nNode == 0) WriteWaveletFile(calc);

    // The time field is a product of other tools; the engine never makes one.
    CDocHeader& h = g_Doc.m_Header;
    h.m_Gcr[4] = static_cast<int32_t>(static_cast<uint32_t>(h.m_Gcr[4]) & ~GCR4_TIME_FIELD);
    h.m_Gcr[5] = static_cast<int32_t>(static_cast<uint32_t>(h.m_Gcr[5]) & ~1u);
    g_Doc.Protocol(direction, monopole);
    return kTaskRead;
}

} // namespace

// The result is false in every case, so that a caller can print the reason and leave in one
// statement.
bool RejectTaskValue(const char* section, const char* key, const char* why) {
    u_Error("Error! Key '%s\\%s' of the 'runtask.ini' file: %s.\n", section, key, why);
    return false;
}

// Shot numbers start at 1. With 10 points in the model, 0 to 0 becomes 1 to 1, 5 to 20 becomes 5
// to 10, and 15 to 20 becomes 10 to 10. With g_bMultiVekFiles set, the number of points does not
// limit the range.
void ClampShotRange(int& firstShot, int& lastShot) {
    if (lastShot <= 0) lastShot = 1;
    if (firstShot <= 0) firstShot = 1;
    if (!g_bMultiVekFiles)
        lastShot = std::min(lastShot, static_cast<int>(g_Doc.m_ExplPoints.m_vPoints.size()));
    firstShot = std::min(firstShot, lastShot);
}

// Works in two halves around the loading of the model: this one takes the keys that must be known
// before LoadData, ReadAfterModel those whose defaults or limits come from the model. Output
// arguments may already have changed when the result is not kTaskRead.
int ReadTask(CCalc25D& calc, int& taskType, int& firstShot, int& lastShot, double& k2First, double& k2Last,
             int& nK2, double& yOffset, double& firstLineY, double& lastLineY, int& nLines) {
    taskType = 0;
    g_bMultiVekFiles = 0;
    SetPlaneMaterialBuilt(false);
    CTaskLines lines;
    const TaskFileRead read = LoadTaskLines(kTaskFileName, lines);
    if (read == TaskFileRead::kMissing)
        return ReadLegacyTask(calc, firstShot, lastShot, k2First, k2Last, nK2, yOffset, firstLineY, lastLineY,
                              nLines);
    if (read == TaskFileRead::kRejected) return kTaskInvalid;
    // Both digests are taken from the stored lines, so the text of comments does not enter them.
    g_RunInputs.task = PlaneTaskDigest(lines);
    g_RunInputs.results = ResultTaskDigest(lines);

    CTaskKeys keys(lines);
    std::string mode;
    if (keys.Text("[modeling]", "Run Computation", mode, 64) && mode == "Haskel") return kTaskLayeredAvo;
    if (keys.Text("[modeling]", "Run Computation", mode, 64) && mode == "HaskelModel")
        return kTaskLayeredModel;

    std::string type;
    if (keys.Text("[TASK]", "taskType", type, 256)) taskType = TaskTypeOf(type);
    int multi = 0;
    if (keys.Int("[modeling]", "MultiVekFiles", multi)) g_bMultiVekFiles = multi != 0;
    int debug = 0;
    if (keys.Int("[modeling]", "Debug", debug)) calc.m_bDebug = debug != 0;
    // Without a shot key the model's own first and last shot count, read once it is loaded.
    const bool firstGiven = keys.Int("[modeling]", "First Point", firstShot) && firstShot >= 0;
    const bool lastGiven = keys.Int("[modeling]", "Last Point", lastShot) && lastShot >= 0;
    if (!firstGiven) firstShot = 0;
    if (!lastGiven) lastShot = 0;
    std::string model;
    const bool named = keys.Text("[modeling]", "Model Name", model, kPathSize);
    // Tested before named, so a name that is too long is reported as invalid and not as missing.
    if (keys.Invalid()) return kTaskInvalid;
    if (!named) return kTaskNoModelName;
    if (!SetModelName(model)) return kTaskInvalid;
    bUsePolygons = true;
    keys.Bool("[modeling]", "use polygons", bUsePolygons);
    g_strFileTemplate.clear();
    std::string pattern;
    if (keys.Text("[modeling]", "File Template", pattern, kPathSize) && !pattern.empty()) {
        if (!IsValidFileTemplate(pattern.c_str())) {
            RejectTaskValue("[modeling]", "File Template",
                            "a template holds exactly two \"%s\" fields (model name, kind word) and writes a "
                            "'%' as \"%%\"");
            return kTaskInvalid;
        }
        g_strFileTemplate = pattern;
    }
    g_bUseCUDA = true;
    g_nCUDA_Device = -1;
    // A program without a device back end has no use for the device keys.
    if (GetComputeDevice() != nullptr) {
        keys.Bool("[GPU]", "Use CUDA", g_bUseCUDA);
        keys.Int("[GPU]", "Device", g_nCUDA_Device);
    }
    int mechanisms = 0;
    // A count outside 1 to 10 is ignored without a message and leaves m_nL as it was.
    if (keys.Int("[ViscoElastic]", "L", mechanisms) && mechanisms >= 1 && mechanisms <= 10)
        calc.m_nL = mechanisms;
    if (calc.m_nL > 0) {
        calc.m_bApparentVelocity = false;
        keys.Bool("[ViscoElastic]", "UseApparentVelocity", calc.m_bApparentVelocity);
    }
    if (keys.Invalid()) return kTaskInvalid;
    if (calc.m_nL > 0) {
        u_Print("Visco-Elastic: number of relaxation mechanism = %d\n", calc.m_nL);
        u_Print(calc.m_bApparentVelocity ? "Visco-Elastic: apparent velocities used\n"
                                         : "Visco-Elastic: intrinsic velocities used\n");
    }

    // The model is loaded under its full name, including the extension that SetModelName cut from
    // the base of the run files.
    g_Doc.SetPathName(model.c_str());
    if (!g_Doc.LoadData(firstShot)) {
        u_Print("Can not load '%s' file!\n", g_Doc.m_szPathName);
        return kTaskModelNotLoaded;
    }
    // These must follow LoadData, since the header holds the model's shot numbers only after
    // loading.
    if (!firstGiven) firstShot = g_Doc.m_Header.m_Gcn[4];
    if (!lastGiven) lastShot = g_Doc.m_Header.m_Gcr[3];
    return ReadAfterModel(keys, calc, firstShot, lastShot, k2First, k2Last, nK2, yOffset, firstLineY,
                          lastLineY, nLines);
}
