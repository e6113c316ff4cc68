#include "FatalEndNotes.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

namespace FatalEndNotes {

const char FATAL_END_MARK[] = "\nended here by a fault\n";

}

namespace {

// One note a thread at a time; the walks of several libraries at once are
// far fewer than this.
const int FATAL_NOTE_SLOTS = 32;
const int FATAL_SLOT_TAKING = -2;

struct FatalNoteSlot
{
    std::atomic<int> fd {-1};
    std::atomic<pthread_t> thread {0};
    // A death passes more than one handler (terminate, then abort's signal):
    // one mark.
    std::atomic<bool> marked {false};
};

FatalNoteSlot fatalNoteSlots[FATAL_NOTE_SLOTS];

// A thread that overflows its stack (a reader's recursion) can run the
// handler only on another stack: the thread holding a note gets one unless
// it has one already (the sanitizers give every thread theirs).
const size_t FATAL_ALT_STACK_SIZE = 256 * 1024;

struct FatalAltStack
{
    bool checked = false;
    void* memory = nullptr;

    ~FatalAltStack()
    {
        if (!memory)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

thread_local FatalAltStack fatalAltStack;

void giveThisThreadAltStack()
{
    if (fatalAltStack.checked)
        return;
    fatalAltStack.checked = true;
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    void* memory = std::malloc(FATAL_ALT_STACK_SIZE);
    if (!memory)
        return;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = FATAL_ALT_STACK_SIZE;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
        return;
    }
    fatalAltStack.memory = memory;
}

const int FATAL_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction fatalSignalsBefore[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];

void onFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    FatalEndNotes::markThisThread();
    for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
        if (FATAL_SIGNALS[i] != signalNumber)
            continue;
        const struct sigaction& before = fatalSignalsBefore[i];
        if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
            before.sa_sigaction(signalNumber, info, context);
            return;
        }
        if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
            before.sa_handler(signalNumber);
            return;
        }
    }
    // The system's own end: the handler is gone, and the fault comes again
    // (a crash) or the signal is raised again (abort).
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

std::terminate_handler terminateBefore = nullptr;

// An exception that ends the program (uncaught, or thrown where none may
// be) marks the notes before the abort, whoever handles abort's signal
// then.
[[noreturn]] void onTerminate()
{
    FatalEndNotes::markThisThread();
    if (terminateBefore)
        terminateBefore();
    std::abort();
}

void installFatalHandlers()
{
    terminateBefore = std::set_terminate(&onTerminate);
    struct sigaction action = {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i)
        sigaction(FATAL_SIGNALS[i], &action, &fatalSignalsBefore[i]);
}

}

namespace FatalEndNotes {

void hold(int fd)
{
    static std::once_flag installed;
    std::call_once(installed, installFatalHandlers);
    giveThisThreadAltStack();
    const pthread_t self = pthread_self();
    for (FatalNoteSlot& slot : fatalNoteSlots) {
        int expected = -1;
        if (!slot.fd.compare_exchange_strong(expected, FATAL_SLOT_TAKING))
            continue;
        slot.thread.store(self);
        slot.marked.store(false);
        slot.fd.store(fd);
        return;
    }
    // Every slot taken: this note outlives no fault, it only goes unmarked.
}

void release(int fd)
{
    const pthread_t self = pthread_self();
    for (FatalNoteSlot& slot : fatalNoteSlots) {
        if (slot.fd.load() != fd || !pthread_equal(slot.thread.load(), self))
            continue;
        slot.thread.store(0);
        slot.fd.store(-1);
        return;
    }
}

void markThisThread()
{
    const pthread_t self = pthread_self();
    for (FatalNoteSlot& slot : fatalNoteSlots) {
        const int fd = slot.fd.load();
        if (fd < 0 || !pthread_equal(slot.thread.load(), self) || slot.marked.exchange(true))
            continue;
        const ssize_t written = write(fd, FATAL_END_MARK, sizeof FATAL_END_MARK - 1);
        (void)written;
    }
}

}
