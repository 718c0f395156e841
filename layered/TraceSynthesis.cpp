// Traces of one shot from the table of per-frequency responses: slowness sum
// per receiver and frequency, inverse transform, three gather files.
#include "layered/Haskel.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/Print.h"
#include "tracefiles/SdsPC.h"

namespace {

// The order matches the three values of a table record, so one index serves the response, the
// spectrum and the file.
const char* const kComponents[3] = {"X", "Y", "Z"};

// Reads the table in its order: the in-band frequency slots, and in each the
// records of the aperture samples. visit(k, f, p1, p2, U) gets every value
// triple; markers are skipped. False when the table ends before the records
// the grid and band need.
template <class Visit>
bool WalkTable(const std::vector<complex_f>& table, const CSlownessGrid& grid, float f0, int M, float df,
               Visit visit) {
    // Records differ in length, three values for a response and one for a marker, so a position
    // cannot be computed and the table has to be read from its start. Three samples with a marker
    // in the middle take 3 + 1 + 3 = 7 values.
    size_t at = 0;
    for (int k = 0; k < M; k++) {
        const float f = float(k) * df;
        // Must be the same test and the same k * df as in the computation; one frequency more or
        // less would shift all later records.
        if (!IsInBand(f, f0)) continue;
        for (int j = 0; j < grid.n2; j++)
            for (int i = 0; i < grid.n1; i++) {
                const float p1 = grid.P1(i), p2 = grid.P2(j);
                // Samples outside the aperture have no record at all, not even a marker.
                if (!grid.Inside(p1, p2)) continue;
                if (at >= table.size()) return false;
                if (table[at].real() == kNoResponseMarker) {
                    at += 1;
                    continue;
                }
                // Stops before a record cut off by the table's end, so that visit can read U[0] to
                // U[2].
                if (at + 3 > table.size()) return false;
                visit(k, f, p1, p2, &table[at]);
                at += 3;
            }
    }
    return true;
}

// A power of two shares no bit with its predecessor: 4096 & 4095 is 0. Zero and negative values
// are refused first.
bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Guards the indexing that follows: the first and last receiver are read without further tests,
// and the spectrum is filled up to slot M - 1, which must lie below N/2.
bool CheckLayout(const CShotGatherLayout& g, int M) {
    const int R = int(g.receivers.size() / 2);
    if (R < 1 || g.lines < 1 || g.samples < 1) {
        u_Error("Error! Layered gathers need receivers, lines and samples (%d, %d, %d given).\n", R, g.lines,
                g.samples);
        return false;
    }
    // Written as a negation so that NaN is refused too.
    if (!(g.dt > 0)) {
        u_Error("Error! Layered gathers need a sample interval above 0 ms (%g given).\n", double(g.dt));
        return false;
    }
    if (!IsPowerOfTwo(g.N) || g.N < 2 * g.samples || g.N < 2 * M) {
        u_Error("Error! Transform length %d is not a power of two of at least twice the %d samples and %d "
                "frequencies.\n",
                g.N, g.samples, M);
        return false;
    }
    return true;
}

// Creates the three gather files of the shot, open for writing. Their time
// axis ends at the last sample, so that their interval is dt.
bool CreateGathers(const CShotGatherLayout& g, CSdsPC files[3]) {
    const int R = int(g.receivers.size() / 2);
    const C3DSizeN size(R, g.lines, g.samples);
    // The cube runs from the first to the last receiver in whole metres and across the lines: ybeg
    // = 0, 3 lines and dy = 50 end at 100. With 1001 samples of 2 ms the time axis ends at 2000.
    const CCubeR cube(int(g.receivers[0]), g.ybeg, 0, int(g.receivers[size_t(2 * R - 2)]),
                      g.ybeg + (g.lines - 1) * g.dy, double(g.samples - 1) * double(g.dt));
    for (int c = 0; c < 3; c++) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%d.sgy", kComponents[c], g.shot);
        // A file is opened only after its creation has succeeded; a failure of either ends the
        // loop.
        if (!files[c].Create3D_file(name, size, cube, 0.0f, DATAUNIT_MSEC, 0) ||
            !files[c].OnOpen(name, 1, 0, 1.0)) {
            u_Error("Cannot open file %s for writing!\n", name);
            return false;
        }
    }
    return true;
}

bool TraceIsFinite(const std::vector<float>& trace) {
    for (float v : trace)
        if (!std::isfinite(v)) return false;
    return true;
}

// Closes and removes the shot's three gather files.
void RemoveGathers(CSdsPC files[3], int shot) {
    for (int c = 0; c < 3; c++) {
        // Closed before removal, since some systems refuse to delete an open file.
        files[c].Clear();
        char name[64];
        std::snprintf(name, sizeof name, "%s-%d.sgy", kComponents[c], shot);
        std::remove(name);
    }
}

} // namespace

// For messages: shot 3 gives "X-3.sgy, Y-3.sgy and Z-3.sgy".
std::string LayeredGatherNames(int shot) {
    std::string names;
    for (int c = 0; c < 3; c++) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%d.sgy", kComponents[c], shot);
        names += std::string(c == 0 ? "" : c == 1 ? ", " : " and ") + name;
    }
    return names;
}

// Checks the layout and the whole table before creating any file, then builds the traces one
// receiver at a time. Each receiver walks the full table again, so time grows with receivers times
// table size while only one receiver's spectra are held.
bool formTrace(const std::vector<complex_f>& table, const CShotGatherLayout& layout,
               const CSlownessGrid& grid, float f0, int M, float df, float progressStart, float L, int s2) {
    if (!CheckLayout(layout, M)) return false;
    // A dry walk that only measures the table. As it succeeds, the later walks over the same table
    // cannot run short, and their results are not tested.
    if (!WalkTable(table, grid, f0, M, df, [](int, float, float, float, const complex_f*) {})) {
        u_Error("Error! The response table of shot %d holds %d values, fewer than its frequencies and "
                "slownesses need.\n",
                layout.shot, int(table.size()));
        return false;
    }
    // A value that is not finite would spread over every trace of the shot:
    // the gathers are not written at all.
    bool finite = true;
    float badF = 0, badP1 = 0, badP2 = 0;
    WalkTable(table, grid, f0, M, df, [&](int, float f, float p1, float p2, const complex_f* U) {
        // The test of finite stops further checks after the first bad value, so the message names
        // the first one in table order.
        for (int c = 0; c < 3 && finite; c++)
            if (!std::isfinite(U[c].real()) || !std::isfinite(U[c].imag())) {
                finite = false;
                badF = f;
                badP1 = p1;
                badP2 = p2;
            }
    });
    if (!finite) {
        u_Error("Error! The response of shot %d at %g Hz is not finite at the slowness p1=%g, p2=%g s/km: %s "
                "are not written.\n",
                layout.shot, double(badF), double(badP1), double(badP2),
                LayeredGatherNames(layout.shot).c_str());
        return false;
    }
    CSdsPC files[3];
    // Reached only with a complete and finite table, so the failures above leave existing files
    // untouched.
    if (!CreateGathers(layout, files)) return false;

    const int R = int(layout.receivers.size() / 2);
    const int N = layout.N;
    const int nS = layout.samples;
    std::vector<complex_f> spectrum[3], transformed(size_t(N), complex_f(0, 0));
    std::vector<float> trace(static_cast<size_t>(nS));
    for (auto& s : spectrum)
        s.assign(size_t(N), complex_f(0, 0));

    const int xs = int(layout.sourceX);
    const bool twoD = grid.n2 == 1;
    // One receiver adds 100 / ((R * lines + 120 L) * s2) percent. With R = 100, one line, L = 5
    // and s2 = 2 that is 100 / 1400, about 0.07.
    const float progressScale = float(R * layout.lines + 120 * L) * float(s2) * float(M);
    float base = progressStart;
    float progress = progressStart;
    for (int l = 0; l < layout.lines; l++) {
        const int y = layout.ybeg + l * layout.dy;
        for (int r = 0; r < R; r++) {
            if (r > 0) base = progress;
            // Cut to whole metres on both sides, as in formRicker.
            const int x = int(layout.receivers[size_t(2 * r)]) - xs;
            WalkTable(table, grid, f0, M, df, [&](int k, float f, float p1, float p2, const complex_f* U) {
                // 2 pi f / 1000, in radians per millisecond, to fit slownesses in s/km and
                // distances in metres.
                const float omega = 3.1415927f * f / 500.0f;
                const float W = RickerWeight(f, f0, layout.T);
                complex_f c[3];
                if (twoD)
                    Ricker2D(omega, U, W, p1, p2, grid.p1max, x, y, c[0], c[1], c[2]);
                else
                    Ricker3D(omega, U, W, p1, p2, grid.p1max, x, y, c[0], c[1], c[2]);
                for (int comp = 0; comp < 3; comp++)
                    spectrum[comp][size_t(k)] += c[comp];
            });
            for (int k = 0; k < M; k++) {
                progress = base + 100.0f * float(k + 1) / progressScale;
                u_Percent(int(progress), 101, 0, 0);
            }

            for (int comp = 0; comp < 3; comp++) {
                // One-sided spectrum: slots from N/2 on stay zero.
                if (!FourierTransform(N, spectrum[comp].data(), transformed.data())) return false;
                // The transform gives N values, of which the record keeps the first nS. With only
                // the positive frequencies filled the result is complex, and its real part is the
                // trace.
                for (int t = 0; t < nS; t++)
                    trace[size_t(t)] = transformed[size_t(t)].real();
                // Finite responses can still overflow in the sum or the transform, so each trace
                // is tested before it is written. On failure all three files go, as the other
                // components would be incomplete.
                if (!TraceIsFinite(trace)) {
                    u_Error(
                        "Error! Trace %d of %s-%d.sgy (receiver x=%g m, line y=%d m) is not finite: %s are "
                        "not written.\n",
                        l * R + r, kComponents[comp], layout.shot, layout.receivers[size_t(2 * r)], y,
                        LayeredGatherNames(layout.shot).c_str());
                    RemoveGathers(files, layout.shot);
                    return false;
                }
                // The walk adds to the spectrum, so without this reset the next receiver would
                // contain this one as well.
                spectrum[comp].assign(size_t(N), complex_f(0, 0));
                if (!files[comp].SetTrace(l * R + r, trace.data(), nS)) {
                    u_Error("Error! Trace %d of %s-%d.sgy could not be written.\n", l * R + r,
                            kComponents[comp], layout.shot);
                    return false;
                }
            }
        }
    }
    return true;
}
