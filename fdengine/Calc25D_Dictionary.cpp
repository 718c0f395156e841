// Named-stiffness dictionary: loading the file of body names with 21 moduli and applying a record to a cell.
#include "fdengine/Calc25D.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Longest piece of a line read at once; a longer line goes on in the next read,
// which counts as a line of its own.
constexpr int kMaxLineChars = 510;

// Scans one dictionary line of the form "name" c11 c12 ... c66 and returns how
// many items it yielded, counting as a formatted scan would: 0 when the line
// does not open with a quoted non-empty name, 1 for the name, plus one for each
// number read in turn. emptyName tells a line that opens with "" apart.
int ScanRecord(const char* line, std::string& name, double values[21], bool& emptyName) {
    emptyName = false;
    const char* p = line;
    if (*p != '"') return 0;
    const char* start = ++p;
    while (*p != '\0' && *p != '"')
        ++p;
    if (p == start) {
        emptyName = *p == '"';
        return 0;
    }
    name.assign(start, p);
    if (*p != '"') return 1; // no closing quote
    ++p;
    int count = 1;
    for (int k = 0; k < 21; ++k) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        values[k] = v;
        p = end;
        ++count;
    }
    return count;
}

} // namespace

bool CCalc25D::LoadFormUprFile(const char* path) {
    m_mapFormUpr.clear();
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;

    // The k-th number of a line belongs to the k-th (row, column) pair of the
    // upper triangle by rows; it is kept at its material-slot position.
    int slotOfNumber[21];
    for (int i = 0, k = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j)
            slotOfNumber[k++] = pos6x6[i][j];

    char line[kMaxLineChars + 1];
    int lineNumber = 0;
    std::vector<double> moduli(21, 0.0);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        ++lineNumber;
        if (line[0] == '#') continue;
        std::string name;
        double numbers[21];
        bool emptyName = false;
        const int count = ScanRecord(line, name, numbers, emptyName);
        if (emptyName) continue; // a record without a name is skipped silently
        if (count != 22) {
            u_Warning("%s:%d: Unknown syntax: Expected 22 values, got %d.\n", path, lineNumber, count);
            continue;
        }
        for (int k = 0; k < 21; ++k)
            moduli[slotOfNumber[k]] = numbers[k];
        m_mapFormUpr.emplace(name, moduli); // the first record of a name wins
    }
    std::fclose(file);
    return true;
}

bool CCalc25D::SetFormUprFromDict(const char* name) {
    if (name == nullptr) return false;
    const auto found = m_mapFormUpr.find(name);
    if (found == m_mapFormUpr.end() || found->second.size() != 21) return false;
    const std::vector<double>& value = found->second;
    const double toPa = 1e9; // the file holds GPa

    if (!m_bHorizontalLayers && !m_b3dRotation) {
        for (int k = 0; k < 21; ++k)
            m_pC[k][m_nCurModel] = static_cast<float>(value[k] * toPa);
        return true;
    }

    // Turn the stiffness about the vertical axis by the task's azimuth with the
    // Bond stress transformation C' = M C M^T.
    const double phi = m_fAzimuth * (4.0 * std::atan(1.0)) / 180.0;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double M[6][6] = {
        {c * c, s * s, 0, 0, 0, 2 * c * s},
        {s * s, c * c, 0, 0, 0, -2 * c * s},
        {0, 0, 1, 0, 0, 0},
        {0, 0, 0, c, -s, 0},
        {0, 0, 0, s, c, 0},
        {-c * s, c * s, 0, 0, 0, c * c - s * s},
    };
    double C[6][6];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            C[i][j] = value[pos6x6[i][j]];
    double MC[6][6];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
                sum += M[i][k] * C[k][j];
            MC[i][j] = sum;
        }
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
                sum += MC[i][k] * M[j][k];
            m_pC[pos6x6[i][j]][m_nCurModel] = static_cast<float>(sum * toPa);
        }
    return true;
}
