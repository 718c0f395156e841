// IBM System/360 single-precision floating point, as SEG-Y stores samples.
#pragma once

#include <cstdint>

// Replaces the host float stored at p by its IBM form, big-endian. Magnitudes
// below 1e-6 become 0; the significand is truncated.
void s_float_to_IBM(void* p);
// Replaces the IBM value at p by the host float; bHostOrder 0 means the bytes
// are big-endian (as in a file) and are swapped first. Returns the bits.
uint32_t s_IBM_to_float(void* p, int bHostOrder);
// Value of four IBM bytes in file order (b[0] sign and exponent).
float s_DecodeIBM(const unsigned char* b);
