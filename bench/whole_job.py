"""Runs the whole job of a shot in a homogeneous full space with two builds of
the program, in interleaved rounds, and prints per build: the wall time of
the job started as the README's first command (one process, all processors)
and with the best split (several processes of a few threads each), the
processor time of process 0 in the split run, and the bytes that the
snapshot phase reads against the bytes of the plane snapshots it sums.

  python3 bench/whole_job.py BEFORE_PROGRAM AFTER_PROGRAM [--rounds 2] \\
      [--record 1.0] [--processes 17] [--threads 2] [--workdir /tmp/whole-job]

The job: 81 planes (161 k2 folded onto their magnitudes) of 317 x 217 cells
(2000 x 1000 m at 10 m and the absorbing border), a 10 Hz Ricker shot in the
middle, 37 receivers on each of two lines 200 m apart, a record of --record
seconds and the snapshots of two times. Every run starts in a fresh folder.
Open MPI's launcher is called with --bind-to none (it would bind each of a
few ranks to one core); MPICH's with -bind-to none likewise.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

PLANE_K2 = 0.084
K2_COUNT = 161

# The shell that starts the program on each rank keeps the program's
# processor time and input counters once it has reaped it.
WRAPPER = ('"$@"; rc=$?; r=${OMPI_COMM_WORLD_RANK:-${PMI_RANK:-0}}; '
           'cat /proc/$$/stat > stat-$r.txt; cat /proc/$$/io > io-$r.txt; exit $rc')


def model_text(record):
    receivers = " ".join("%d 300" % x for x in range(100, 1901, 50))
    half = record / 2
    return ("lbh= 'FullSpace'\nlbx= 0 2000 10\nlby= 0 1000 10\nlbt= 0 %g 0.001\n"
            "gx= 0 2000 10\ngy= 0 1000 10\ngt= 0 %g 0.001\n"
            "fx= 100 1900 50\nfz= 0 0 0\nfy= 0 0 100\nft= 0 %g 0.002\n"
            "sx= 1000 1000 10\nsz= 500 500 0\nsy= 0 0 40\nst= 0 30 10\n"
            "hx= 0 2000 10\nhy= 0 1000 10\nht= %g %g %g\nmx= 0 0 2000\n"
            "gcn= 1 0 0 0 1\ngcr= -1 0 0 1 524288 96\n"
            "afx= afz= %s\nasx= asz= 1000 500\n"
            "lh= 'Space' lx= lz= -10 -10 2010 -10 2010 1010 -10 1010 lp= 3000 lq= 2200 lr= 1730\n"
            "ver5.0\nPrSig=1\n") % (record, record, record, half, record, half, receivers)


def task_text(task_type, threads):
    text = ("[TASK]\ntaskType = %s\n[modeling]\nModel Name = fullspace.vek\n[2.5D]\n"
            "dx = 10\ndz = 10\ndt = 0.001\nFirst k2 = -%g\nLast k2 = %g\nNumber of k2 = %d\n"
            "Snap Every = 1\nFirst line Y = 0\nLast line Y = 200\nNumber of lines = 2\n"
            "[Merge]\nDelete Temporary = 0\n") % (task_type, PLANE_K2, PLANE_K2, K2_COUNT)
    if threads:
        text += "[optimization]\nthreads per process = %d\n" % threads
    return text


def prepare(folder, record, task_type, threads):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "fullspace.vek"), "w") as f:
        f.write(model_text(record))
    with open(os.path.join(folder, "runtask.ini"), "w") as f:
        f.write(task_text(task_type, threads))


def launcher():
    out = subprocess.run(["mpirun", "--version"], capture_output=True, text=True).stdout
    if "Open MPI" in out:
        return ["mpirun", "--allow-run-as-root", "--oversubscribe", "--bind-to", "none"]
    return ["mpirun", "-bind-to", "none"]


def run(folder, command):
    start = time.monotonic()
    with open(os.path.join(folder, "output.txt"), "w") as out:
        code = subprocess.run(command, cwd=folder, stdout=out, stderr=subprocess.STDOUT).returncode
    seconds = time.monotonic() - start
    if code != 0:
        sys.exit("%s failed with %d in %s" % (" ".join(command), code, folder))
    return seconds


def wrapped(program):
    return ["sh", "-c", WRAPPER, "sh", program]


def child_cpu_seconds(folder, rank):
    fields = open(os.path.join(folder, "stat-%d.txt" % rank)).read().rsplit(")", 1)[1].split()
    # Fields 16 and 17 of the file (cutime, cstime): the reaped program's time.
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[13]) + int(fields[14])) / ticks


def read_counters(folder, rank):
    values = {}
    for line in open(os.path.join(folder, "io-%d.txt" % rank)):
        key, value = line.split(":")
        values[key.strip()] = int(value)
    return values


def plane_snapshot_bytes(folder):
    total = 0
    for root, _, files in os.walk(os.path.join(folder, "fullspace")):
        # The plane snapshots lie in the shot folders; the sums beside them end in .sgy.
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files
                     if f.startswith("snap_") and f.endswith(".qvf"))
    return total


def measure(program, workdir, tag, args):
    """One round of one build: the README command, the split and the snapshot phase."""
    result = {}
    folder = os.path.join(workdir, tag + "-readme")
    prepare(folder, args.record, "all", 0)
    result["readme s"] = run(folder, [program])

    folder = os.path.join(workdir, tag + "-split")
    prepare(folder, args.record, "all", args.threads)
    result["split s"] = run(folder, launcher() + ["-n", str(args.processes)] + wrapped(program))
    result["process 0 cpu s"] = child_cpu_seconds(folder, 0)

    # The snapshot phase alone, on the planes the split run left.
    with open(os.path.join(folder, "runtask.ini"), "w") as f:
        f.write(task_text("snapshots", args.threads))
    for name in os.listdir(folder):
        if name.startswith(("stat-", "io-")):
            os.remove(os.path.join(folder, name))
    result["snapshot phase s"] = run(folder, wrapped(program))
    counters = read_counters(folder, 0)
    planes = plane_snapshot_bytes(folder)
    result["snapshot rchar / plane snapshot bytes"] = counters["rchar"] / planes
    result["plane snapshot MB"] = planes / 1e6
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--record", type=float, default=1.0)
    parser.add_argument("--processes", type=int, default=17)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--workdir", default="/tmp/whole-job")
    args = parser.parse_args()
    programs = {"before": os.path.abspath(args.before), "after": os.path.abspath(args.after)}
    results = {"before": [], "after": []}
    for r in range(args.rounds):
        order = ["before", "after"] if r % 2 == 0 else ["after", "before"]
        for build in order:
            results[build].append(measure(programs[build], args.workdir, build, args))
            print("round %d %s: %s" % (r + 1, build, results[build][-1]), flush=True)
    print("\nmedian over %d rounds (record %g s, split %d x %d threads)"
          % (args.rounds, args.record, args.processes, args.threads))
    print("%-40s %12s %12s %8s" % ("", "before", "after", "ratio"))
    for key in results["before"][0]:
        b = statistics.median(x[key] for x in results["before"])
        a = statistics.median(x[key] for x in results["after"])
        print("%-40s %12.4g %12.4g %8.3g" % (key, b, a, a / b if b else float("nan")))


if __name__ == "__main__":
    main()
