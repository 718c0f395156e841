"""Prints what the segyio library reads from a SEG-Y file, one item per line.

Usage: segyio_check.py FILE
Exit code 77 when segyio is not installed.
"""
import sys

try:
    import segyio
except ImportError:
    sys.exit(77)


def main(path):
    with segyio.open(path, "r", ignore_geometry=True) as f:
        print("tracecount", f.tracecount)
        print("samples", len(f.samples))
        print("interval", f.bin[segyio.BinField.Interval])
        print("format", f.bin[segyio.BinField.Format])
        print("units", f.bin[segyio.BinField.MeasurementSystem])
        for i in range(f.tracecount):
            h = f.header[i]
            t = f.trace[i]
            print("trace", i,
                  h[segyio.TraceField.SourceX], h[segyio.TraceField.SourceY],
                  h[segyio.TraceField.GroupX], h[segyio.TraceField.GroupY],
                  h[segyio.TraceField.offset], h[segyio.TraceField.SourceGroupScalar],
                  h[segyio.TraceField.TRACE_SAMPLE_INTERVAL],
                  repr(float(t[0])), repr(float(t[1])), repr(float(t[len(t) - 1])))


if __name__ == "__main__":
    main(sys.argv[1])
