// A SEG-Y file as segyio reads it (Debian's python3), the tests' independent
// reader of the files the program writes.
#pragma once

#include <string>
#include <vector>

struct SegyTraceHeader {
    int sequence, fieldRecord, group, traceInGroup;
    int coordinateScaler, elevationScaler;
    int sourceX, sourceY, receiverX, receiverY, offset;
    int sourceElevation, receiverElevation;
    int samples, intervalMicro;
};

struct SegyReadback {
    int traces = 0, samples = 0, intervalMicro = 0, format = 0;
    std::vector<SegyTraceHeader> headers;
    std::vector<std::vector<float>> data; // data[trace][sample]
};

// Reads path through segyio; false (with a test failure naming the file)
// when segyio cannot read it.
bool ReadWithSegyio(const std::string& path, SegyReadback& out);
