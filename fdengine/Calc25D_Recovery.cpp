// Recovery files: the complete state of one plane in the middle of its time loop
// (time, wave number, shot, wavefield, the trace buffers recorded so far and the
// memories of the absorbing layer and of the relaxation mechanisms), so that an
// interrupted plane continues exactly where it stopped.
//
// Layout, host byte order, no padding, n = nx*nz cells, count floats per buffer:
//   0             double  simulation time t, s
//   8             double  wave number k2 of the plane, 1/m
//   16            int32   shot
//   20            72*n    wavefield, 9 complex<float> per cell in memory order
//   20 + 72n      32*count  the eight trace buffers one after the other
//   then          the layer memories when the plane has a perfectly matched
//                 layer (complex<float> arrays in the order of LayerMemories),
//                 and the relaxation memory variables when it has mechanisms
//                 (48 bytes per cell and mechanism, cell-major)
//   end - 8       double  t again, the end mark of a complete file
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"

namespace {

constexpr long long kHeaderBytes = 8 + 8 + 4;

std::string RecoveryName(int shot, const char* folder, double k2) {
    char k2Text[64];
    std::snprintf(k2Text, sizeof(k2Text), "%.5f", k2);
    std::string number(k2Text);
    // Trailing zeros go, then a bare decimal point: 0.00120 -> 0.0012, 1.50000 -> 1.5, 0.00000 -> 0.
    while (!number.empty() && number.back() == '0')
        number.pop_back();
    if (!number.empty() && number.back() == '.') number.pop_back();
    std::string name(folder ? folder : "");
    name += '/';
    name += "recovery-" + std::to_string(shot) + "(k2=" + number + ")";
    return name;
}

bool BuffersValid(float** arrays, int count) {
    if (count < 0) return false;
    if (count == 0) return true;
    if (!arrays) return false;
    for (int i = 0; i < CCalc25D::kRecoveryArrays; ++i)
        if (!arrays[i]) return false;
    return true;
}

// Outcome of reading one recovery file.
enum class ReadResult { kMissing, kRejected, kRead };

long long FileSize(FILE* fp) {
    if (fseeko(fp, 0, SEEK_END) != 0) return -1;
    const long long size = static_cast<long long>(ftello(fp));
    if (fseeko(fp, 0, SEEK_SET) != 0) return -1;
    return size;
}

// A block of plane state beyond the wavefield and the trace buffers. Layer
// memories are held row by row in memory and stored in the edge order of the
// layer's arrays (CPml25D), so a block of a strip names its strip.
struct StateBlock {
    void* data;
    size_t bytes;
    bool layer = false;
    CPml25D::Strip strip = CPml25D::kLeft;
};

// Layer memories of a plane whose strips were allocated for its grid: side
// strips (width*nz values each), then top and bottom strips (width*nx each).
void LayerMemories(std::vector<StateBlock>& blocks, int gridX, int gridZ) {
    if (!g_bUsePML || pml.width <= 0 || pml.nx != gridX || pml.nz != gridZ) return;
    using Cf = std::complex<float>;
    const CPml25D::Strip L = CPml25D::kLeft, R = CPml25D::kRight, T = CPml25D::kTop, B = CPml25D::kBottom;
    const std::pair<Cf*, CPml25D::Strip> memories[] = {
        {pml.pmlU1L, L},   {pml.pmlU2L, L},   {pml.pmlU3L, L},   {pml.pmlU1R, R},   {pml.pmlU2R, R},
        {pml.pmlU3R, R},   {pml.pmlT11L, L},  {pml.pmlT13L, L},  {pml.pmlT12L, L},  {pml.pmlT11R, R},
        {pml.pmlT13R, R},  {pml.pmlT12R, R},  {pml.pmlX8[0], L}, {pml.pmlX8[1], R}, {pml.pmlX8[2], L},
        {pml.pmlX8[3], R}, {pml.pmlX8[4], L}, {pml.pmlX8[5], R}, {pml.pmlX8[6], L}, {pml.pmlX8[7], R},
        {pml.pmlU1T, T},   {pml.pmlU2T, T},   {pml.pmlU3T, T},   {pml.pmlU1B, B},   {pml.pmlU2B, B},
        {pml.pmlU3B, B},   {pml.pmlT33T, T},  {pml.pmlT13T, T},  {pml.pmlT23T, T},  {pml.pmlT33B, B},
        {pml.pmlT13B, B},  {pml.pmlT23B, B},  {pml.pmlZ8[0], T}, {pml.pmlZ8[1], B}, {pml.pmlZ8[2], T},
        {pml.pmlZ8[3], B}, {pml.pmlZ8[4], T}, {pml.pmlZ8[5], B}, {pml.pmlZ8[6], T}, {pml.pmlZ8[7], B}};
    for (const auto& [a, strip] : memories)
        if (a) blocks.push_back({a, pml.Length(strip) * sizeof(Cf), true, strip});
}

// Writes a state block in its file order; false on a short write.
bool WriteBlock(const StateBlock& b, FILE* fp) {
    if (!b.layer) return std::fwrite(b.data, 1, b.bytes, fp) == b.bytes;
    std::vector<std::complex<float>> edge(b.bytes / sizeof(std::complex<float>));
    pml.ToEdgeOrder(b.strip, static_cast<const std::complex<float>*>(b.data), edge.data());
    return std::fwrite(edge.data(), 1, b.bytes, fp) == b.bytes;
}

// Commits a block read from a file (in file order) to the plane's state.
void CommitBlock(const StateBlock& b, const unsigned char* file) {
    if (!b.layer) {
        std::memcpy(b.data, file, b.bytes);
        return;
    }
    std::vector<std::complex<float>> edge(b.bytes / sizeof(std::complex<float>));
    std::memcpy(static_cast<void*>(edge.data()), file, b.bytes);
    pml.FromEdgeOrder(b.strip, edge.data(), static_cast<std::complex<float>*>(b.data));
}

} // namespace

// State blocks written after the trace buffers: layer and relaxation memories.
static std::vector<StateBlock> ExtraState(CCalc25D& calc) {
    std::vector<StateBlock> blocks;
    LayerMemories(blocks, calc.m_nx, calc.m_nz);
    if (calc.m_pViscoG && calc.m_nL > 0)
        blocks.push_back(
            {calc.m_pViscoG, static_cast<size_t>(calc.m_nL) * calc.m_nx * calc.m_nz * sizeof(TViscoG)});
    return blocks;
}

bool CCalc25D::RecoveryFilePath(int shot, const char* folder, char* out, size_t outSize) {
    const std::string name = RecoveryName(shot, folder, m_dK2);
    if (!out || outSize == 0) return false;
    if (name.size() + 1 > outSize) {
        out[0] = '\0';
        u_Error("Error! The recovery file name in folder '%.200s...' is longer than %zu characters.\n",
                folder ? folder : "", outSize - 1);
        return false;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

bool CCalc25D::SaveRecoveryInfo(double t, int shot, const char* folder, float** arrays, int count) {
    if (!m_pField || !BuffersValid(arrays, count)) {
        u_Error("Error! Recovery file not saved: the plane has no wavefield or the %d trace buffers of %d "
                "values are missing.\n",
                kRecoveryArrays, count);
        return false;
    }
    const std::string name = RecoveryName(shot, folder, m_dK2);
    const std::string backup = name + ".bak";
    // The previous state survives as the backup until the new file is complete.
    std::remove(backup.c_str());
    std::rename(name.c_str(), backup.c_str());

    FILE* fp = std::fopen(name.c_str(), "wb");
    if (!fp) {
        u_Error("Error! Recovery file '%s' cannot be created: %s.\n", name.c_str(), std::strerror(errno));
        return false;
    }
    const size_t cells = static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz);
    const double k2 = m_dK2;
    const int32_t shot32 = shot;
    bool ok = std::fwrite(&t, sizeof(t), 1, fp) == 1 && std::fwrite(&k2, sizeof(k2), 1, fp) == 1 &&
              std::fwrite(&shot32, sizeof(shot32), 1, fp) == 1 &&
              std::fwrite(m_pField, sizeof(std::complex<float>), 9 * cells, fp) == 9 * cells;
    for (int i = 0; ok && count > 0 && i < kRecoveryArrays; ++i)
        ok = std::fwrite(arrays[i], sizeof(float), static_cast<size_t>(count), fp) ==
             static_cast<size_t>(count);
    for (const StateBlock& b : ExtraState(*this))
        ok = ok && WriteBlock(b, fp);
    ok = ok && std::fwrite(&t, sizeof(t), 1, fp) == 1;
    ok = (std::fclose(fp) == 0) && ok;
    if (!ok) {
        // A torn file would only be refused on loading; the backup holds the last state.
        std::remove(name.c_str());
        u_Error("Error! Recovery file '%s' could not be written completely (disk full?).\n", name.c_str());
    }
    return ok;
}

bool CCalc25D::LoadRecoveryInfo(double& t, int shot, const char* folder, float** arrays, int count,
                                bool backup) {
    if (!BuffersValid(arrays, count)) {
        u_Error("Error! Recovery file not loaded: the %d trace buffers of %d values are missing.\n",
                kRecoveryArrays, count);
        return false;
    }
    const size_t cells = m_pField ? static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz) : 0;
    const size_t buffers = static_cast<size_t>(count) * kRecoveryArrays;
    const std::vector<StateBlock> extra = ExtraState(*this);
    size_t extraBytes = 0;
    for (const StateBlock& b : extra)
        extraBytes += b.bytes;
    const long long expected = kHeaderBytes + 72LL * static_cast<long long>(cells) + 4LL * buffers +
                               static_cast<long long>(extraBytes) + 8;

    // Everything is read into temporary storage and committed only after every
    // check has passed, so a refused file leaves the wavefield, the buffers and t
    // as they were.
    std::vector<std::complex<float>> field;
    std::vector<float> traces;
    std::vector<unsigned char> memories;
    double t0 = 0.0;

    auto read = [&](const std::string& name, std::string& reason) {
        FILE* fp = std::fopen(name.c_str(), "rb");
        if (!fp) return ReadResult::kMissing;
        char text[160];
        ReadResult result = ReadResult::kRejected;
        double k2 = 0.0, tEnd = 0.0;
        int32_t fileShot = 0;
        const long long size = FileSize(fp);
        if (!m_pField) {
            reason = "cannot be loaded into a plane without a wavefield";
        } else if (size != expected) {
            std::snprintf(text, sizeof(text),
                          "has %lld bytes where a plane of %d x %d cells with %d samples "
                          "per buffer needs %lld (truncated or foreign)",
                          size, m_nx, m_nz, count, expected);
            reason = text;
        } else if (std::fread(&t0, sizeof(t0), 1, fp) != 1 || std::fread(&k2, sizeof(k2), 1, fp) != 1 ||
                   std::fread(&fileShot, sizeof(fileShot), 1, fp) != 1) {
            reason = "cannot be read";
        } else if (!(k2 == m_dK2) || fileShot != shot) {
            std::snprintf(text, sizeof(text), "belongs to shot %d, k2 = %.9g, not to shot %d, k2 = %.9g",
                          static_cast<int>(fileShot), k2, shot, m_dK2);
            reason = text;
        } else {
            try {
                field.resize(9 * cells);
                traces.resize(buffers);
                memories.resize(extraBytes);
            } catch (const std::bad_alloc&) {
                field.clear();
                traces.clear();
                memories.clear();
            }
            if (field.size() != 9 * cells || traces.size() != buffers || memories.size() != extraBytes) {
                reason = "cannot be read: Memory Allocation Error";
            } else if (std::fread(field.data(), sizeof(std::complex<float>), field.size(), fp) !=
                           field.size() ||
                       std::fread(traces.data(), sizeof(float), traces.size(), fp) != traces.size() ||
                       std::fread(memories.data(), 1, memories.size(), fp) != memories.size() ||
                       std::fread(&tEnd, sizeof(tEnd), 1, fp) != 1) {
                reason = "is truncated";
            } else if (!(tEnd == t0)) {
                std::snprintf(text, sizeof(text), "is torn (end mark %.9g s, start %.9g s)", tEnd, t0);
                reason = text;
            } else {
                result = ReadResult::kRead;
            }
        }
        std::fclose(fp);
        return result;
    };

    const std::string name = RecoveryName(shot, folder, m_dK2);
    bool refused = false;
    bool loaded = false;
    std::string loadedName;
    for (int attempt = backup ? 1 : 0; attempt < 2 && !loaded; ++attempt) {
        const std::string path = attempt == 0 ? name : name + ".bak";
        std::string reason;
        const ReadResult r = read(path, reason);
        if (r == ReadResult::kRead) {
            loaded = true;
            loadedName = path;
        } else if (r == ReadResult::kRejected) {
            refused = true;
            u_Warning("Warning! Recovery file '%s' %s; it is not used.\n", path.c_str(), reason.c_str());
        }
    }

    if (!loaded) {
        for (int i = 0; count > 0 && i < kRecoveryArrays; ++i)
            std::memset(arrays[i], 0, sizeof(float) * static_cast<size_t>(count));
        if (refused)
            u_Warning("Warning! No usable recovery file for shot %d, k2 = %g: the plane starts from the "
                      "beginning.\n",
                      shot, m_dK2);
        return false;
    }
    std::memcpy(static_cast<void*>(m_pField), field.data(), field.size() * sizeof(std::complex<float>));
    for (int i = 0; count > 0 && i < kRecoveryArrays; ++i)
        std::memcpy(arrays[i], traces.data() + static_cast<size_t>(i) * count, sizeof(float) * count);
    size_t offset = 0;
    for (const StateBlock& b : extra) {
        CommitBlock(b, memories.data() + offset);
        offset += b.bytes;
    }
    t = t0;
    // The saved wavefield may reach beyond the window of a fresh plane; cells where
    // it is still zero stay zero, so stepping the whole grid changes nothing else.
    ix1 = 1;
    iz1 = 1;
    ix2 = m_nx - 2;
    iz2 = m_nz - 2;
    u_Print("Recovery file '%s' loaded: the plane continues at t = %g s.\n", loadedName.c_str(), t0);
    return true;
}
