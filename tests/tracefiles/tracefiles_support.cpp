// Helpers of the trace-file tests.
#include "TraceTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// mkdtemp fills in the six X characters in place, which is why the template is a writable array.
// If it fails, m_dir falls back to /tmp itself, a case the destructor has to recognise.
ScratchDir::ScratchDir() {
    char tmpl[] = "/tmp/sim25d_tf_XXXXXX";
    const char* d = mkdtemp(tmpl);
    m_dir = d ? d : "/tmp";
}

// Finding the prefix at position 0 is a starts-with test. It keeps the recursive delete away from
// the shared /tmp that the constructor may have fallen back to.
ScratchDir::~ScratchDir() {
    if (m_dir.rfind("/tmp/sim25d_tf_", 0) == 0) {
        const std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", m_dir.c_str());
    }
}

// Replaces any earlier content; an empty vector still creates an empty file. A failed open is
// silent, so tests notice it when they use the file.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
}

// A file that cannot be opened and an empty one both give an empty vector. Tests that must tell
// them apart need s_FileExists.
Bytes ReadFileBytes(const std::string& path) {
    Bytes b;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return b;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        b.insert(b.end(), buf, buf + n);
    std::fclose(fp);
    return b;
}

// Appends the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
// Shifting the unsigned copy keeps negative values well defined.
void PutLE32(Bytes& b, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void PutLE16(Bytes& b, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    b.push_back(static_cast<unsigned char>(u));
    b.push_back(static_cast<unsigned char>(u >> 8));
}

// Copies the bit pattern instead of converting the value, so 1.0f goes out as 0x3F800000, bytes 00
// 00 80 3F.
void PutLEF(Bytes& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutLE32(b, static_cast<int32_t>(u));
}

// Overwrites in place, unlike the little-endian helpers, which append. b must already reach to off
// + 4, since nothing is checked here.
void PutBE32(Bytes& b, size_t off, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<unsigned char>(u >> (24 - 8 * i));
}

void PutBE16(Bytes& b, size_t off, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    b[off] = static_cast<unsigned char>(u >> 8);
    b[off + 1] = static_cast<unsigned char>(u);
}

// The casts to uint32_t come before the shifts, because a byte of 0x80 or more shifted by 24 would
// not fit in an int.
int32_t GetBE32(const unsigned char* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                p[3]);
}

// The cast to int16_t brings the sign back: bytes FF FE give -2.
int16_t GetBE16(const unsigned char* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

// Builds the header by appending, so the order of the calls is the file layout, and a field added
// or dropped shifts all that follow. The total is 296 bytes, the offset where the samples begin.
Bytes QvfHeaderBytes(const QvfBlock& blk) {
    Bytes b(132, 0);
    std::memcpy(b.data(), "Binary. FD-Grid ____", 20);
    std::memcpy(b.data() + 20, "Model", 5);
    std::memcpy(b.data() + 100, "BrimcovePro", 11);
    const float axes[16] = {blk.axis1[0],
                            blk.axis1[1],
                            blk.axis1[2],
                            blk.srcX,
                            blk.axis2[0],
                            blk.axis2[1],
                            blk.axis2[2],
                            blk.srcZ,
                            blk.axis3[0],
                            blk.axis3[1],
                            blk.axis3[2],
                            0,
                            0,
                            0,
                            0,
                            0};
    for (float v : axes)
        PutLEF(b, v);
    PutLE32(b, blk.n1);
    PutLE32(b, blk.n2);
    PutLE32(b, blk.n3);
    PutLE32(b, 1);
    // The 132 text bytes, 16 floats and four counts end at byte 212. Zeros fill up to 232, where
    // the next group of words starts.
    b.resize(232, 0);
    PutLE32(b, 1);
    PutLE32(b, blk.nBlocks);
    PutLE32(b, blk.index);
    PutLE32(b, blk.ncomp);
    PutLE32(b, blk.n3 > 1 ? 3 : 2);
    char letters[8] = {0};
    // At most eight characters are taken. A shorter string is padded with zeros, and one of eight
    // or more has no terminator.
    std::memcpy(letters, blk.letters, std::strlen(blk.letters) < 8 ? std::strlen(blk.letters) : 8);
    b.insert(b.end(), letters, letters + 8);
    b.insert(b.end(), blk.axisCode, blk.axisCode + 4);
    PutLE32(b, 0);
    char kind[28] = "Gath";
    b.insert(b.end(), kind, kind + 28);
    return b;
}

// Works in two passes: headers with zero samples are written first, then the file is reopened for
// writing and SetTrace fills in the values, leaving the encoding for layout.format to CSdsPC.
// written may be null; otherwise it receives the values as floats, before any encoding.
bool WriteSdsFile(const std::string& path, const SdsFileLayout& layout,
                  std::vector<std::vector<float>>* written) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    for (int i = 0; i < layout.nTraces; ++i) {
        SDS_TRACEINFO rec{};
        rec.srcX = layout.srcX0 + 100.0f * i;
        rec.recX = layout.recX0 + 25.0f * i;
        rec.srcY = layout.srcY;
        rec.recY = layout.recY;
        const int counters[2] = {i + 1, 1};
        SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, layout.axis, layout.format);
        // The byte count comes from the header just built and excludes its 80 bytes, so the zeros
        // fill precisely the sample area.
        const long long len = CSdsPC::GetTraceLenSDS(&h);
        std::fwrite(h.b, 1, 80, fp);
        const std::vector<unsigned char> zeros(static_cast<size_t>(len), 0);
        std::fwrite(zeros.data(), 1, zeros.size(), fp);
    }
    std::fclose(fp);
    CSdsPC f;
    if (!f.OnOpen(path.c_str(), 1)) return false;
    const int n = f.GetTraceLen();
    for (int i = 0; i < layout.nTraces; ++i) {
        std::vector<float> v(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            v[j] = static_cast<float>(100 + 10 * i + (j % 50));
        if (written) written->push_back(v);
        if (!f.SetTrace(i, v.data(), n)) return false;
    }
    return true;
}

StdoutCapture::StdoutCapture() : m_done(false) {
    char tmpl[] = "/tmp/sim25d_out_XXXXXX";
    const int fd = mkstemp(tmpl);
    m_file = tmpl;
    // Text still buffered belongs to the old stdout and must go there before descriptor 1 is
    // redirected. The old target is kept in m_saved, and fd can be closed because descriptor 1 now
    // holds the file open.
    std::fflush(stdout);
    m_saved = dup(1);
    dup2(fd, 1);
    close(fd);
}

// The first call flushes into the file and restores stdout, which ends the capture. Later calls
// just read the file again; m_done keeps them from using the closed m_saved.
std::string StdoutCapture::Text() {
    if (!m_done) {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        m_done = true;
    }
    const Bytes b = ReadFileBytes(m_file);
    return std::string(b.begin(), b.end());
}

StdoutCapture::~StdoutCapture() {
    // Restores stdout when the test never asked for the text, and does so before the file is
    // removed.
    Text();
    unlink(m_file.c_str());
}
