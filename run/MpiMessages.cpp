// The agreement on the run's code and the MPI wrappers, all on
// the world communicator.
#include "run/MpiMessages.h"

#include <cstdio>
#include <cstdlib>
#include <mpi.h>
#include <vector>

#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"

namespace {

// Typed receives and sends each pass through one template, which fixes the communicator and leaves
// the element type to the thin wrapper that calls it. A negative peer opens a receive to any
// sender, and the receive then tells which rank it was, so that rank can be answered. The
// collective calls need every process to reach them; where the processes have parted ways,
// AbortRun ends the run without such a meeting.
int Source(int peer) {
    return peer < 0 ? MPI_ANY_SOURCE : peer;
}

// Returns the sender's rank, not an MPI error code as Send does. count is the room in buffer: a
// shorter message is accepted and its length is not reported.
template <class T> int Receive(T* buffer, int count, MPI_Datatype type, int peer, int tag) {
    MPI_Status status;
    MPI_Recv(buffer, count, type, Source(peer), tag, MPI_COMM_WORLD, &status);
    return status.MPI_SOURCE;
}

template <class T> int Send(T* buffer, int count, MPI_Datatype type, int peer, int tag) {
    return MPI_Send(buffer, count, type, peer, tag, MPI_COMM_WORLD);
}

constexpr int kTagLayeredRecord = 15;
constexpr int kLayeredRecordFloats = 14;

} // namespace

int AgreeOnCode(int code) {
    // MPI_Allgather writes one int per rank, so g_nSize must be the size of the world
    // communicator.
    std::vector<int> codes(static_cast<size_t>(g_nSize > 0 ? g_nSize : 1));
    MPI_Allgather(&code, 1, MPI_INT, codes.data(), 1, MPI_INT, MPI_COMM_WORLD);
    // The upward scan gives every process the same answer: codes 0, 0, 3, 5 return 3 everywhere,
    // even on rank 3, and only ranks 0 and 1 print it.
    for (size_t rank = 0; rank < codes.size(); ++rank)
        if (codes[rank] != 0) {
            if (code == 0)
                u_Error("Error! Process %d cannot go on (code %d); every process of the run stops.\n",
                        static_cast<int>(rank), codes[rank]);
            return codes[rank];
        }
    return 0;
}

int MPI_Recv_int(int* buffer, int count, int peer, int tag) {
    return Receive(buffer, count, MPI_INT, peer, tag);
}

int MPI_Send_int(int* buffer, int count, int peer, int tag) {
    return Send(buffer, count, MPI_INT, peer, tag);
}

int MPI_Recv_double(double* value) {
    return Receive(value, 1, MPI_DOUBLE, 0, kTagValue);
}

int MPI_Send_double(double value, int peer) {
    return Send(&value, 1, MPI_DOUBLE, peer, kTagValue);
}

int MPI_Recv_char(char* buffer, int count, int peer, int tag) {
    return Receive(buffer, count, MPI_CHAR, peer, tag);
}

int MPI_Send_char(char* buffer, int count, int peer, int tag) {
    return Send(buffer, count, MPI_CHAR, peer, tag);
}

int MPI_Recv_REALNUM(float* buffer, int count, int peer, int tag) {
    return Receive(buffer, count, MPI_FLOAT, peer, tag);
}

int MPI_Send_REALNUM(float* buffer, int count, int peer, int tag) {
    return Send(buffer, count, MPI_FLOAT, peer, tag);
}

int MPI_Recv_long(long* buffer, int count, int peer, int tag) {
    return Receive(buffer, count, MPI_LONG, peer, tag);
}

int MPI_Send_long(long* buffer, int count, int peer, int tag) {
    return Send(buffer, count, MPI_LONG, peer, tag);
}

int MPI_Recv_float(float* buffer, int count, int peer, int tag) {
    return Receive(buffer, count, MPI_FLOAT, peer, tag);
}

int MPI_Send_float(float* record) {
    return Send(record, kLayeredRecordFloats, MPI_FLOAT, 0, kTagLayeredRecord);
}

int MPI_Bcast_int(int* value) {
    return MPI_Bcast(value, 1, MPI_INT, 0, MPI_COMM_WORLD);
}

int MPI_Barrier_our() {
    return MPI_Barrier(MPI_COMM_WORLD);
}

int MPI_Finalize_our() {
    return MPI_Finalize();
}

int MPI_Comm_size_our() {
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

int MPI_Comm_rank_our() {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

void AbortRun(int code, const char* text) {
    u_Error("%s", text);
    std::fprintf(stderr, "Error! Process %d stops the run of every process (code %d): %s\n", g_nNode, code,
                 text);
    std::fflush(stderr);
    // Both texts go out first because this call may end the process; std::abort keeps the
    // [[noreturn]] promise should it come back.
    MPI_Abort(MPI_COMM_WORLD, code);
    std::abort();
}
