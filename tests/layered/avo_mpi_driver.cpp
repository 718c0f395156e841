// The AVO mode as an MPI program: every process runs HaskTask in the working
// directory, as the run driver does for the task code 999.
#include <cstdio>

#include <mpi.h>

#include "foundation/ProcessGlobals.h"
#include "layered/Haskel.h"

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &g_nNode);
    MPI_Comm_size(MPI_COMM_WORLD, &g_nSize);
    std::snprintf(g_szLogFileName, sizeof g_szLogFileName, "Sim25D-%d.log", g_nNode);
    const int code = HaskTask();
    MPI_Finalize();
    return code;
}
