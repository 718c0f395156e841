// Files of a plane job: the check for a plane already computed (its eight
// receiver-trace files and its snapshots whole), the receiver-trace files and
// the snapshots, each written under a part name and renamed when complete.
#include <memory>

#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/PlaneJob.h"
#include "run/PlaneJobInternal.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "tracefiles/SdsPC.h"

namespace {

// Writes a grid of size.cx traces by size.cy samples (value of trace i, sample
// j at j * size.cx + i) as the file name, through its part name.
bool SaveWhole(const char* name, const float* data, const CRectR& rect, const CSizeN& size) {
    return SaveFileThrough(name, GetPartFileName(name).GetString(), const_cast<float*>(data), rect, size,
                           nullptr, DATAUNIT_NONE);
}

// Whether the file name holds all values of a grid of size.
bool IsWholeGrid(const char* name, const CSizeN& size) {
    CSdsPC file;
    if (!file.OnOpen(name, 0, 0, 1.0)) return false;
    CSizeN found;
    CRectR rect;
    std::unique_ptr<float[]> values(file.GetDataBuferSimple(found, rect));
    file.Clear();
    return values && found == size;
}

} // namespace

bool PlaneFilesExist(const CPlaneJob& job) {
    for (int k = 0; k < kPlaneBuffers; ++k) {
        const CString name = GetTempGathFileName(PlaneBufferComponent(k).GetString(), job.K2());
        if (!IsWholeGrid(name.GetString(), CSizeN(job.Receivers(), job.Axis().samples))) return false;
    }
    // The snapshots the snapshot phase reads are part of the plane too: a
    // plane with one of them missing or cut short is computed again.
    if (job.Axis().snapshotCode < 0) return true;
    CSizeN size;
    CRectR rect;
    job.SnapshotGrid(size, rect);
    for (const double t : SnapshotTimes())
        for (int k = 0; k < kPlaneBuffers; ++k) {
            const CString name = GetTempSnapFileName(PlaneBufferComponent(k).GetString(), job.K2(), t);
            if (!IsWholeGrid(name.GetString(), size)) return false;
        }
    return true;
}

bool SavePlaneGathers(const CPlaneJob& job) {
    const PlaneTimeAxis& axis = job.Axis();
    const CDiapazon& extent = g_Doc.m_Header.m_X;
    const CRectR rect(extent.min, axis.recordStart * 1000.0, extent.max, axis.recordEnd * 1000.0);
    const CSizeN size(job.Receivers(), axis.samples);
    for (int k = 0; k < kPlaneBuffers; ++k) {
        const CString name = GetTempGathFileName(PlaneBufferComponent(k).GetString(), job.K2());
        if (!SaveWhole(name.GetString(), job.Buffer(k), rect, size)) return false;
    }
    return true;
}

bool CPlaneJob::WriteSnapshot(int k, int J, const float* values, const CSizeN& size,
                              const CRectR& rect) const {
    const CString name = GetTempSnapFileName(PlaneBufferComponent(k).GetString(), m_dK2, SnapshotTime(J));
    u_Print("%s: ", name.GetString());
    if (!values) {
        u_Print("Failed!\n");
        u_Error("Error! Snapshot %d of the plane k2=%g has no values (memory is short).\n", J, m_dK2);
        return false;
    }
    u_Print("Snap: (%g, %g, %g, %g): %d * %d\n", rect.left, rect.top, rect.right, rect.bottom, size.cx,
            size.cy);
    return SaveWhole(name.GetString(), values, rect, size);
}
