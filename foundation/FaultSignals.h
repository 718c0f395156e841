// Fault and interrupt signal reporting, and the complex unit constants of every module.
#pragma once

#include <complex>
#include <csignal>

// Code of the first signal handled: 3 SIGTERM, 2 SIGFPE, 1 any other; 0 none.
extern volatile sig_atomic_t nError;

// Installs sig_ftest for SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT,
// SIGBUS, SIGTRAP, SIGSYS and SIGHUP. The flag is not consulted.
void fprotect(bool bProtect);

// Reports a signal (number and signal-information code) on the console of
// process 0 and in the process log, then ignores further deliveries of it.
// SIGINT and SIGTERM then end the process as their default action does; other
// interrupts and requests return so the work goes on; a fault raised by the
// faulting instruction (SIGSEGV, SIGBUS, SIGILL, SIGFPE with a kernel code)
// ends the process with code 128 + signal, since returning would repeat it.
void sig_ftest(int nSignal, int nCode);

// Complex units with single-precision parts, one copy per module.
static const std::complex<float> compl_R1(1.0f, 0.0f);
static const std::complex<float> compl_I1(0.0f, 1.0f);
