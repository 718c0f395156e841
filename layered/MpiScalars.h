// Single ints and floats between the processes of a layered run, on the world
// communicator (blocking).
#pragma once

#include <mpi.h>

namespace layered_mpi {

inline void SendInt(int value, int to, int tag) {
    MPI_Send(&value, 1, MPI_INT, to, tag, MPI_COMM_WORLD);
}

inline int ReceiveInt(int from, int tag) {
    int value = 0;
    MPI_Recv(&value, 1, MPI_INT, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return value;
}

inline void SendFloat(float value, int to, int tag) {
    MPI_Send(&value, 1, MPI_FLOAT, to, tag, MPI_COMM_WORLD);
}

inline float ReceiveFloat(int from, int tag) {
    float value = 0;
    MPI_Recv(&value, 1, MPI_FLOAT, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return value;
}

} // namespace layered_mpi
