// Helpers of the tests of whole-file operations.
#include "GridTestSupport.h"

#include <csignal>
#include <cstdio>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>

// Runs the script with stderr merged into stdout, so output carries its error text too. Returns -1
// if the pipe cannot be opened or the child does not exit normally, the script's own status if
// that is nonzero, and 0 once the lines are parsed. Traces are appended to file, so pass an empty
// one.
int ReadWithSegyio(const std::string& path, SegyioFile& file, std::string& output) {
    const std::string script = std::string(SIM25D_FIXTURE_DIR) + "/../tracefiles/segyio_dump.py";
    const std::string cmd = std::string(SIM25D_SYSTEM_PYTHON) + " '" + script + "' '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    output.clear();
    while (std::fgets(buf, sizeof(buf), pipe))
        output += buf;
    // The pipe is read to its end first; closing it earlier could stop the script in the middle of
    // its output.
    const int status = pclose(pipe);
    if (!WIFEXITED(status)) return -1;
    if (WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "file")
            in >> file.traceCount >> file.samples >> file.interval >> file.format >> file.sorting >>
                file.binTraces;
        else if (key == "trace") {
            SegyioTrace t;
            in >> t.seqLine >> t.seqFile >> t.fieldRecord >> t.traceNumber >> t.sourcePoint >> t.cdp >>
                t.cdpTrace >> t.offset >> t.scalar >> t.sx >> t.sy >> t.gx >> t.gy >> t.sampleCount >>
                t.interval;
            double v;
            // The samples fill the rest of the line, so the failed read at its end stops the loop.
            while (in >> v)
                t.samples.push_back(v);
            file.traces.push_back(t);
        }
    }
    return 0;
}

// Stops at a zero byte, after n bytes or at the end of b, so an offset past the end gives an empty
// string.
std::string TextAt(const Bytes& b, size_t off, size_t n) {
    std::string s;
    for (size_t i = off; i < off + n && i < b.size() && b[i] != 0; ++i)
        s += static_cast<char>(b[i]);
    return s;
}

FileSizeLimit::FileSizeLimit(long long bytes) {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    m_cur = static_cast<long long>(old.rlim_cur);
    m_max = static_cast<long long>(old.rlim_max);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered; an unprivileged process could not raise a lowered hard limit
    // again.
    lim.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit lim;
    lim.rlim_cur = static_cast<rlim_t>(m_cur);
    lim.rlim_max = static_cast<rlim_t>(m_max);
    // The limit goes back before the handler, so no write can meet the low limit with the signal
    // active again.
    setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, m_handler);
}

// The factors are exact in binary, so small indices compare without tolerance: i = 1, j = 2 gives
// 0.5 - 3.5 + 1 = -2.
float GridValue2D(int i, int j) {
    return 0.25f * static_cast<float>(j) - 3.5f * static_cast<float>(i) + 1.0f;
}

std::vector<SDS_TRACEINFO> GridRecords(int nx, int shot) {
    std::vector<SDS_TRACEINFO> recs(static_cast<size_t>(nx));
    for (int i = 0; i < nx; ++i) {
        SDS_TRACEINFO& r = recs[i];
        r = SDS_TRACEINFO{};
        r.srcX = 100.0f + 10.0f * i + 1000.0f * shot;
        r.srcY = 20.0f * i;
        r.recX = 500.0f + 25.0f * i;
        r.recY = -30.0f - 5.0f * i;
        r.nPart = shot;
        r.nTraceInRecord = i + 1;
    }
    return recs;
}

bool WriteGridFile(const std::string& path, int nx, int nt, double dt, int shot) {
    std::vector<float> grid(static_cast<size_t>(nx) * nt);
    // Rows are samples and columns are traces. The shot adds 100 to each value, which tells files
    // of different shots apart.
    for (int j = 0; j < nt; ++j)
        for (int i = 0; i < nx; ++i)
            grid[static_cast<size_t>(j) * nx + i] = GridValue2D(i, j) + 100.0f * shot;
    std::vector<SDS_TRACEINFO> recs = GridRecords(nx, shot);
    CSdsPC w;
    return w.OnSave(path.c_str(), grid.data(), CRectR(0, 0, nx - 1, (nt - 1) * dt), CSizeN(nx, nt), 0, 0,
                    false, recs.data(), DATAUNIT_MSEC);
}
