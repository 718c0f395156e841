"""First-arrival times by scikit-fmm's fast marching, for comparison.

usage: skfmm_times.py VELOCITY NX NZ SPACING SX SZ OUT [ORDER]
VELOCITY holds NZ rows of NX float32 velocities (m/s) at SPACING metres, the
first node at (0, 0); the source lies at (SX, SZ) in metres. OUT receives the
times (s) as float32 in the same layout. ORDER is the fast-marching order (1
or 2, default 2). Prints the seconds the fast marching took. Exits 77 when
scikit-fmm is missing.
"""
import sys
import time

try:
    import numpy as np
    import skfmm
except ImportError:
    sys.exit(77)


def main():
    path, nx, nz, d, sx, sz, out = sys.argv[1:8]
    nx, nz, d, sx, sz = int(nx), int(nz), float(d), float(sx), float(sz)
    order = int(sys.argv[8]) if len(sys.argv) > 8 else 2
    v = np.fromfile(path, dtype=np.float32).reshape(nz, nx).astype(np.float64)
    z, x = np.mgrid[0:nz, 0:nx] * d
    r = np.hypot(x - sx, z - sz)
    # Fast marching starts from a zero level set: a circle of two cells
    # around the source, inside which the medium is taken as uniform.
    r0 = 2.0 * d
    vs = v[int(round(sz / d)), int(round(sx / d))]
    start = time.perf_counter()
    t = skfmm.travel_time(r - r0, v, dx=d, order=order)
    print(time.perf_counter() - start)
    t = np.where(r < r0, r / vs, np.asarray(t) + r0 / vs)
    t.astype(np.float32).tofile(out)


main()
