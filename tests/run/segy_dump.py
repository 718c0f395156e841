"""Prints a SEG-Y file as segyio reads it, for the tests' independent read-back.

Line 1: trace count, samples per trace, sample interval (microseconds) and
sample format code of the binary header. Then one line per trace: its header
fields (see FIELDS) followed by its samples.
"""
import sys

import segyio

F = segyio.TraceField
FIELDS = [F.TRACE_SEQUENCE_FILE, F.FieldRecord, F.CDP, F.CDP_TRACE, F.SourceGroupScalar, F.ElevationScalar,
          F.SourceX, F.SourceY, F.GroupX, F.GroupY, F.offset, F.SourceSurfaceElevation,
          F.ReceiverGroupElevation, F.TRACE_SAMPLE_COUNT, F.TRACE_SAMPLE_INTERVAL]

with segyio.open(sys.argv[1], ignore_geometry=True) as f:
    print(f.tracecount, len(f.samples), f.bin[segyio.BinField.Interval], f.bin[segyio.BinField.Format])
    for i in range(f.tracecount):
        header = f.header[i]
        values = [str(header[k]) for k in FIELDS] + [repr(float(v)) for v in f.trace[i]]
        print(" ".join(values))
