// Sampling steps of the task reader: the k2 range, the receiver lines, the
// undersampled k2 subset and the shot list of a radial VSP.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunGlobals.h"
#include "run/TaskReaderInternal.h"

namespace {

// Seed of the undersampling draw: fixed, so that every process and every
// run of a task chooses the same k2 subset.
constexpr uint32_t kUndersamplingSeed = 20250601u;

// Number of k2 samples for a step over a range: the count whose spacing is
// the step or finer.
int CountForStep(double range, double step) {
    // Rounds to the nearest whole number of steps and ignores the signs of both values: 10 over 4
    // gives 2.5 and so 3, 10 over 4.5 gives 2.
    return static_cast<int>(std::fabs(range / step) + 0.5);
}

} // namespace

// Works on a local count n, where 0 or less means that no count was given; the last block turns n
// and the two ends into the final sampling. A positive "Number of k2" wins, and "Step of k2" is
// then not even read.
bool ReadK2Sampling(const CTaskLines& lines, double& k2First, double& k2Last, int& nK2) {
    nK2 = 0;
    double step = 0;
    const int counted = get_parameter_int(lines, "[2.5D]", "Number of k2", &nK2);
    if (counted == kTaskValueInvalid) return false;
    if (counted != kTaskKeyFound || nK2 <= 0) {
        if (get_parameter_double(lines, "[2.5D]", "Step of k2", &step) == kTaskValueInvalid) return false;
    }
    const int first = get_parameter_double(lines, "[2.5D]", "First k2", &k2First);
    if (first == kTaskValueInvalid) return false;
    int last = kTaskKeyMissing;
    // "Last k2" is looked up only after "First k2" was found, so a last value on its own has no
    // effect and the default range is used.
    if (first == kTaskKeyFound) {
        last = get_parameter_double(lines, "[2.5D]", "Last k2", &k2Last);
        if (last == kTaskValueInvalid) return false;
    }

    int n = nK2;
    if (first == kTaskKeyFound && last == kTaskKeyFound) {
        // From -0.1 to 0.1 with step 0.05 there are 4 intervals, hence 5 samples.
        if (n <= 0 && step != 0) {
            // Both ends and a step: as many samples as the step needs.
            n = std::max(CountForStep(k2Last - k2First, step) + 1, 1);
        } else if (n <= 0) {
            u_Warning("Warning! [2.5D]: \"First k2\" and \"Last k2\" are given without \"Number of k2\" or "
                      "\"Step of k2\"; the single plane k2 = 0 is computed.\n");
        }
    } else {
        // Needs the model and the wavelet already loaded into g_Doc. Ends read from the file are
        // overwritten here, so a lone "First k2" is dropped too.
        const K2Default range = DefaultK2Sampling(g_Doc);
        k2First = -range.k2max;
        k2Last = range.k2max;
        if (n <= 0) n = step == 0 ? range.count : std::max(CountForStep(2 * range.k2max, step), 1);
    }
    // A count of 1 means the plane k2 = 0 even when the file names other ends.
    if (n <= 1) {
        k2First = k2Last = 0;
        nK2 = 1;
        step = 0;
    } else if (k2First == k2Last) {
        nK2 = 1;
        step = 0;
    } else {
        // An odd count puts a sample exactly on k2 = 0 when the range is symmetric. 4 samples from
        // -0.3 to 0.3 become 5 with step 0.15, so the step is derived again from the final count,
        // which is at least 3 here.
        if (n % 2 == 0) ++n;
        nK2 = n;
        step = (k2Last - k2First) / (n - 1);
    }
    u_Line();
    u_Print("  %d k2 from %g to %g step %g\n", nK2, k2First, k2Last, step);
    u_Line();
    return true;
}

// Both end keys are needed for a set of lines; otherwise there is one line at "Y offset". With
// both ends, a positive count takes precedence over the step.
bool ReadReceiverLines(const CTaskLines& lines, double& yOffset, double& firstLineY, double& lastLineY,
                       int& nLines) {
    nLines = 1;
    double step = 0;
    yOffset = 0;
    if (get_parameter_double(lines, "[2.5D]", "Y offset", &yOffset) == kTaskValueInvalid) return false;
    const int first = get_parameter_double(lines, "[2.5D]", "First line Y", &firstLineY);
    if (first == kTaskValueInvalid) return false;
    int last = kTaskKeyMissing;
    if (first == kTaskKeyFound) {
        last = get_parameter_double(lines, "[2.5D]", "Last line Y", &lastLineY);
        if (last == kTaskValueInvalid) return false;
    }
    int n = nLines;
    if (first != kTaskKeyFound || last != kTaskKeyFound) {
        firstLineY = lastLineY = yOffset;
    } else {
        const int counted = get_parameter_int(lines, "[2.5D]", "Number of lines", &nLines);
        if (counted == kTaskValueInvalid) return false;
        if (counted == kTaskKeyFound && nLines > 0) {
            n = nLines;
        } else {
            const int stepped = get_parameter_double(lines, "[2.5D]", "Step of Y between lines", &step);
            if (stepped == kTaskValueInvalid) return false;
            if (stepped != kTaskKeyFound || step == 0) {
                if (nLines < 1)
                    return RejectTaskValue(
                        "[2.5D]", "Number of lines",
                        "at least one receiver line is needed (or give \"Step of Y between "
                        "lines\")");
                // The two ends alone do not tell how many lines lie between them, so they give way
                // to the offset.
                firstLineY = lastLineY = yOffset;
                n = nLines;
            } else {
                // The 1.5 is one line for the starting end plus 0.5 for rounding: 0 to 100 with
                // step 30 gives 4.83, so 4 lines, 33.3 apart. The ends stay fixed and the spacing
                // adapts.
                const double lines = std::fabs((lastLineY - firstLineY) / step) + 1.5;
                // Tested while still a double, because converting a value too large for an int is
                // undefined. The negated comparison also catches NaN.
                if (!(lines < 2147483647.0))
                    return RejectTaskValue("[2.5D]", "Step of Y between lines",
                                           "it makes more than 2147483647 receiver lines");
                n = std::max(static_cast<int>(lines), 1);
                nLines = n;
            }
        }
    }
    step = n > 1 ? (lastLineY - firstLineY) / (n - 1) : 0;
    u_Line();
    u_Print("  %d receiver lines from Y=%g to %g step %g\n", n, firstLineY, lastLineY, step);
    u_Line();
    return true;
}

bool ReadUndersampling(const CTaskLines& lines, double k2First, double k2Last, int nK2) {
    // Cleared first, so that an early return leaves no flags from a previous task.
    g_pbUseK2Flags.reset();
    g_nUseK2Flags = 0;
    if (k2Last == k2First || nK2 <= 3) return true;
    // Index of k2 = 0 for a range symmetric about zero.
    const int c = static_cast<int>((nK2 - 1) * k2Last / (k2Last - k2First) + 0.5);
    // A range that does not reach zero, such as 1 to 2, has no centre to thin out from and gets no
    // flags.
    if (c < 0 || c >= nK2) return true;
    int maxStep = 1;
    const int found = get_parameter_int(lines, "[undersampling]", "max", &maxStep);
    if (found == kTaskValueInvalid) return false;
    if (found != kTaskKeyFound || maxStep <= 1) return true;
    int minStep = 1;
    const int foundMin = get_parameter_int(lines, "[undersampling]", "min", &minStep);
    if (foundMin == kTaskValueInvalid) return false;
    // Without a usable "min" the gap is maxStep over the whole range.
    if (foundMin != kTaskKeyFound || minStep <= 0) minStep = maxStep;
    if (get_parameter_int(lines, "[undersampling]", "type", &g_nK2InterpolationOrder) == kTaskValueInvalid)
        return false;

    std::unique_ptr<bool[]> flags(new bool[nK2]());
    flags[c] = true;
    // Ignores indices outside the range, which arise when a draw passes an end or the centre is
    // not in the middle.
    auto set = [&](int i) {
        if (i >= 0 && i < nK2) flags[i] = true;
    };
    // The kept planes thin out from every second one next to k2 = 0 towards
    // one in maxStep at the ends of the range, each drawn within its gap.
    const int H = std::max(nK2 - c - 1, c);
    std::mt19937 draw(kUndersamplingSeed);
    // The gap s goes linearly from about minStep near the centre to maxStep at i = H - 1. With 9
    // planes, min 1 and max 3, c and H are 4: i = 1 gives s = 1 and keeps 3 and 5; i = 2 gives s =
    // 2 and keeps either 2 and 6 or 1 and 7. Both limits are at least 1, so s is never 0, and H >
    // 1 protects the division.
    for (int i = 1; i < H && H > 1;) {
        const int s = ((maxStep - minStep) * i + (H - 1) * minStep) / (H - 1);
        if (s == 1) {
            set(c + i);
            set(c - i);
            i += 1;
        } else {
            // The raw generator output is fixed by the C++ standard, unlike that of the library's
            // distributions. One draw serves both sides, which keeps the subset symmetric about c.
            const int r = static_cast<int>(draw() % static_cast<uint32_t>(s));
            set(c + i + r);
            set(c - i - r);
            i += s;
        }
    }
    g_pbUseK2Flags = std::move(flags);
    g_nUseK2Flags = nK2;

    int order = 1;
    const int ordered = get_parameter_int(lines, "[undersampling]", "order", &order);
    if (ordered == kTaskValueInvalid) return false;
    g_nK2InterpolationOrder = (ordered != kTaskKeyFound || order < 0 || order > 2) ? 1 : order;
    return true;
}

bool BuildRadialShots(CCalc25D& calc, int& firstShot, int& lastShot) {
    CExplodingPoints& shots = g_Doc.m_ExplPoints;
    const int N = calc.m_nRadialShots;
    const double S = calc.m_dAzimuthStep;
    // Without a positive azimuth step, N shots share the full circle; with one, the start, stop
    // and step set the angles and N only has to be above 0.
    const bool equalAngles = N > 1 && S <= 0;
    const bool azimuthRange = N > 0 && S > 0;
    if (shots.m_vPoints.empty() || (!equalAngles && !azimuthRange)) return true;
    if (g_Doc.m_Receivers.m_vPoints.empty()) {
        u_Error("Error! A radial VSP ([VSP] \"Radial Shots\" or \"Azimuth Step\") turns the shots around the "
                "first receiver, but the model has no receivers.\n");
        return false;
    }

    const float x0 = g_Doc.m_Receivers.m_vPoints.front().x;
    DOC_RANGE& mx = g_Doc.m_Header.Range(RG_M, RA_X);
    // Only ever raises the step, to half the distance between the first receiver and the first
    // shot; it must run before the shot list is cleared.
    mx.step = std::max(mx.step, static_cast<double>(0.5f * std::fabs(x0 - shots.m_vPoints.front().x)));
    const std::vector<CGeoPoint> copied = shots.m_vPoints;
    shots.m_vPoints.clear();
    shots.m_vRadVSPRadius.clear();
    shots.m_vRadVSPAngle.clear();

    std::vector<float> angles;
    if (equalAngles) {
        // The full turn itself is left out since it equals angle 0: N = 4 gives 0, 90, 180 and 270
        // degrees, stored in radians.
        for (int j = 0; j < N; ++j)
            angles.push_back(static_cast<float>(j * 6.2831853 / N));
    } else {
        for (double a = calc.m_dAzimuthStart; a <= calc.m_dAzimuthStop && a < 360.0; a += S)
            angles.push_back(static_cast<float>(a * 0.0174532925));
    }
    size_t from = 0, to = copied.size();
    // Turns the 1-based inclusive shot range into a half-open index range: shots 2 to 3 become
    // indices 1 and 2. Only these are expanded.
    if (azimuthRange && firstShot >= 1 && firstShot <= lastShot) {
        from = std::min(static_cast<size_t>(firstShot - 1), copied.size());
        to = std::min(static_cast<size_t>(lastShot), copied.size());
    }
    for (size_t k = from; k < to; ++k) {
        const CGeoPoint& s = copied[k];
        const float r = std::fabs(x0 - s.x);
        for (const float theta : angles) {
            // With horizontal layers the shot keeps its x and only the angle tells the copies
            // apart. Otherwise x is the projection onto the profile: receiver at 100, shot at 400
            // and 60 degrees give 250. The point, radius and angle lists grow together and share
            // one index.
            const float x = calc.m_bHorizontalLayers ? s.x : x0 + r * std::cos(theta);
            shots.m_vPoints.push_back(CGeoPoint(x, 0.0f));
            shots.m_vRadVSPRadius.push_back(r);
            shots.m_vRadVSPAngle.push_back(theta);
        }
    }
    // The new list holds just the selected shots, so the range is renumbered: 2 shots at 4
    // azimuths become 1 to 8.
    if (azimuthRange) {
        firstShot = 1;
        lastShot = static_cast<int>(shots.m_vPoints.size());
    }
    return true;
}
