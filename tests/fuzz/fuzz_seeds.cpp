// Seed corpora of the fuzz targets, made with the system's own writers: trace
// and grid files of every format with their side files, model files written
// back from the model fixtures, a stiffness dictionary and recovery files.
//
// Usage: fuzz_seeds <output folder> <model fixture folder>
// Writes <output>/tracefile, <output>/model, <output>/dictionary and
// <output>/recovery, one file per seed.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "fdengine/Calc25D.h"
#include "foundation/Archive.h"
#include "model/RudUzadorazDoc.h"
#include "tracefiles/SdsPC.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, just like an empty file, so callers cannot
// tell the two apart.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        bytes.append(buf, n);
    std::fclose(fp);
    return bytes;
}

// Failures are remembered rather than returned by Add, so a caller can add many seeds in a row and
// ask Ok once at the end.
class SeedFolder {
  public:
    // Missing parent folders are created too and an existing folder is accepted. Seeds already
    // there under other names stay.
    SeedFolder(const fs::path& dir) : m_dir(dir) { fs::create_directories(dir); }
    void Add(const std::string& name, const std::string& bytes) {
        if (!FuzzWriteFile((m_dir / name).string(), bytes)) {
            std::fprintf(stderr, "cannot write seed %s\n", (m_dir / name).c_str());
            m_ok = false;
        }
        // Counts failed writes as well; m_ok is what records the failure.
        ++m_count;
    }
    // A folder that received no seed counts as a failure, so a fixture folder without models
    // cannot pass unnoticed.
    bool Ok() const { return m_ok && m_count > 0; }

  private:
    fs::path m_dir;
    int m_count = 0;
    bool m_ok = true;
};

// A grid of nx traces by nt samples with distinct values.
std::vector<float> Grid(int nx, int nt, float base) {
    // The cast comes first so that the product is formed in size_t, not in int.
    std::vector<float> v(static_cast<size_t>(nx) * nt);
    // Traces vary fastest: sample j of trace i sits at j * nx + i. With nx = 4 and base 1500,
    // sample 0 of trace 2 is v[2] = 1520. With nx = 1 the result is one contiguous trace.
    for (int j = 0; j < nt; ++j)
        for (int i = 0; i < nx; ++i)
            v[static_cast<size_t>(j) * nx + i] = base + 10.0f * i + std::sin(0.3f * j);
    return v;
}

// The receivers stand at x = 150, 175, 200 and 225 for nx = 4, which matches the 150 to 225 extent
// of the grids saved in TraceSeeds; recY alternates between -30 and -35.
std::vector<SDS_TRACEINFO> Records(int nx) {
    std::vector<SDS_TRACEINFO> r(static_cast<size_t>(nx));
    for (int i = 0; i < nx; ++i) {
        r[i] = SDS_TRACEINFO{};
        r[i].srcX = 100.0f;
        r[i].recX = 150.0f + 25.0f * i;
        r[i].srcY = 20.0f;
        r[i].recY = -30.0f - 5.0f * (i % 2);
        r[i].srcZ = 5.0f;
        r[i].recZ = 7.5f * i;
        r[i].nPart = 3;
    }
    return r;
}

// Packs a written data file with its cache (written through the system's
// cache writer when withCache is set) and a description text.
void AddTraceSeed(SeedFolder& seeds, const std::string& name, const std::string& path, uint8_t selector,
                  bool withCache, const std::string* inf) {
    // Stays empty if the open or the cache writer fails; the seed then carries a present cache of
    // length 0, not a missing one.
    std::string cache;
    if (withCache) {
        CSdsPC f;
        if (f.OnOpen(path.c_str()) && f.SetInfoHeaderFromFile(path.c_str(), 1))
            cache = ReadBytes(path + ".cr2");
        // Later seeds reuse the same data path, so a cache left behind would lie beside a file it
        // was not made from.
        std::remove((path + ".cr2").c_str());
    }
    const std::string data = ReadBytes(path);
    // The order data, cache, description is the one the trace-file target unpacks. A null pointer
    // makes the target delete that side file instead of writing it.
    seeds.Add(name, JoinFuzzInput(selector, {&data, withCache ? &cache : nullptr, inf}));
}

// SDS file of the given sample format (0 R4, 1 I2, 2 T1) written trace by
// trace through the header builder and SetTrace; with depths the headers are
// rewritten in their VSP form.
bool WriteSds(const std::string& path, int format, bool vsp) {
    const double axis[3] = {0, 18, 2};
    const std::vector<SDS_TRACEINFO> recs = Records(4);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    // The first pass only lays the file out: a header, then as many zero bytes as that header says
    // its trace takes. SetTrace fills in the samples afterwards.
    for (int i = 0; i < 4; ++i) {
        const int counters[2] = {i + 1, 1};
        const SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, recs[i], axis, format);
        const std::string zeros(static_cast<size_t>(CSdsPC::GetTraceLenSDS(&h)), '\0');
        std::fwrite(h.b, 1, sizeof(h.b), fp);
        std::fwrite(zeros.data(), 1, zeros.size(), fp);
    }
    // Closing flushes the buffered bytes, so the reopening below sees the complete file.
    std::fclose(fp);
    CSdsPC f;
    if (!f.OnOpen(path.c_str(), 1)) return false;
    // The length is asked of the opened file, not computed here. The four traces get the same
    // samples, 900 + sin(0.3 j).
    const std::vector<float> grid = Grid(1, f.GetTraceLen(), 900.0f);
    for (int i = 0; i < 4; ++i) {
        // SetTrace takes a non-const pointer, so each trace gets a fresh copy and no change to the
        // buffer can reach the next one.
        std::vector<float> trace(grid);
        if (!f.SetTrace(i, trace.data(), static_cast<int>(trace.size()))) return false;
        if (vsp && !f.SaveCoordToHeader(i, C3DPointR(recs[i].srcX, recs[i].srcY, recs[i].srcZ),
                                        C3DPointR(recs[i].recX, recs[i].recY, recs[i].recZ)))
            return false;
    }
    return true;
}

// The three work paths are overwritten again and again, so a seed has to be packed before the next
// write to its path. The writer calls for SDS and SEG-Y differ only in the path, whose name
// therefore selects the format.
bool TraceSeeds(const fs::path& dir) {
    SeedFolder seeds(dir);
    const std::string work = FuzzScratchPath("seed");
    fs::create_directories(work);
    const std::string rec = work + "/" + kFuzzTraceNames[0];
    const std::string sgy = work + "/" + kFuzzTraceNames[1];
    const std::string qvf = work + "/" + kFuzzTraceNames[2];
    const std::string sdsInf = "ShotX=long,21\nRecvX=long,29 ; receiver\nPart1=INT32,17\nkmCrd=0.5\n";
    const std::string sgyInf = "RecvX=short,81\nShotY=nouse\nCoorScaler=71\nElevScaler=69\nkmTrs=2\n";
    // Four traces over 150 to 225 are 25 apart, and nine samples over 0 to 16 are 2 apart.
    const CRectR rect(150, 0, 225, 16);
    const CSizeN size(4, 9);
    const std::vector<float> grid = Grid(4, 9, 1500.0f);
    std::vector<SDS_TRACEINFO> recs = Records(4);
    CSdsPC writer;

    // SDS in its three sample formats, plain and with a cache, and in VSP form.
    for (int format = 0; format < 3; ++format) {
        if (!WriteSds(rec, format, false)) return false;
        const std::string name = "sds-" + std::to_string(format);
        AddTraceSeed(seeds, name, rec, 0, false, nullptr);
        AddTraceSeed(seeds, name + "-cache", rec, 0, true, nullptr);
    }
    if (!WriteSds(rec, 0, true)) return false;
    // Selector 0x04 keeps the format bits at 0 (SDS) and sets bit 2, the depth axis.
    AddTraceSeed(seeds, "sds-vsp", rec, 0x04, false, &sdsInf);
    if (!writer.OnSave(rec.c_str(), const_cast<float*>(grid.data()), rect, size, 0, 0, false, recs.data(),
                       DATAUNIT_MSEC))
        return false;
    AddTraceSeed(seeds, "sds-grid-inf", rec, 0x08, true, &sdsInf);

    // SEG-Y written whole, and as the join of two per-shot SDS files.
    if (!writer.OnSave(sgy.c_str(), const_cast<float*>(grid.data()), rect, size, 0, 0, false, recs.data(),
                       DATAUNIT_MSEC))
        return false;
    AddTraceSeed(seeds, "segy", sgy, 1, false, nullptr);
    AddTraceSeed(seeds, "segy-cache", sgy, 1, true, nullptr);
    AddTraceSeed(seeds, "segy-inf", sgy, 1 | 0x04, false, &sgyInf);
    const std::string parts = work + "/shots.sgy";
    // The parts are named after the joined file with -1 and -2 added, because the join below is
    // given just the output path and the count. Bases 100 and 200 keep the two shots
    // distinguishable.
    for (int k = 1; k <= 2; ++k) {
        const std::string part = work + "/shots-" + std::to_string(k) + ".rec";
        const std::vector<float> shot = Grid(4, 9, 100.0f * k);
        if (!writer.OnSave(part.c_str(), const_cast<float*>(shot.data()), rect, size, 0, 0, k == 2, nullptr,
                           DATAUNIT_MSEC))
            return false;
    }
    if (!writer.OnSaveNQvf2Sgy(parts.c_str(), 2, TYPEFILE_SDS, 25.0f)) return false;
    AddTraceSeed(seeds, "segy-joined", parts, 1, false, nullptr);

    // QVF: one component, a three-component raster model, a snapshot series
    // and a file of two blocks.
    writer.m_cComponent = 'E';
    if (!writer.OnSave(qvf.c_str(), const_cast<float*>(grid.data()), rect, size, 0, 0, false, recs.data(),
                       DATAUNIT_METRE))
        return false;
    AddTraceSeed(seeds, "qvf", qvf, 2, false, nullptr);
    AddTraceSeed(seeds, "qvf-cache", qvf, 2, true, nullptr);
    const std::vector<float> q = Grid(4, 9, 2000.0f), r = Grid(4, 9, 900.0f);
    if (!writer.OnSaveModel(qvf.c_str(), const_cast<float*>(grid.data()), const_cast<float*>(q.data()),
                            const_cast<float*>(r.data()), rect, size, nullptr, "PQR", DATAUNIT_METRE))
        return false;
    // 2 | 0x08 is 10: format 2 (QVF) with bit 3 set, so the target loads the file into the raster
    // slot.
    AddTraceSeed(seeds, "qvf-raster", qvf, 2 | 0x08, false, nullptr);
    AddTraceSeed(seeds, "qvf-raster-cache", qvf, 2 | 0x08, true, nullptr);
    // The snapshot writer adds to the file at this path, so the raster model must be gone before
    // the series starts.
    std::remove(qvf.c_str());
    C3DSizeN cells(4, 3, 1);
    CPointR shot(100, 0);
    for (int step = 0; step < 3; ++step) {
        // Both bounds of the third axis are equal, so each call adds a single plane, at 0, 0.1 and
        // 0.2.
        CCubeR cube(150, 0, 0.1 * step, 225, 20, 0.1 * step);
        std::vector<float> a = Grid(4, 3, 1.0f * step), b = Grid(4, 3, -1.0f * step);
        if (!writer.OnAddToQVF_SNAP(qvf.c_str(), cells, cube, "ZXYC", shot, a.data(), b.data(), nullptr,
                                    nullptr))
            return false;
    }
    // 2 | 0x10 is 18: format 2, and bits 4-6 give 1, the plane index used for the reads.
    AddTraceSeed(seeds, "qvf-snapshots", qvf, 2 | 0x10, false, nullptr);
    const std::string joined = work + "/blocks.qvf";
    for (int k = 1; k <= 2; ++k) {
        const std::string part = work + "/blocks-" + std::to_string(k) + ".qvf";
        // Moves the source of the first record to 100, then 200, so the two blocks differ in their
        // records though they share one grid.
        recs[0].srcX = 100.0f * k;
        if (!writer.OnSave(part.c_str(), const_cast<float*>(grid.data()), rect, size, 0, 0, false,
                           recs.data(), DATAUNIT_MSEC))
            return false;
    }
    if (!writer.OnSaveNQvf2QVF(joined.c_str(), 2)) return false;
    AddTraceSeed(seeds, "qvf-blocks", joined, 2, false, nullptr);
    AddTraceSeed(seeds, "qvf-blocks-cache", joined, 2, true, nullptr);
    // Reached on success only; after an early return the folder goes with the scratch folder at
    // exit.
    fs::remove_all(work);
    return seeds.Ok();
}

bool ModelSeeds(const fs::path& dir, const fs::path& fixtures) {
    SeedFolder seeds(dir);
    std::error_code error;
    // With the error code a folder that cannot be opened yields no entries instead of throwing;
    // the final return then reports it.
    for (const auto& entry : fs::directory_iterator(fixtures, error)) {
        if (entry.path().extension() != ".vek") continue;
        CRudUzadorazDoc doc;
        doc.SetPathName(entry.path().c_str());
        if (!doc.LoadData(0)) {
            std::fprintf(stderr, "cannot load the model fixture %s\n", entry.path().c_str());
            return false;
        }
        const std::string out = FuzzScratchPath("written.vek");
        FILE* fp = std::fopen(out.c_str(), "wt");
        if (!fp) return false;
        CArchive ar;
        // The archive works on the file opened here, and the storing flag makes Serialize write
        // the document instead of reading it.
        ar.m_fp = fp;
        ar.m_bStoring = true;
        const bool written = doc.Serialize(ar);
        // Closed before the result is checked, so a failed write leaks no handle and ReadBytes
        // finds the flushed text.
        std::fclose(fp);
        if (!written) return false;
        seeds.Add(entry.path().filename().string(), ReadBytes(out));
    }
    return !error && seeds.Ok();
}

// The input has no selector byte, since the dictionary target takes it whole as the file. Full
// records carry 6+5+4+3+2+1 = 21 numbers; the last two records, one with an empty name, stop after
// three.
bool DictionarySeeds(const fs::path& dir) {
    SeedFolder seeds(dir);
    // Isotropic and transversely isotropic rocks: the upper triangle of the
    // stiffness matrix by rows, GPa.
    seeds.Add("dictionary",
              "# name c11 c12 c13 c14 c15 c16 c22 ... c66\n"
              "\"sandstone\" 20.2 6.1 6.1 0 0 0 20.2 6.1 0 0 0 20.2 0 0 0 7.05 0 0 7.05 0 7.05\n"
              "\"shale\" 34.3 10.7 10.0 0 0 0 34.3 10.0 0 0 0 22.7 0 0 0 5.4 0 0 5.4 0 11.8\n"
              "\"\" 1 2 3\n"
              "\"short\" 1 2 3\n");
    return seeds.Ok();
}

bool RecoverySeeds(const fs::path& dir) {
    SeedFolder seeds(dir);
    CCalc25D* calc = FuzzRecoveryPlane();
    if (!calc) return false;
    // Nine complex components per cell give 54 values on the 3 x 2 plane, distinct so that a
    // misplaced one shows: value 4 is (2, -1).
    for (int i = 0; i < 9 * calc->m_nx * calc->m_nz; ++i)
        calc->m_pField[i] = std::complex<float>(0.5f * i, -0.25f * i);
    float** buffers = FuzzRecoveryBuffers();
    for (int b = 0; b < CCalc25D::kRecoveryArrays; ++b)
        for (int k = 0; k < kFuzzRecoveryCount; ++k)
            buffers[b][k] = 10.0f * b + k;
    // Shot, folder and sample count are those the recovery target passes to LoadRecoveryInfo, so
    // the unmutated seed fits the plane that loads it.
    if (!calc->SaveRecoveryInfo(0.25, kFuzzRecoveryShot, FuzzScratchDir().c_str(), buffers,
                                kFuzzRecoveryCount))
        return false;
    const std::string file = ReadBytes(FuzzRecoveryName());
    // The count-and-character constructor is needed because a "\0" literal would convert to an
    // empty string and drop the selector byte. An even byte makes the target write the main file,
    // an odd one the backup.
    seeds.Add("recovery", std::string(1, '\0') + file);
    seeds.Add("recovery-backup", std::string(1, '\1') + file);
    return seeds.Ok();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <model fixture folder>\n", argv[0]);
        return 2;
    }
    FuzzQuietConsole();
    const fs::path out(argv[1]);
    // The first group that fails stops the later ones, and its folder may be left partly filled.
    const bool ok = TraceSeeds(out / "tracefile") && ModelSeeds(out / "model", argv[2]) &&
                    DictionarySeeds(out / "dictionary") && RecoverySeeds(out / "recovery");
    if (!ok) std::fprintf(stderr, "fuzz_seeds: the seed corpora could not be written\n");
    return ok ? 0 : 1;
}
