// The reply of a job step to the job master of a run with several processes.
#include <mpi.h>

#include "foundation/ProcessGlobals.h"
#include "run/RunControl.h"

void SendJobReply(int shot, int result) {
    if (g_nNode < 1) return;
    int message[2] = {shot, result};
    MPI_Send(message, 2, MPI_INT, 0, 10, MPI_COMM_WORLD);
}
