// The threads that fill the frame buffer's tiles for the drawing half of the graphics
// stand-in: host threads of their own (not the console's, whose table is the game's),
// started on first use. The thread that asks for the work takes a share of it too. Not
// for the game's code.
#pragma once

namespace gxraster {

// The most fill threads there can be, the asking one included.
const int kMaxFillThreads = 16;

// job(index, thread, context) for every index from 0 to count - 1, each once, spread over
// the fill threads; returns when all are done. thread tells the threads apart (0 to
// fillThreads() - 1, 0 the asking one), so that each can keep scratch memory of its own.
typedef void (*FillJob)(int index, int thread, void* context);
void runFillJobs(int count, FillJob job, void* context);

// The same begun on the fill threads other than the asking one, which goes on with its own
// work meanwhile: finishFillJobs takes the jobs still left and returns when all are done.
// A round of jobs begun so is finished before any other round starts (runFillJobs and
// startFillJobs finish it first). With one fill thread the jobs are done before it returns.
void startFillJobs(int count, FillJob job, void* context);
void finishFillJobs();
// Whether the round begun so still has jobs not taken, or a worker in one; a hint only (the
// answer may change as soon as it is given): finishFillJobs is what waits for them.
bool fillJobsBusy();

// How many threads fill (1 to kMaxFillThreads): by default as many as the processors this
// process may run on, or the host option --gx-threads. Setting it stops the threads there
// are; the next work starts as many as it asks for.
int fillThreads();
void setFillThreads(int threads);

}  // namespace gxraster
