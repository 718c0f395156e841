// SDS "T1" delta coding and saturating sample casts.
#include "tracefiles/DeltaCode.h"

#include <cmath>

namespace {
// Stores a run of samples as a 16-bit start value plus signed one-byte steps, and rebuilds it by
// summing the steps. Encoder and decoder keep the same running sum m, so both must update it
// alike. One rounding helper serves start values, steps and the standalone cast; it clamps while
// still in double, before the conversion to int.
int RoundClamp(double v, int lo, int hi) {
    if (std::isnan(v)) return 0;
    const double r = std::floor(v + 0.5);
    if (r < lo) return lo;
    if (r > hi) return hi;
    return static_cast<int>(r);
}
} // namespace

int16_t s_RoundToInt16(float v) {
    return static_cast<int16_t>(RoundClamp(v, -32768, 32767));
}

void s_EncodeT1(const float* values, int n, unsigned char* bytes) {
    if (n < 1) return;
    const int start = RoundClamp(values[0], -32768, 32767);
    const uint16_t bits = static_cast<uint16_t>(start);
    bytes[0] = static_cast<unsigned char>(bits & 0xFF);
    if (n < 2) return;
    bytes[n - 1] = static_cast<unsigned char>(bits >> 8);
    // Each difference is taken against the reconstruction so far, so the
    // rounding and any saturation do not accumulate.
    int m = start;
    for (int i = 1; i < n - 1; ++i) {
        // From m = 100, a value of 300 saturates d at 127 and m becomes 227; a further 300 then
        // adds the remaining 73.
        const int d = RoundClamp(static_cast<double>(values[i]) - m, -128, 127);
        bytes[i] = static_cast<unsigned char>(static_cast<int8_t>(d));
        m += d;
    }
}

void s_DecodeT1(const unsigned char* bytes, int n, float* values) {
    if (n < 2) {
        if (n == 1) values[0] = 0.0f;
        return;
    }
    // The 16-bit cast restores the sign: two bytes of 0xFF give -1.
    int m = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[n - 1] << 8)));
    values[0] = static_cast<float>(m);
    for (int i = 1; i < n - 1; ++i) {
        m += static_cast<int8_t>(bytes[i]);
        values[i] = static_cast<float>(m);
    }
    // Byte n - 1 carries the start value's high half, so no step exists for this sample.
    values[n - 1] = values[n - 2];
}
