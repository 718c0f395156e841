// The plane snapshots that one snapshot sum reads, each file read once: a
// plane that serves several k2 of the sum (k and -k read the plane of |k|)
// stays in memory from its first use to its last, as long as it fits.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

class CPlaneSnapshotCache {
  public:
    // Reads the real and imaginary snapshot of a plane; false after a message.
    using Reader =
        std::function<bool(double plane, std::unique_ptr<float[]>& re, std::unique_ptr<float[]>& im)>;

    // cells: values of one snapshot; budget: the most bytes kept at once.
    CPlaneSnapshotCache(size_t cells, size_t budget, Reader reader)
        : m_nCells(cells), m_nBudget(budget), m_reader(std::move(reader)) {}

    // Announces one more use of the plane; every use must be announced
    // before the first Take.
    void Expect(double plane) { ++m_entries[plane].uses; }

    // The plane's two snapshots for one use, read when they are not held;
    // null after a failed read. They stay valid until the next Take.
    bool Take(double plane, const float*& re, const float*& im);

  private:
    struct Entry {
        int uses = 0;
        std::unique_ptr<float[]> re, im;
    };
    size_t m_nCells, m_nBudget, m_nHeld = 0;
    Reader m_reader;
    std::map<double, Entry> m_entries;
    // The planes of the last use that are not kept.
    std::unique_ptr<float[]> m_re, m_im;
};

// Bytes a snapshot sum may keep: a quarter of the memory available now.
size_t SnapshotCacheBudget();
