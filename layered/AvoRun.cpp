// The AVO mode: the profile under the task's line, the table over frequency
// and angle in one process or dealt by frequency over MPI, and the file.
#include "layered/Haskel.h"

#include <cstdio>
#include <memory>
#include <new>

#include <mpi.h>

#include "foundation/Print.h"

namespace {

const char* const kResultName = "resultAVO.3av";
// Written under this name and renamed when complete.
const char* const kPartialName = "resultAVO.3av.part";

// A quality factor of 0 means no loss, so one nonzero value in any layer is enough; CheckAvoTask
// then demands a first frequency above 0.
bool HasAttenuation(const CLayerProfile& p) {
    for (int i = 0; i < p.n; i++)
        if (p.qp[i] != 0 || p.qs[i] != 0) return true;
    return false;
}

// The numerics need an elastic solid in every layer.
bool CheckAvoProfile(const CLayerProfile& p, float x) {
    // haskel_step reads layer 0 unconditionally for the incident wave, so an empty profile has to
    // stop here.
    if (p.n < 1) {
        u_Error("Error! The model has no depth range under x=%g m: no layers to tabulate.\n", double(x));
        return false;
    }
    double top = 0;
    for (int i = 0; i < p.n; i++) {
        if (IsEmptyLayer(p, i)) {
            u_Error("Error! Layer %d under x=%g m (%g to %g m below the top of the model) has P-velocity %g, "
                    "S-velocity %g and density %g: the AVO tables need a solid with all three in every "
                    "layer.\n",
                    i + 1, double(x), top, top + p.thickness[i], double(p.vp[i]), double(p.vs[i]),
                    double(p.density[i]));
            return false;
        }
        // Running depth for the message: with layers of 10 m and 6 m on top, a bad third layer is
        // reported from 16 m down.
        top += p.thickness[i];
    }
    return true;
}

FILE* OpenResult() {
    FILE* file = std::fopen(kPartialName, "w");
    if (!file) u_Error("Cannot open file %s for writing!\n", kPartialName);
    return file;
}

// Closes the file and gives it its final name; on failure removes it.
bool FinishResult(FILE* file, bool ok) {
    // The close comes first in the expression so that it happens even when ok is already false; a
    // failure to flush the last buffered rows counts as a failed write.
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(kPartialName, kResultName) == 0) return true;
    u_Error("Error! %s could not be written.\n", kResultName);
    std::remove(kPartialName);
    return false;
}

bool TabulateHere(const CAvoTask& task, const CLayerProfile& layers) {
    FILE* file = OpenResult();
    if (!file) return false;
    bool ok = WriteAvoHeader(file, task, layers);
    std::vector<AvoRecord> records;
    const int nF = task.Frequencies();
    // A failed header or row ends the loop before the next frequency is computed.
    for (int k = 0; k < nF && ok; k++) {
        haskel_step(task.Frequency(k), task, layers, records);
        for (const AvoRecord& r : records)
            ok = ok && WriteAvoRecord(file, r);
    }
    u_Print("haskel ending...");
    return FinishResult(file, ok);
}

bool TabulateDistributed(const CAvoTask& task, const CLayerProfile& layers, int rank, int size) {
    bool ok = true;
    if (rank == 0) {
        FILE* file = OpenResult();
        if (file && !WriteAvoHeader(file, task, layers)) {
            // Closes and removes the partial file; the null pointer then tells master_hask to stop
            // the workers without writing.
            FinishResult(file, false);
            file = nullptr;
        }
        u_Print("Run master");
        // Called even without a file, because the workers enter slave_hask regardless and need to
        // be told to stop.
        ok = master_hask(task, file, size);
        if (file) ok = FinishResult(file, ok);
    } else {
        u_Print("Run slave");
        slave_hask(task, layers, rank);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    return ok;
}

} // namespace

int RunAvoMode(const CAvoTask& task, CRudUzadorazDoc& doc) {
    std::unique_ptr<CLayerProfile> layers(new (std::nothrow) CLayerProfile);
    if (!layers) {
        u_Error("Error! Memory Allocation Error: layered profile.\n");
        return -1;
    }
    ReadHaskelParameters(doc, *layers, task.x);
    // Must run before PrepareAvoProfile: the empty-layer test expects density in kg/m^3, and 900
    // would become 0.9, below its limit of 1.
    if (!CheckAvoProfile(*layers, task.x) || !CheckAvoTask(task, HasAttenuation(*layers))) return 4;
    PrepareAvoProfile(*layers);

    int rank, size;
    LayeredProcessPlace(rank, size);
    // Without MPI running the size is 1, which selects the branch that makes no MPI calls.
    const bool ok = size < 2 ? TabulateHere(task, *layers) : TabulateDistributed(task, *layers, rank, size);
    u_Print("Haskel process %d. The end...", rank);
    return ok ? 0 : -1;
}
