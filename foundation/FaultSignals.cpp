// Reporting of fault and interrupt signals, written with async-signal-safe calls only.
#include "foundation/FaultSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "foundation/ProcessGlobals.h"

volatile sig_atomic_t nError = 0;

namespace {
// The signals reported, in the order they are installed.
const int PROTECTED_SIGNALS[] = {SIGINT,  SIGILL, SIGFPE,  SIGSEGV, SIGTERM,
                                 SIGABRT, SIGBUS, SIGTRAP, SIGSYS,  SIGHUP};

// A small text built without stdio, which may hold locks the interrupted
// thread owns.
struct SafeText {
    char buf[256];
    size_t len = 0;

    SafeText& Add(const char* s) {
        while (*s && len < sizeof(buf))
            buf[len++] = *s++;
        return *this;
    }
    SafeText& Add(long v) {
        char digits[24];
        int n = 0;
        unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + mag % 10);
            mag /= 10;
        } while (mag);
        if (v < 0 && len < sizeof(buf)) buf[len++] = '-';
        while (n > 0 && len < sizeof(buf))
            buf[len++] = digits[--n];
        return *this;
    }
};

void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// The printers' output step: console of process 0 (prefixed from two
// processes on, every process while there is one), then appended to this
// process's log "Sim25D-%d.log".
void Report(const char* text) {
    const int node = g_nNode;
    if (g_nSize < 2) {
        WriteAll(STDOUT_FILENO, text, strlen(text));
    } else if (node == 0) {
        SafeText line;
        line.Add("{").Add(static_cast<long>(node)).Add("}: ").Add(text);
        WriteAll(STDOUT_FILENO, line.buf, line.len);
    }
    SafeText name;
    name.Add("Sim25D-").Add(static_cast<long>(node)).Add(".log");
    name.buf[name.len < sizeof(name.buf) ? name.len : sizeof(name.buf) - 1] = '\0';
    const int fd = open(name.buf, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, text, strlen(text));
    close(fd);
}

const char* FpeMessage(int code) {
    switch (code) {
    case FPE_INTDIV:
        return "Floating point error: integer division by zero.";
    case FPE_INTOVF:
        return "Floating point error: integer overflow.";
    case FPE_FLTDIV:
        return "Floating point error: floating point division by zero.";
    case FPE_FLTOVF:
        return "Floating point error: floating pint overflow.";
    case FPE_FLTUND:
        return "Floating point error: floating point underflow.";
    case FPE_FLTRES:
        return "Floating point error: floating point inexact result.";
    case FPE_FLTINV:
        return "Floating point error: invalid floating point operation.";
    case FPE_FLTSUB:
        return "Floating point error: subscript out of range";
    default:
        return "Floating point error.";
    }
}

const char* SignalMessage(int sig, int code) {
    switch (sig) {
    case SIGHUP:
        return "The terminal was disconnected.";
    case SIGINT:
        return "Error: Interrupt!";
    case SIGILL:
        return "Error: Illegal instruction - invalid function image.";
    case SIGTRAP:
        return "User breakpoint encounter.";
    case SIGABRT:
        return "Error: Abnormal termination triggered by abort call.";
    case SIGBUS:
        return "Invalid pointer!";
    case SIGFPE:
        return FpeMessage(code);
    case SIGSEGV:
        return "Error: Segment violation.";
    case SIGTERM:
        return "Error: Software termination signal from kill.";
    case SIGSYS:
        return "Bad system call.";
    default:
        return "";
    }
}

extern "C" void FaultAction(int sig, siginfo_t* info, void*);

void SetDisposition(int sig, bool bReport) {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sigemptyset(&sa.sa_mask);
    if (bReport) {
        sa.sa_sigaction = FaultAction;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
    } else {
        sa.sa_handler = SIG_IGN;
    }
    sigaction(sig, &sa, nullptr);
}

extern "C" void FaultAction(int sig, siginfo_t* info, void*) {
    sig_ftest(sig, info ? info->si_code : 0);
}

// A fault raised by the instruction itself (the kernel's codes are positive;
// kill, raise and sigqueue give 0 or negative codes).
bool IsSynchronousFault(int sig, int code) {
    return (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE) && code > 0;
}
} // namespace

void fprotect(bool) {
    for (int sig : PROTECTED_SIGNALS)
        SetDisposition(sig, true);
}

void sig_ftest(int nSignal, int nCode) {
    const int savedErrno = errno;
    SetDisposition(nSignal, false);

    SafeText head;
    head.Add("Signal ").Add(static_cast<long>(nSignal)).Add("(").Add(static_cast<long>(nCode)).Add(")!\n");
    head.buf[head.len < sizeof(head.buf) ? head.len : sizeof(head.buf) - 1] = '\0';
    Report(head.buf);
    const char* message = SignalMessage(nSignal, nCode);
    if (*message) Report(message);

    if (nError == 0) nError = nSignal == SIGTERM ? 3 : nSignal == SIGFPE ? 2 : 1;

    // Returning would run the faulting instruction again and again.
    if (IsSynchronousFault(nSignal, nCode)) _exit(128 + nSignal);

    // An interrupt or a termination request ends the process as the signal
    // does by default, so that a run can always be stopped; the signal is
    // delivered again as soon as the handler returns.
    if (nSignal == SIGINT || nSignal == SIGTERM) {
        signal(nSignal, SIG_DFL);
        raise(nSignal);
        errno = savedErrno;
        return;
    }

    if (nSignal == SIGFPE) SetDisposition(SIGFPE, true);
    errno = savedErrno;
}
