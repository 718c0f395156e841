// Helpers of the trace-file tests: scratch folders, raw file bytes and
// big-endian field access written independently of the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tracefiles/SdsPC.h"

// A fresh folder under /tmp, removed with its contents on destruction.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  private:
    std::string m_dir;
};

using Bytes = std::vector<unsigned char>;

void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);

// Appends integers and floats in little- or big-endian order.
void PutLE32(Bytes& b, int32_t v);
void PutLE16(Bytes& b, int16_t v);
void PutLEF(Bytes& b, float v);
void PutBE32(Bytes& b, size_t off, int32_t v);
void PutBE16(Bytes& b, size_t off, int16_t v);
int32_t GetBE32(const unsigned char* p);
int16_t GetBE16(const unsigned char* p);

// Little-endian fields of raw file bytes: read (0 past the end) and overwritten.
template <typename T> T FieldAt(const Bytes& b, size_t off) {
    T v{};
    if (off + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + off, sizeof(T));
    return v;
}
template <typename T> void PutField(Bytes& b, size_t off, T v) {
    std::memcpy(b.data() + off, &v, sizeof(T));
}

// A 296-byte QVF block header with the given sizes and axes.
struct QvfBlock {
    int n1, n2, n3, ncomp, nBlocks, index;
    float axis1[3], axis2[3], axis3[3];
    float srcX, srcZ;
    const char* letters;
    const char* axisCode;
};
Bytes QvfHeaderBytes(const QvfBlock& blk);

// Writes an SDS file of nTraces traces through the system's header builder
// and fills the samples through SetTrace; sample value(i, j) = base + 10 i + j.
struct SdsFileLayout {
    double axis[3];
    int format; // 0 "R4", 1 "I2", 2 "T1"
    int nTraces;
    float srcX0, recX0, srcY, recY; // trace i: srcX0 + 100 i, recX0 + 25 i
};
bool WriteSdsFile(const std::string& path, const SdsFileLayout& layout,
                  std::vector<std::vector<float>>* written);

// Captures what the printers write to standard output during its lifetime.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    std::string Text();

  private:
    int m_saved;
    std::string m_file;
    bool m_done;
};

// Runs run() with the console captured and returns what it printed.
template <typename F> std::string Printed(F run) {
    StdoutCapture capture;
    run();
    return capture.Text();
}
