"""Runs two builds of fdengine_bench in interleaved rounds on a shared machine
and prints the median cell rate (or bandwidth) of every benchmark in each, and
their ratio.

  python3 bench/compare.py BEFORE_BENCH AFTER_BENCH --rounds 5 \\
      --filter 'BM_OrthoPlaneSteps/(1|32)/' [--min-time 0.5]

A round runs each binary once over all the filtered benchmarks; the order of
the two alternates from round to round, so a change in the machine's load
weighs on both alike.
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile


def run(binary, pattern, min_time):
    # The planes print to standard output, so the report goes to a file.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_min_time=%g" % min_time,
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, check=True)
        report = json.load(open(out.name))
    rates = {}
    for b in report["benchmarks"]:
        name = b["name"].split("/min_time")[0]
        value = b.get("cells/s", b.get("GB/s"))
        if value is not None and "error_occurred" not in b:
            rates[name] = value
    return rates


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--filter", default=".")
    parser.add_argument("--min-time", type=float, default=0.5)
    args = parser.parse_args()

    samples = {"before": {}, "after": {}}
    for r in range(args.rounds):
        order = ("before", "after") if r % 2 == 0 else ("after", "before")
        for which in order:
            binary = args.before if which == "before" else args.after
            for name, value in run(binary, args.filter, args.min_time).items():
                samples[which].setdefault(name, []).append(value)
        print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)

    names = sorted(set(samples["before"]) | set(samples["after"]))
    print("%-34s %14s %14s %7s" % ("benchmark", "before", "after", "ratio"))
    for name in names:
        b = samples["before"].get(name)
        a = samples["after"].get(name)
        mb = statistics.median(b) if b else None
        ma = statistics.median(a) if a else None
        unit = 1.0 if "Triad" in name else 1e-6
        fmt = lambda v: "%14.1f" % (v * unit) if v is not None else "%14s" % "-"
        ratio = "%7.2f" % (ma / mb) if mb and ma else "%7s" % "-"
        print("%-34s %s %s %s" % (name, fmt(mb), fmt(ma), ratio))
    print("(cells/s in millions; the stream triad in GB/s; medians of %d rounds)" % args.rounds)


if __name__ == "__main__":
    main()
