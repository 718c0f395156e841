// The AVO task keys and the text layout of "resultAVO.3av".
#include "layered/Haskel.h"

#include <cmath>

#include "foundation/Print.h"

namespace {

// Fills the AVO task from its key section and prints the table as text: a header with the layer
// profile and the scan ranges, then one line per record. The header truncates derived layer values
// to whole units through shared helpers. The writers neither open nor close the file; they return
// false once a write fails, and master_hask then writes no further records.
const char* const kSection = "[Haskel]";

// Whole units of a value derived in single precision: truncated, after a
// margin that keeps 30 degrees through radians and back from showing as 29.
int Whole(double v) {
    // The margin follows the sign, so values just short of a whole number move away from zero:
    // 29.9995 gives 30 and -29.9995 gives -30, while 29.99 stays 29.
    return int(v + (v >= 0 ? 1e-3 : -1e-3));
}

int Degrees(float radians) {
    return Whole(double(radians * 180.0f) / 3.1415927);
}

const char* WaveLabel(float waveType) {
    // The cast drops the fraction, so 1.9 counts as 1; values other than 1 and 2 take the default
    // label.
    switch (int(waveType)) {
    case 1:
        return "p";
    case 2:
        return "sb";
    default:
        return "sm";
    }
}

} // namespace

void ReadAvoKeys(const FloatKeyLookup& lookup, CAvoTask& task) {
    struct Key {
        const char* name;
        float* value;
    };
    const Key keys[] = {
        {"tipe of wave", &task.waveType}, {"First angle", &task.firstAngle}, {"Last angle", &task.lastAngle},
        {"step angle", &task.stepAngle},  {"First frec", &task.firstFreq},   {"Last frec", &task.lastFreq},
        {"step frec", &task.stepFreq},    {"azimuth", &task.azimuth},        {"co-ordinate X", &task.x}};
    for (const Key& key : keys) {
        // The lookup works on a copy that starts with the current value, so a failed key leaves
        // the task's field unchanged and the loop goes on to the next key.
        float value = *key.value;
        if (lookup(kSection, key.name, &value) != 0)
            u_Print("Error haskell parameter!");
        else
            *key.value = value;
    }
}

bool WriteAvoHeader(FILE* file, const CAvoTask& t, const CLayerProfile& p) {
    bool ok = std::fprintf(file, "%2s\t %d\n", WaveLabel(t.waveType), p.n) > 0;
    for (int i = 0; i < p.n && ok; i++) {
        const int sets = int(p.fractCount[i]);
        // Fractions print as whole percent and density times 1000: an epsilon of 0.15 gives 15, a
        // density of 2.3 gives 2300.
        ok =
            std::fprintf(file, " %2d  %2d   %2d   %2d   %2d   %2d   %2d   %2d   %2d   %2d   %2d   %2d\n",
                         Whole(p.density[i] * 1000.0f), Whole(p.thickness[i]), Whole(p.vp[i]), Whole(p.vs[i]),
                         Whole(p.epsilon[i] * 100.0f), Whole(p.delta[i] * 100.0f), Whole(p.gamma[i] * 100.0f),
                         Degrees(p.tilt[i]), Degrees(p.azimuth[i]), Whole(p.qp[i]), Whole(p.qs[i]), sets) > 0;
        for (int j = 0; j < sets && j < 3 && ok; j++)
            ok = std::fprintf(file, " %2d %2d %2d %2d \n", Whole(p.fractDN[i][j] * 100.0f),
                              Whole(p.fractDT[i][j] * 100.0f), Degrees(p.fractTilt[i][j]),
                              Degrees(p.fractAzimuth[i][j])) > 0;
    }
    // The scan ranges take a plain cast without the margin, so 12.5 Hz prints as 12.
    ok = ok &&
         std::fprintf(file, " %2d   %2d   %2d \n", int(t.firstFreq), int(t.lastFreq), int(t.stepFreq)) > 0;
    ok = ok &&
         std::fprintf(file, " %2d   %2d   %2d \n", int(t.firstAngle), int(t.lastAngle), int(t.stepAngle)) > 0;
    ok = ok && std::fprintf(file, " %2d \n", int(t.azimuth)) > 0;
    return ok;
}

// The check covers the even elements 2 to 12, the ones printed with three decimals, and runs
// before any output, so a rejected record leaves no partial line.
bool WriteAvoRecord(FILE* file, const AvoRecord& r) {
    // "nan" marks an angle without a slowness; an infinite amplitude is a
    // coefficient that was not finite, and the table is not written.
    for (int k = 0; k < 6; k++)
        if (std::isinf(r[size_t(2 * k + 2)])) {
            u_Error(
                "Error! The AVO coefficients at %g Hz and %d degrees are not finite; \"resultAVO.3av\" is "
                "not written.\n",
                double(r[1]), int(r[0]));
            return false;
        }
    return std::fprintf(
               file, "%2d %.1f %10.3f  %3d %10.3f  %3d %10.3f  %3d %10.3f  %3d %10.3f  %3d %10.3f %d \n",
               int(r[0]), double(r[1]), double(r[2]), int(r[3]), double(r[4]), int(r[5]), double(r[6]),
               int(r[7]), double(r[8]), int(r[9]), double(r[10]), int(r[11]), double(r[12]), int(r[13])) > 0;
}
