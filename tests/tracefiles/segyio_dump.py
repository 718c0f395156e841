"""Prints what the segyio library reads from a SEG-Y file, one item per line:
binary-header fields, then per trace its header keys and all its samples.

Usage: segyio_dump.py FILE
Exit code 77 when segyio is not installed.
"""
import sys

try:
    import segyio
except ImportError:
    sys.exit(77)

KEYS = [
    segyio.TraceField.TRACE_SEQUENCE_LINE,
    segyio.TraceField.TRACE_SEQUENCE_FILE,
    segyio.TraceField.FieldRecord,
    segyio.TraceField.TraceNumber,
    segyio.TraceField.EnergySourcePoint,
    segyio.TraceField.CDP,
    segyio.TraceField.CDP_TRACE,
    segyio.TraceField.offset,
    segyio.TraceField.SourceGroupScalar,
    segyio.TraceField.SourceX,
    segyio.TraceField.SourceY,
    segyio.TraceField.GroupX,
    segyio.TraceField.GroupY,
    segyio.TraceField.TRACE_SAMPLE_COUNT,
    segyio.TraceField.TRACE_SAMPLE_INTERVAL,
]


def main(path):
    with segyio.open(path, "r", ignore_geometry=True) as f:
        print("file", f.tracecount, len(f.samples), f.bin[segyio.BinField.Interval],
              f.bin[segyio.BinField.Format], f.bin[segyio.BinField.SortingCode],
              f.bin[segyio.BinField.Traces])
        for i in range(f.tracecount):
            h = f.header[i]
            print("trace", " ".join(str(h[k]) for k in KEYS), " ".join(repr(float(v)) for v in f.trace[i]))


if __name__ == "__main__":
    main(sys.argv[1])
