/*
 * Satisfies the job interface with empty bodies: no record is handed out, and every wait returns
 * at once.
 */
#include "platform/JobQueue.h"

void CJobQueue::init() {}
void CJobQueue::kill() {}

SJob* CJobQueue::beginAddJob(int* jobId) {
  if (jobId) *jobId = 0;
  return nullptr;
}

void CJobQueue::endAddJob(int) {}

CJobListener::CJobListener() {}
CJobListener::~CJobListener() {}
void CJobListener::addJob(int) {}
void CJobListener::waitUntilAllJobsFinished() {}

int getJobThreadIndex() { return 0; }
