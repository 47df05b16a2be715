// The threads that fill the frame buffer's tiles for the drawing half of the graphics
// stand-in: host threads of their own (not the console's, whose table is the game's),
// started on first use. The thread that asks for the work takes a share of it too. Not
// for the game's code.
#pragma once

#include <cstdint>

namespace gxraster {

// The most fill threads there can be, the asking one included.
const int kMaxFillThreads = 16;

// job(index, thread, context) for every index from 0 to count - 1, each once, spread over
// the fill threads; returns when all are done. thread tells the threads apart (0 to
// fillThreads() - 1, 0 the asking one), so that each can keep scratch memory of its own.
// Two threads may ask (the drawing thread and the one running the queued commands): one
// waits while the other's round runs.
typedef void (*FillJob)(int index, int thread, void* context);
void runFillJobs(int count, FillJob job, void* context);
// The same for jobs that keep no memory by thread, asked by a thread that would rather do
// them alone than wait: a single job, or jobs asked while the other thread's round runs,
// run at once on the asking thread (as thread 0).
void runFillJobsUnlessBusy(int count, FillJob job, void* context);

// Work run in the order it was queued by a fill thread of its own (the asking thread of the
// rounds of jobs it hands out), while the thread that queued it goes on: the drawing thread
// queues the fill of its draws, its copies and its clears, and waits only where it reads
// what they write. command(context) gets a copy of the bytes of context (at most
// kFillCommandBytes). Returns the command's ticket, counting from 1; with one fill thread
// the command has run when it returns. A full queue is waited on, so its memory is bounded.
// Only one thread queues.
const int kFillCommandBytes = 96;
typedef void (*FillCommand)(void* context);
uint64_t queueFill(FillCommand command, const void* context, int bytes);
// Whether the command of the ticket (and each one before it) has run.
bool fillRan(uint64_t ticket);
// Returns once it has; 0 waits for every command queued.
void waitForFill(uint64_t ticket = 0);

// How many threads fill (1 to kMaxFillThreads): by default as many as the processors this
// process may run on, or the host option --gx-threads. Setting it runs every queued
// command, then stops the threads there are; the next work starts as many as it asks for.
int fillThreads();
void setFillThreads(int threads);

}  // namespace gxraster
