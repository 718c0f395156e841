// Plane snapshots held between the uses of one snapshot sum.
#include "run/PlaneSnapshotCache.h"

#include <unistd.h>

bool CPlaneSnapshotCache::Take(double plane, const float*& re, const float*& im) {
    re = im = nullptr;
    Entry& e = m_entries[plane];
    const size_t bytes = 2 * m_nCells * sizeof(float);
    if (!e.re) {
        std::unique_ptr<float[]> r, i;
        if (!m_reader(plane, r, i)) return false;
        if (e.uses > 1 && m_nHeld + bytes <= m_nBudget) {
            e.re = std::move(r);
            e.im = std::move(i);
            m_nHeld += bytes;
        } else {
            m_re = std::move(r);
            m_im = std::move(i);
            re = m_re.get();
            im = m_im.get();
            --e.uses;
            return true;
        }
    }
    re = e.re.get();
    im = e.im.get();
    if (--e.uses <= 0) {
        // The last use: the data move out of the held set and live until the next Take.
        m_re = std::move(e.re);
        m_im = std::move(e.im);
        m_nHeld -= bytes;
    }
    return true;
}

size_t SnapshotCacheBudget() {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<size_t>(pages) / 4 * static_cast<size_t>(size);
}
