// Messages between the job master (process 0) and its workers, the agreement
// of every process on how the run goes on, and the thin MPI wrappers of the
// world communicator.
#pragma once

// Tags of the job messages. A job is a shot (tag 20), then, as its phase
// needs, a k2 or a snapshot time (tag 21) and a component name (tag 22); a
// worker answers each job with [shot, result] (tag 10, SendJobReply),
// result > 0 when the job succeeded. A shot below 1 tells the worker to leave
// its loop.
enum JobTag { kTagReply = 10, kTagShot = 20, kTagValue = 21, kTagComponent = 22 };
constexpr int kStopShot = -1;
// Bytes of the component message: the name and its terminating zero.
constexpr int kComponentBytes = 8;

// Every process passes its own code (0: it can go on) and receives the same
// answer: the code of the lowest-ranked process that cannot go on, or 0.
// A process that could go on prints which process stopped the run. Called by
// every process at the same point of the run.
int AgreeOnCode(int code);

// Returns once a message with tag from peer (-1: any process) can be
// received; waits in short sleeps, not in the library's busy poll.
void WaitForMessage(int peer, int tag);

// The wrappers: a peer of -1 is any source; a receive returns the sender.
int MPI_Recv_int(int* buffer, int count, int peer, int tag);
int MPI_Send_int(int* buffer, int count, int peer, int tag);
// One double with tag 21: received from process 0, sent to peer.
int MPI_Recv_double(double* value);
int MPI_Send_double(double value, int peer);
int MPI_Recv_char(char* buffer, int count, int peer, int tag);
int MPI_Send_char(char* buffer, int count, int peer, int tag);
// REALNUM is the engine's single-precision real.
int MPI_Recv_REALNUM(float* buffer, int count, int peer, int tag);
int MPI_Send_REALNUM(float* buffer, int count, int peer, int tag);
int MPI_Recv_long(long* buffer, int count, int peer, int tag);
int MPI_Send_long(long* buffer, int count, int peer, int tag);
int MPI_Recv_float(float* buffer, int count, int peer, int tag);
// Sends the 14 floats of one layered-medium record to process 0 with tag 15.
int MPI_Send_float(float* record);
// Broadcasts one int from process 0.
int MPI_Bcast_int(int* value);
int MPI_Barrier_our();
int MPI_Finalize_our();
int MPI_Comm_size_our();
int MPI_Comm_rank_our();

// Ends every process of the run at once with code, after text on this
// process's log and standard error: for a failure that leaves the processes
// at different points of the run, where no agreement can be reached.
[[noreturn]] void AbortRun(int code, const char* text);
