// Fuzz target of the trace-file readers: an SDS, SEG-Y or QVF file with its
// ".cr2" cache and ".inf" description is opened and read every way the run
// reads trace files, and loaded as a parameter grid.
//
// Input: FuzzParts with three files (data, cache, description). Selector bits:
// 0-1 format (0 SDS, 1 SEG-Y, 2 QVF, 3 QVF), 2 depth axis, 3 grid slot (raster
// model or epsilon), 4-6 third-axis plane of QVF reads.
#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "model/GridAnizotropy.h"
#include "tracefiles/SdsPC.h"

namespace {

// Traces read per input: enough to reach every code path, few enough to keep
// the runs fast on files of many traces.
constexpr int kTracesRead = 8;

// Samples of a resampled read onto axis, counted as the reader counts them;
// -1 when the count is not worth a buffer.
long long RequestedSamples(const double axis[3], long long limit) {
    if (axis[2] == 0) return 1;
    const double n = (axis[1] - axis[0]) / axis[2] + 1.5;
    return (n >= 1 && n <= limit) ? static_cast<long long>(n) : -1;
}

void ReadResampled(CSdsPC& f, int n, const double axis[3], int len) {
    const long long count = RequestedSamples(axis, 4LL * len + 8);
    if (count < 1) return;
    std::vector<float> out(static_cast<size_t>(count));
    std::vector<float> work(static_cast<size_t>(len > 0 ? len : 1));
    f.GetTrace(n, out.data(), axis, nullptr);
    f.GetTrace(n, out.data(), axis, work.data());
}

void ReadTraces(CSdsPC& f, int plane) {
    f.m_nAxis3Index = plane;
    const int count = f.GetNumTrace();
    const int len = f.GetTraceLen();
    std::vector<float> trace(static_cast<size_t>(len) + 3);
    double axis[3];
    f.GetTraceParam(axis);
    const double finer[3] = {axis[0], axis[1], axis[2] / 2};
    const double shifted[3] = {axis[0] + axis[2] / 3, axis[1] + axis[2], axis[2]};
    for (int k = 0; k < count && k < kTracesRead; ++k) {
        const int n = (k == kTracesRead - 1) ? count - 1 : k;
        f.GetTrace(n, trace.data(), len + 3);
        float value;
        for (int position : {0, len - 1, len})
            f.GetValue(n, position, &value);
        ReadResampled(f, n, axis, len);
        ReadResampled(f, n, finer, len);
        ReadResampled(f, n, shifted, len);
    }
}

void ReadSections(CSdsPC& f) {
    CSizeN size;
    CRectR rect;
    delete[] f.GetDataBuferSimple(size, rect);
    for (int i = 0; i < 8 && f.m_szComponents[i]; ++i) {
        f.SetComponent(f.m_szComponents[i]);
        delete[] f.GetPartitionQVF_quick(GEO_EMPTY_R, size, rect);
    }
    f.GetXYSize(CPointR());
    f.GetXYSize(f.GetSrc(0));
    delete[] f.SortBy(AGGR_SRC_REC_XY);

    // A small volume over the receivers, as the snapshot step reads one.
    const CRectR extent = f.GetXYRect(1, CPointR());
    double axis[3];
    f.GetTraceParam(axis);
    C3DSizeN cells(4, 3, 5);
    CCubeR cube(extent.left, extent.top, axis[0], extent.right, extent.bottom, axis[1]);
    std::vector<float> volume(static_cast<size_t>(4 * 3 * 5));
    f.Get3D_buf2(cells, cube, volume.data(), nullptr);
}

void LoadAsGrid(const std::string& path, bool raster) {
    CGridAnizotropy grids;
    const int slot = raster ? GRID_FILE_RASTER : GRID_FILE_EPSILON;
    std::snprintf(grids.m_szFileName[slot], sizeof(grids.m_szFileName[slot]), "%s", path.c_str());
    grids.LoadGrids();
    const double xs[3] = {grids.m_dLeft, grids.m_dRight, (grids.m_dLeft + grids.m_dRight) / 2};
    const double zs[3] = {grids.m_dTop, grids.m_dBottom, (grids.m_dTop + grids.m_dBottom) / 3};
    for (int g = 0; g < GRID_COUNT; ++g)
        for (double x : xs)
            for (double z : zs)
                grids.Value(g, x, z);
    grids.GetMaxCV(false);
    grids.GetMinCV(false);
    if (grids.IsSV_Present()) grids.GetMinSV(false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzQuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzParts in = SplitFuzzInput(data, size, 3);
    const int type = in.selector & 3;
    const std::string path = FuzzScratchPath(kFuzzTraceNames[type < 3 ? type : 2]);
    const std::string sides[2] = {path + ".cr2", path + ".inf"};
    FuzzWriteFile(path, in.files[0]);
    for (int i = 0; i < 2; ++i) {
        if (in.present[i + 1])
            FuzzWriteFile(sides[i], in.files[i + 1]);
        else
            unlink(sides[i].c_str());
    }
    {
        CSdsPC f;
        if (f.OnOpen(path.c_str(), 0, (in.selector >> 2) & 1, 1.0)) {
            ReadTraces(f, (in.selector >> 4) & 7);
            ReadSections(f);
        }
    }
    LoadAsGrid(path, (in.selector >> 3) & 1);
    return 0;
}
