"""Prints a SEG-Y file as segyio reads it, for the layered-medium tests.

First line: "ok <traces> <samples> <interval in microseconds>"; then one line
per trace: source x, source y, receiver x, receiver y (coordinate scalar
applied), source and receiver elevation (elevation scalar applied), field
record number, and the samples.
"""
import sys

import segyio


def scaled(value, scalar):
    if scalar > 0:
        return value * scalar
    if scalar < 0:
        return value / -scalar
    return value


def main(path):
    with segyio.open(path, ignore_geometry=True) as f:
        print("ok", f.tracecount, len(f.samples), int(segyio.tools.dt(f)))
        for i in range(f.tracecount):
            h = f.header[i]
            xy = h[segyio.TraceField.SourceGroupScalar]
            z = h[segyio.TraceField.ElevationScalar]
            fields = [
                scaled(h[segyio.TraceField.SourceX], xy),
                scaled(h[segyio.TraceField.SourceY], xy),
                scaled(h[segyio.TraceField.GroupX], xy),
                scaled(h[segyio.TraceField.GroupY], xy),
                scaled(h[segyio.TraceField.SourceSurfaceElevation], z),
                scaled(h[segyio.TraceField.ReceiverGroupElevation], z),
                h[segyio.TraceField.FieldRecord],
            ]
            samples = " ".join(repr(float(v)) for v in f.trace[i])
            print(" ".join(str(v) for v in fields), samples)


if __name__ == "__main__":
    main(sys.argv[1])
