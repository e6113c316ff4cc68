#pragma once

// Notes that say "the program ended here" should the thread that holds one
// end the program by a fault: an uncaught exception (out of memory: abort),
// a crash. A note is an open file; at the fault, the fault's handler (or the
// terminate handler, for an exception that ends the program) adds
// FATAL_END_MARK to the notes of the faulting thread, with write(2) only,
// then hands the signal on to whatever handled it before (the sanitizers'
// reports, the system's core dump). A program ended by SIGKILL, a power cut
// or a stop leaves its notes without the mark.
namespace FatalEndNotes {

extern const char FATAL_END_MARK[];

// The handlers are put in place once, at the first hold.
void hold(int fd);
void release(int fd);

// What a fault's handler does: marks the calling thread's notes.
void markThisThread();

}
