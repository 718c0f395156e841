// SDS "T1" delta coding of samples into bytes, and saturating sample casts.
#pragma once

#include <cstdint>

// Codes n samples (n >= 2) into n bytes: the rounded first value as a 16-bit
// integer split into byte 0 (low) and byte n - 1 (high), and n - 2 rounded
// differences against the running reconstruction. Values and differences
// outside their ranges saturate.
void s_EncodeT1(const float* values, int n, unsigned char* bytes);
// Decodes n bytes (n >= 2) into n samples; the last sample repeats the one
// before it.
void s_DecodeT1(const unsigned char* bytes, int n, float* values);
// floor(v + 0.5) clamped to the 16-bit range; NaN gives 0.
int16_t s_RoundToInt16(float v);
