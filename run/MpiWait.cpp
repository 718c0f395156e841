// Waiting for a job message without holding a processor: the MPI libraries
// poll their network queues in a blocking receive, so a master that waits
// minutes for the reply of a plane would spin a core all that time.
#include <mpi.h>
#include <time.h>

#include <algorithm>

#include "run/MpiMessages.h"

namespace {

// The pause between two looks grows from 20 us to 1 ms: a reply that
// arrives after a long job is taken within 1 ms, one that follows a short
// job at once.
constexpr long kFirstPauseNs = 20000;
constexpr long kLongestPauseNs = 1000000;

} // namespace

void WaitForMessage(int peer, int tag) {
    const int source = peer < 0 ? MPI_ANY_SOURCE : peer;
    long pause = kFirstPauseNs;
    for (;;) {
        int arrived = 0;
        MPI_Iprobe(source, tag, MPI_COMM_WORLD, &arrived, MPI_STATUS_IGNORE);
        if (arrived) return;
        const timespec ts{0, pause};
        nanosleep(&ts, nullptr);
        pause = std::min(2 * pause, kLongestPauseNs);
    }
}
