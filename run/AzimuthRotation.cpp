// Azimuth rotation of the joined gathers: the x and y gathers of a run of an
// azimuth series turned by the run's azimuth, the series merged by its last
// run, and radial shots turned trace by trace into the radial and transverse
// directions. Every operation writes its files under temporary names beside
// them and puts them in place together, so a failure changes no file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "run/FileNames.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "tracefiles/SdsPC.h"

namespace {

// Used once, in sim25d_rotationAzim, to turn the azimuth from degrees into radians.
constexpr double kPi = 3.14159265358979323846;

// Component names of the calculator's source direction: 1 to 4 for x, y, z
// and the mean stress, 'r' and 't' for the radial and transverse gathers
// (the z name with its second letter replaced).
std::string ComponentName(CCalc25D& calc, int k) {
    return calc.GetComponentStr(k).GetString();
}
// Overwrites the second character in place, so the z name must have at least two. A name "Uz"
// gives "Ur" for 'r' and "Ut" for 't'.
std::string RotatedName(CCalc25D& calc, char which) {
    std::string name = ComponentName(calc, 3);
    name[1] = which;
    return name;
}
// The file name follows the current global model name, so sim25d_mergeRotaionAzim gets the files
// of different runs by calling this after CModelNameSwap::Set.
std::string GatherName(const std::string& component) {
    return GetGatherFileName(component.c_str(), -1).GetString();
}

// A joined gather loaded whole, its file kept open for its trace table.
struct Gather {
    // Has to outlive the use of its m_pSR table: the save calls take that pointer along with the
    // samples in data.
    CSdsPC file;
    std::unique_ptr<float[]> data;
    CSizeN size;
    CRectR rect;
};

// A null result from LoadAllTraces is the only sign of failure. The caller prints the message,
// since it knows which gather it asked for.
bool Load(const std::string& name, Gather& g) {
    g.data = LoadAllTraces(g.file, name.c_str(), g.size, g.rect);
    return g.data != nullptr;
}

// The files written so far; removed unless they were put in place.
class CTempFiles {
  public:
    // Runs on every early return of the operations below, so a failure halfway leaves none of the
    // registered temporary files behind. After Commit the list is empty and nothing is removed.
    ~CTempFiles() {
        for (const FileMove& m : m_moves)
            std::remove(m.from.c_str());
    }
    // A new temporary file that is to become name; "" after a message.
    std::string Add(const std::string& name) {
        const std::string temp = MakeTempBeside(name);
        // An empty name is not recorded, so neither the destructor nor Commit meets a move without
        // a source.
        if (!temp.empty()) m_moves.push_back({temp, name});
        return temp;
    }
    // Registers a file that exists already. It falls under the same ownership as those from Add:
    // without a Commit the destructor removes from.
    void AddMove(const std::string& from, const std::string& to) { m_moves.push_back({from, to}); }
    bool Commit() {
        // The list is cleared whether or not the replacement succeeded, so the destructor does not
        // touch the files after ReplaceFiles has dealt with them.
        const bool ok = ReplaceFiles(m_moves);
        m_moves.clear();
        return ok;
    }

  private:
    std::vector<FileMove> m_moves;
};

// The model name of the run of an azimuth series whose azimuth is a.
class CModelNameSwap {
  public:
    // Saves the global name on construction and restores it on destruction, so each return path of
    // the merge leaves the model name as it found it. Copying is deleted because a second object
    // would restore the name at a time of its own.
    CModelNameSwap() : m_saved(g_strModelNameP) {}
    ~CModelNameSwap() { Set(m_saved); }
    CModelNameSwap(const CModelNameSwap&) = delete;
    CModelNameSwap& operator=(const CModelNameSwap&) = delete;
    void Set(const std::string& name) {
        // A name that does not fit is cut to the buffer size less one, and the terminating zero is
        // still written.
        std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", name.c_str());
    }

  private:
    std::string m_saved;
};

// Writes IBM samples and a trace header (host order) to fp in big-endian order.
bool WriteSegyTrace(FILE* fp, SGY_TRACEHEADER header, const CSdsPC& layout, float* samples, int count) {
    // header is a by-value copy, so this conversion leaves the caller's header in host order.
    // WriteRadialTraces depends on that, because it passes the same header for the radial and then
    // the transverse trace.
    layout.ProverkaHederaSEGY(&header, s_HostIsLittleEndian() ? 1 : 0);
    // Converts in place: afterwards the caller's buffer no longer holds usable floats and must be
    // filled again before the next trace.
    for (int j = 0; j < count; ++j)
        s_float_to_IBM(&samples[j]);
    return std::fwrite(header.b, sizeof(header.b), 1, fp) == 1 &&
           std::fwrite(samples, sizeof(float), static_cast<size_t>(count), fp) == static_cast<size_t>(count);
}

// Without a trace table, or with a count below one, the result is 0, so callers can compare and
// loop without testing the table themselves.
int TraceCount(const CSdsPC& f) {
    return f.m_pSR && f.GetNumTrace() > 0 ? f.GetNumTrace() : 0;
}
int TraceLength(const CSdsPC& f) {
    return f.m_pSR && f.GetTraceLen() > 0 ? f.GetTraceLen() : 0;
}

// Writes the radial (r) and transverse (t) traces of X and Y to the open
// files; false after a message naming the file.
bool WriteRadialTraces(CSdsPC& X, CSdsPC& Y, const std::string& nameR, FILE* fr, const std::string& nameT,
                       FILE* ft) {
    // Both numbers come from X alone. The caller has already checked that Y has the same count and
    // length, and that the length is at least 2.
    const int N = TraceCount(X), L = TraceLength(X);
    double axis[3];
    X.GetTraceParam(axis);
    // One file header serves both outputs, which differ only in their samples.
    SGY_FILEHEADER header = CSdsPC::CreateSGYHeaderFile(N, axis, DATAUNIT_MSEC, 0);
    header.b[3228] = 0; // trace sorting code 5, common source point (big-endian)
    header.b[3229] = 5;
    if (std::fwrite(header.b, sizeof(header.b), 1, fr) != 1 ||
        std::fwrite(header.b, sizeof(header.b), 1, ft) != 1) {
        u_Error("sim25d_rotationAzim2() failed. Unable to write to the output file '%s'!\n", nameR.c_str());
        return false;
    }
    // The four buffers are allocated once and reused, so memory grows with the trace length and
    // not with the number of traces.
    std::vector<float> x(static_cast<size_t>(L)), y(static_cast<size_t>(L)), r(static_cast<size_t>(L)),
        t(static_cast<size_t>(L));
    for (int i = 0; i < N; ++i) {
        SGY_TRACEHEADER h;
        // Traces of X and Y are paired by index. Only the header of X is read; it supplies the
        // coordinates for the angle and goes into both outputs.
        if (!X.GetTraceHeader(i, h, 1) || !X.GetTrace(i, x.data(), L) || !Y.GetTrace(i, y.data(), L)) {
            u_Error("Error! sim25d_rotationAzim2(): trace %d of '%s' or '%s' cannot be read.\n", i + 1,
                    X.m_szFileName, Y.m_szFileName);
            return false;
        }
        // Header coordinates as stored, unscaled: source minus receiver.
        const double dx = static_cast<double>(h.I32(73)) - h.I32(81);
        // The first operand is widened to double before the subtraction, so two large coordinates
        // of opposite sign cannot overflow an int.
        const double dy = static_cast<double>(h.I32(77)) - h.I32(85);
        // Where source and receiver coincide there is no direction, and the angle 0 copies x to r
        // and y to t. With dx = 30 and dy = 40, c is 0.6 and s is 0.8, so the sample pair x = 1, y
        // = 0 gives r = 0.6 and t = 0.8.
        const double theta = (std::fabs(dx) > 0.01 || std::fabs(dy) > 0.01) ? std::atan2(dy, dx) : 0.0;
        const double c = std::cos(theta), s = std::sin(theta);
        for (int j = 0; j < L; ++j) {
            r[static_cast<size_t>(j)] =
                static_cast<float>(c * x[static_cast<size_t>(j)] - s * y[static_cast<size_t>(j)]);
            t[static_cast<size_t>(j)] =
                static_cast<float>(s * x[static_cast<size_t>(j)] + c * y[static_cast<size_t>(j)]);
        }
        // Leaves r in IBM format; the sample loop fills it afresh for the next trace.
        if (!WriteSegyTrace(fr, h, X, r.data(), L)) {
            u_Error("sim25d_rotationAzim2() failed. Unable to write to '%s'.\n", nameR.c_str());
            return false;
        }
        if (!WriteSegyTrace(ft, h, X, t.data(), L)) {
            u_Error("sim25d_rotationAzim2() failed. Unable to write to '%s'.\n", nameT.c_str());
            return false;
        }
    }
    return true;
}

// fclose writes out what is still buffered, so a full disk may show up only here. That is why its
// result counts as part of the writing.
bool CloseFile(FILE* fp) {
    return fp && std::fclose(fp) == 0;
}

} // namespace

// Works on whole gathers in memory: loads x, y and z, turns x and y by the one azimuth of the run,
// saves five gathers to temporary files and then replaces the targets in a single Commit.
bool sim25d_rotationAzim(CCalc25D& calc) {
    // The order x, y, z, r, t is shared by names, values, tables and saved below; a change to one
    // array must be made in all four.
    const std::string names[5] = {GatherName(ComponentName(calc, 1)), GatherName(ComponentName(calc, 2)),
                                  GatherName(ComponentName(calc, 3)), GatherName(RotatedName(calc, 'r')),
                                  GatherName(RotatedName(calc, 't'))};
    const char* const opened[3] = {"Ux", "Uy", "Uz"};
    Gather in[3];
    for (int c = 0; c < 3; ++c)
        if (!Load(names[c], in[c])) {
            u_Print("sim25d_rotationAzim failed as not opened %s\n", opened[c]);
            u_Error("Error! The gather '%s' cannot be read.\n", names[c].c_str());
            return false;
        }
    // The rotation pairs x and y value by value, and all five gathers are saved with the size and
    // rectangle of z, so a different shape in one input would read or write past an array.
    for (int c = 1; c < 3; ++c)
        if (!(in[c].size == in[0].size)) {
            u_Error("Error! sim25d_rotationAzim: '%s' holds %d traces of %d samples, '%s' %d of %d.\n",
                    names[0].c_str(), in[0].size.cx, in[0].size.cy, names[c].c_str(), in[c].size.cx,
                    in[c].size.cy);
            return false;
        }

    // The first factor is widened before multiplying, so the product is not limited to the range
    // of int.
    const size_t n = static_cast<size_t>(in[0].size.cx) * in[0].size.cy;
    // The nothrow form returns null when memory runs out, which becomes a message and false
    // instead of an exception.
    std::unique_ptr<float[]> rotatedX(new (std::nothrow) float[n]), rotatedY(new (std::nothrow) float[n]);
    if (!rotatedX || !rotatedY) {
        u_Error("Error! Memory Allocation Error!\n");
        return false;
    }
    // An azimuth of 30 degrees gives ca = 0.866 and sa = 0.5, so x = 2, y = 0 becomes 1.732 and
    // 1.0.
    const double a = calc.m_fAzimuth * kPi / 180.0;
    const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
    const float* x = in[0].data.get();
    const float* y = in[1].data.get();
    // One angle holds for the whole gather, so trace boundaries do not matter here. The results go
    // to new arrays because the unrotated x and y are still needed as the r and t gathers.
    for (size_t v = 0; v < n; ++v) {
        rotatedX[v] = ca * x[v] - sa * y[v];
        rotatedY[v] = sa * x[v] + ca * y[v];
    }

    // X', Y', Z and the unrotated x and y as the radial and transverse gathers.
    float* values[5] = {rotatedX.get(), rotatedY.get(), in[2].data.get(), in[0].data.get(), in[1].data.get()};
    // Each output takes the trace table of the gather its samples came from; the rotated x and y
    // take those of x and y. The pointers belong to the open input files.
    SDS_TRACEINFO* tables[5] = {in[0].file.m_pSR, in[1].file.m_pSR, in[2].file.m_pSR, in[0].file.m_pSR,
                                in[1].file.m_pSR};
    const char* const saved[5] = {"Ux", "Uy", "Uz", "R", "T"};
    CTempFiles temps;
    for (int c = 0; c < 5; ++c) {
        const std::string temp = temps.Add(names[c]);
        CSdsPC writer;
        // Cleared first so that an error left by an earlier call is not reported as the cause of
        // this failure.
        errno = 0;
        if (temp.empty() || !writer.OnSave(temp.c_str(), values[c], in[2].rect, in[2].size, 0, 0, false,
                                           tables[c], DATAUNIT_NONE)) {
            // Copied before the print calls, which may change errno themselves.
            const int error = errno;
            u_Print("sim25d_rotationAzim failed as not saved %s\n", saved[c]);
            u_Error("Error! The gather '%s' cannot be written (%s); no gather is changed.\n",
                    names[c].c_str(), error != 0 ? std::strerror(error) : "the trace-file writer failed");
            return false;
        }
    }
    // The inputs are released only after the last save, which still used their tables, and before
    // Commit, which replaces files of the same names.
    for (Gather& g : in)
        g.file.Clear();
    return temps.Commit();
}

// Builds one merged temporary file per component, puts them all in place together, and only then
// removes the files of the single runs. A failure in a later component therefore also discards the
// merges already finished.
bool sim25d_mergeRotaionAzim(CCalc25D& calc) {
    const std::string components[6] = {ComponentName(calc, 1), ComponentName(calc, 2),
                                       ComponentName(calc, 3), RotatedName(calc, 'r'),
                                       RotatedName(calc, 't'), ComponentName(calc, 4)};
    const std::string base = calc.m_szModelName;
    CModelNameSwap model;
    CTempFiles temps;
    std::vector<std::string> merged;
    for (const std::string& component : components) {
        // The previous pass left the name of its last run in the global, so the base name is set
        // again before the output name is formed.
        model.Set(base);
        const std::string output = GatherName(component);
        std::vector<std::string> inputs;
        for (int j = 0; j < calc.m_nAzimuthCount; ++j) {
            // A start of 10, a step of 20 and a count of 3 append 10, 30 and 50 to the base name.
            model.Set(base + std::to_string(calc.m_nAzimuthFrom + j * calc.m_nAzimuthStep));
            inputs.push_back(GatherName(component));
        }
        // Only a component missing from all runs is skipped. If some runs have it and others do
        // not, the absent file fails to load below and the whole merge stops.
        int present = 0;
        for (const std::string& in : inputs)
            present += s_FileExists(in.c_str()) ? 1 : 0;
        // A component that no run of the series recorded is not merged.
        if (present == 0) continue;

        CSdsPC out;
        std::string temp;
        for (const std::string& in : inputs) {
            // Declared inside the loop, so the samples of one run are freed before those of the
            // next are loaded.
            Gather g;
            if (!Load(in, g)) {
                u_Print("sim25d_mergeRotaionAzim failed as not opened %s\n", component.c_str());
                u_Error(
                    "Error! The gather '%s' cannot be read; nothing of the series is merged or removed.\n",
                    in.c_str());
                return false;
            }
            // An empty temp marks the first run: its gather creates the file, and the later ones
            // are appended to it through out.
            if (temp.empty()) {
                temp = temps.Add(output);
                CSdsPC writer;
                if (temp.empty() || !writer.OnSave(temp.c_str(), g.data.get(), g.rect, g.size, 0, 0, false,
                                                   g.file.m_pSR, DATAUNIT_NONE)) {
                    u_Print("sim25d_mergeRotaionAzim failed as not saved %s\n", component.c_str());
                    return false;
                }
                // The writer lets go of the file before out opens it again for merging.
                writer.Clear();
                if (!out.OnOpen(temp.c_str(), 1, 0, 1.0)) {
                    u_Print("sim25d_mergeRotaionAzim failed as not opened %s\n", component.c_str());
                    return false;
                }
            } else if (!out.OnSaveMerge(TraceCount(g.file), g.data.get(), g.file.m_pSR)) {
                u_Print("sim25d_mergeRotaionAzim failed at merging %s\n", component.c_str());
                return false;
            }
        }
        // Finishes with the merged file before Commit moves it to its final name.
        out.Clear();
        merged.insert(merged.end(), inputs.begin(), inputs.end());
    }
    // On failure the inputs are not touched, so the merge can be tried again.
    if (!temps.Commit()) return false;
    for (const std::string& in : merged)
        RemoveWithSideFiles(in);
    return true;
}

// Reads x and y trace by trace, since each trace has its own angle, and writes SEG-Y files
// directly instead of using the trace-file writer.
bool sim25d_rotationAzim2(CCalc25D& calc) {
    const std::string nameX = GatherName(ComponentName(calc, 1)), nameY = GatherName(ComponentName(calc, 2));
    const std::string nameR = GatherName(RotatedName(calc, 'r')), nameT = GatherName(RotatedName(calc, 't'));
    CSdsPC X, Y;
    for (auto* f : {&X, &Y}) {
        const std::string& name = f == &X ? nameX : nameY;
        if (!f->OnOpen(name.c_str(), 0, 0, 1.0)) {
            u_Print("sim25d_rotationAzim2() failed. Unable to open file '%s' for reading!\n", name.c_str());
            return false;
        }
    }
    if (TraceCount(X) != TraceCount(Y)) {
        u_Print("sim25d_rotationAzim2() failed. Trace count mismatch: '%s' (%d), '%s' *%d).\n", nameX.c_str(),
                TraceCount(X), nameY.c_str(), TraceCount(Y));
        return false;
    }
    if (TraceLength(X) != TraceLength(Y)) {
        u_Print("sim25d_rotationAzim2() failed. Trace length mismatch: '%s' (%d), '%s' *%d).\n",
                nameX.c_str(), TraceLength(X), nameY.c_str(), TraceLength(Y));
        return false;
    }
    // Also catches a file without a trace table, whose length counts as 0.
    if (TraceLength(X) < 2) {
        u_Print("sim25d_rotationAzim2() failed. Input file '%s' have wrong trace length (%d).\n",
                nameX.c_str(), TraceLength(X));
        return false;
    }

    CTempFiles temps;
    const bool exchange = calc.m_nRadialShots >= 1 && calc.m_bHorizontalLayers;
    // With horizontal layers the x and y names take the radial and
    // transverse traces and the r and t names the profile-frame ones.
    const std::string tempR = temps.Add(exchange ? nameX : nameR);
    // Tried only when the first name was obtained, so the single test below covers both.
    const std::string tempT = tempR.empty() ? "" : temps.Add(exchange ? nameY : nameT);
    if (tempT.empty()) return false;
    FILE* fr = std::fopen(tempR.c_str(), "wb");
    FILE* ft = fr ? std::fopen(tempT.c_str(), "wb") : nullptr;
    if (!fr || !ft) {
        u_Print("sim25d_rotationAzim2() failed. Unable to open file '%s' for writing!\n",
                (fr ? nameT : nameR).c_str());
        // The second file is opened only after the first, so fr is the one that can still be open
        // here.
        if (fr) std::fclose(fr);
        return false;
    }
    // The result is held back instead of returned at once, so both files get closed after a
    // failure too.
    bool ok = WriteRadialTraces(X, Y, nameR, fr, nameT, ft);
    const bool closedR = CloseFile(fr), closedT = CloseFile(ft);
    // A failed close is reported only when the writing went well; otherwise WriteRadialTraces has
    // already printed its message.
    if (ok && !(closedR && closedT)) {
        u_Error("sim25d_rotationAzim2() failed. Unable to write to '%s'.\n",
                (closedR ? nameT : nameR).c_str());
        ok = false;
    }
    // Both inputs are released before the moves, which in the exchange case replace these very
    // files.
    X.Clear();
    Y.Clear();
    if (!ok) return false;
    if (exchange) {
        // The original x has to be secured before Commit puts the radial traces under its name. In
        // the end nameX holds r, nameY holds t, nameR the old x and nameT the old y.
        const std::string keptX = KeepUnderTempName(nameX);
        if (keptX.empty()) return false;
        temps.AddMove(keptX, nameR);
        const std::string keptY = KeepUnderTempName(nameY);
        if (keptY.empty()) return false;
        temps.AddMove(keptY, nameT);
    }
    return temps.Commit();
}
