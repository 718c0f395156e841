// Helpers of the tests of whole-file operations: an independent SEG-Y reader
// (segyio under the system's Python), raw header fields at byte offsets, a
// file-size limit that makes writes fail, and small trace files.
#pragma once

#include <string>
#include <vector>

#include "TraceTestSupport.h"

// What segyio reads from a SEG-Y file.
struct SegyioTrace {
    int seqLine, seqFile, fieldRecord, traceNumber, sourcePoint, cdp, cdpTrace;
    int offset, scalar, sx, sy, gx, gy, sampleCount, interval;
    std::vector<double> samples;
};
struct SegyioFile {
    int traceCount = -1, samples = -1, interval = -1, format = -1, sorting = -1, binTraces = -1;
    std::vector<SegyioTrace> traces;
};
// Reads path with segyio. Returns 0 on success, 77 when segyio is missing,
// anything else on failure (output holds the reader's text).
int ReadWithSegyio(const std::string& path, SegyioFile& file, std::string& output);

// Skips the calling test when segyio is missing, fails it when the read failed.
#define READ_WITH_SEGYIO(path, file)                                                                         \
    do {                                                                                                     \
        std::string segyioText_;                                                                             \
        const int segyioRc_ = ReadWithSegyio(path, file, segyioText_);                                       \
        if (segyioRc_ == 77) GTEST_SKIP() << "segyio is not installed for " << SIM25D_SYSTEM_PYTHON;         \
        ASSERT_EQ(0, segyioRc_) << segyioText_;                                                              \
    } while (0)

// Text of raw file bytes.
std::string TextAt(const Bytes& b, size_t off, size_t n);

// Limits the size of files this process writes; writes beyond the limit fail
// (the signal that would end the process is ignored). Restores on scope exit.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();

  private:
    long long m_cur, m_max;
    void (*m_handler)(int);
};

// Writes a trace file through OnSave: nx traces of nt samples, value (trace
// i, sample j) = Value(i, j), trace i at source (100 + 10 i, 20 i) and
// receiver (500 + 25 i, -30 - 5 i); time axis 0 .. (nt - 1) * dt ms.
float GridValue2D(int i, int j);
std::vector<SDS_TRACEINFO> GridRecords(int nx, int shot);
bool WriteGridFile(const std::string& path, int nx, int nt, double dt, int shot);
