// Files of a plane job: the check for a plane already computed, the eight
// receiver-trace files and the snapshots, each written under a part name and
// renamed when complete.
#include <memory>

#include "fdengine/Calc25D.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/PlaneJob.h"
#include "run/PlaneJobInternal.h"
#include "run/ResultFiles.h"
#include "tracefiles/SdsPC.h"

namespace {

// Writes a grid of size.cx traces by size.cy samples (value of trace i, sample
// j at j * size.cx + i) as the file name, through its part name.
bool SaveWhole(const char* name, const float* data, const CRectR& rect, const CSizeN& size) {
    return SaveFileThrough(name, GetPartFileName(name).GetString(), const_cast<float*>(data), rect, size,
                           nullptr, DATAUNIT_NONE);
}

} // namespace

bool PlaneFilesExist(const CPlaneJob& job) {
    for (int k = 0; k < kPlaneBuffers; ++k) {
        const CString name = GetTempGathFileName(PlaneBufferComponent(k).GetString(), job.K2());
        CSdsPC file;
        if (!file.OnOpen(name.GetString(), 0, 0, 1.0)) return false;
        CSizeN size;
        CRectR rect;
        std::unique_ptr<float[]> traces(file.GetDataBuferSimple(size, rect));
        file.Clear();
        if (!traces || size.cx != job.Receivers() || size.cy != job.Axis().samples) return false;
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
