// Reading SEG-Y files through segyio.
#include "SegyReadback.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

// Runs the dump script in a child Python process, collects everything it prints and parses that
// text as numbers separated by white space: four file values, then for each trace its header
// fields and its samples. The order of the extractions is the format, so script and parser must
// change together.
bool ReadWithSegyio(const std::string& path, SegyReadback& out) {
    const std::string command =
        std::string(SIM25D_SYSTEM_PYTHON) + " '" + SIM25D_SEGY_DUMP + "' '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot start " << command;
        return false;
    }
    std::string text;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe.get())) > 0)
        text.append(buffer, n);
    // release() gives up ownership first, so the pipe is closed once, here, where the exit status
    // can still be read.
    const int status = pclose(pipe.release());
    if (status != 0) {
        ADD_FAILURE() << "segyio cannot read " << path << ":\n" << text;
        return false;
    }
    std::istringstream in(text);
    out = SegyReadback();
    in >> out.traces >> out.samples >> out.intervalMicro >> out.format;
    for (int t = 0; t < out.traces && in; ++t) {
        SegyTraceHeader h;
        in >> h.sequence >> h.fieldRecord >> h.group >> h.traceInGroup >> h.coordinateScaler >>
            h.elevationScaler >> h.sourceX >> h.sourceY >> h.receiverX >> h.receiverY >> h.offset >>
            h.sourceElevation >> h.receiverElevation >> h.samples >> h.intervalMicro;
        std::vector<float> samples(static_cast<size_t>(out.samples));
        for (float& v : samples)
            in >> v;
        out.headers.push_back(h);
        out.data.push_back(samples);
    }
    // A failed extraction leaves the stream failed, so output that is too short or not numeric
    // ends here.
    if (!in || static_cast<int>(out.headers.size()) != out.traces) {
        ADD_FAILURE() << "unexpected segyio output for " << path << ":\n" << text.substr(0, 2000);
        return false;
    }
    return true;
}
