// The archive set: the mounted pods in search order, and the pod resolver that describes
// the first entry found for a name. One instance, ourPodSystem, reached through gPod.
//
// The set is read by lookups from the main and the loading thread (background loads
// resolve names) and changed by mounting; a lock guards the array, and a pod is read from
// its disc file before it is added, so a lookup never sees a pod half-mounted.
#pragma once
#include "io/FileInfo.h"
#include "io/PodFile.h"
#include "sdk/os/OS.h"

class COutStream;

const int kMaxPods = 100;

// A wildcard search over the entry names of every pod in name mode.
struct SPodFileSearch {
  SFileInfo file;              // the current match; file.name is the entry's name
  char patterns[kFileNameSize];
  int pod;
  int entry;
  int patternIndex;
  char pattern[kFileNameSize];
};

class CPod {
 public:
  CPod();
  virtual ~CPod();
  // Mounts the default set by platform and language; a required pod that will not mount
  // is fatal.
  virtual void mountDefaultPodFiles();
  // Orders the pods by ascending priority, keeping mount order among equals.
  virtual void enforceMountPriority();

  // Dismounts everything, then mounts the default set.
  void init();
  void kill();
  // Mounts a pod and the pods it chains to (version 5). A pod already mounted from the
  // same disc file by an earlier call is replaced; a chain that comes back to a pod it
  // mounted itself stops with "File is corrupt". Pods mounted before a failure stay.
  bool mountPodSet(const char* podName, char* error, bool bHashMode);
  void getMemoryUsageReport(COutStream& out, bool bPerPod);
  bool findFirstFile(const char* patterns, SPodFileSearch* search);
  bool findNextFile(SPodFileSearch* search);
  // The pod resolver's work: fills info from the first pod holding info->name.
  bool describe(SFileInfo* info);

  int getPodCount() const { return m_nPods; }
  const CPodFile* getPod(int index) const { return m_poPods[index]; }

 private:
  bool mountOptional(const char* format, const char* first, const char* second);
  void removeSameFile(const char* physicalName);
  void deleteAll();

  int m_nPods;
  CPodFile* m_poPods[kMaxPods];
  OSMutex m_oLock;
};

extern CPod ourPodSystem;
extern CPod* gPod;
