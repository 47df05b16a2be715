// The engine's job queue. No thread does jobs on this console: nothing is queued, so a
// caller that wants work done runs it itself, as job thread 0.
#pragma once

struct SJob;

class CJobQueue {
 public:
  static void init();
  static void kill();
  // Hands out no job record: returns null, and stores 0 into *jobId when jobId is not null.
  static SJob* beginAddJob(int* jobId);
  static void endAddJob(int jobId);
};

class CJobListener {
 public:
  CJobListener();
  virtual ~CJobListener();
  virtual void addJob(int jobId);
  // Returns at once: there is never a job to wait for.
  virtual void waitUntilAllJobsFinished();
};

int getJobThreadIndex();
