/*
 * Keeps the mounted pods in one array and answers name lookups and wildcard searches from it.
 * Mounting reads a pod completely, drops an older one from the same disc file, then appends the
 * new one; enforceMountPriority afterwards sorts the array. Lookups take the first pod that has
 * the name, so array order decides which copy of a file is used. Methods that touch the array take
 * the lock themselves, and the mounting code calls its helpers without holding it.
 */
#include "io/Pod.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "io/OutStream.h"
#include "io/Path.h"

#include <cstdio>
#include <cstring>
#include <new>

CPod ourPodSystem;
CPod* gPod = &ourPodSystem;

namespace {

// Holds the set's lock for a scope.
class CPodLock {
 public:
  explicit CPodLock(OSMutex* mutex) : m_poMutex(mutex) { OSLockMutex(m_poMutex); }
  ~CPodLock() { OSUnlockMutex(m_poMutex); }
  CPodLock(const CPodLock&) = delete;
  CPodLock& operator=(const CPodLock&) = delete;

 private:
  OSMutex* m_poMutex;
};

void setError(char* error, const char* key) {
  if (error != nullptr) snprintf(error, kPodErrorSize, "%s", messageLookup(key));
}

}  // namespace

CPod::CPod() : m_nPods(0), m_poPods{} { OSInitMutex(&m_oLock); }

CPod::~CPod() { deleteAll(); }

void CPod::deleteAll() {
  CPodLock lock(&m_oLock);
  for (int i = 0; i < m_nPods; ++i) delete m_poPods[i];
  m_nPods = 0;
}

void CPod::init() {
  deleteAll();
  mountDefaultPodFiles();
}

void CPod::kill() { deleteAll(); }

// Closes the gaps in place, so the remaining pods keep their search order. Names are compared
// without regard to case.
void CPod::removeSameFile(const char* physicalName) {
  CPodLock lock(&m_oLock);
  int kept = 0;
  for (int i = 0; i < m_nPods; ++i) {
    if (__qev_stricmp(m_poPods[i]->getName(), physicalName) == 0) {
      delete m_poPods[i];
    } else {
      m_poPods[kept++] = m_poPods[i];
    }
  }
  m_nPods = kept;
}

// A null or empty name mounts nothing and returns true. Each round mounts one pod and takes the
// next name from it, until a pod names no successor.
bool CPod::mountPodSet(const char* podName, char* error, bool bHashMode) {
  char name[kFileNameSize];
  snprintf(name, sizeof name, "%s", podName != nullptr ? podName : "");
  // The pods this call mounted: a chain that names one of them again would never end.
  const CPodFile* chain[kMaxPods];
  int chainLength = 0;
  while (name[0] != 0) {
    CPodFile* pod = new CPodFile(bHashMode);
    if (pod == nullptr) {
      setError(error, "Out of memory");
      return false;
    }
    // Done without the lock, so lookups from another thread don't wait for the disc.
    if (!pod->mount(name, error)) {
      delete pod;
      return false;
    }
    // This must come before removeSameFile, which would otherwise delete a pod that chain still
    // points to. The comparison uses the physical name that mount stored, not the name asked for.
    for (int i = 0; i < chainLength; ++i) {
      if (__qev_stricmp(chain[i]->getName(), pod->getName()) == 0) {
        REDTEXT("Pod", "Pod chain comes back to '%s'", pod->getName());
        delete pod;
        setError(error, "File is corrupt");
        return false;
      }
    }
    removeSameFile(pod->getName());
    {
      CPodLock lock(&m_oLock);
      if (m_nPods >= kMaxPods) {
        delete pod;
        setError(error, "Too many PODs already mounted");
        return false;
      }
      // New pods go to the end, behind those already mounted, until enforceMountPriority is
      // called.
      m_poPods[m_nPods++] = pod;
    }
    chain[chainLength++] = pod;
    snprintf(name, sizeof name, "%s", pod->getNextPodName());
  }
  return true;
}

// The format may use both texts, one or none; surplus arguments are ignored. A failure is only
// reported as false, with no error text.
bool CPod::mountOptional(const char* format, const char* first, const char* second) {
  char name[kFileNameSize];
  snprintf(name, sizeof name, format, first, second);
  __qev_strupr(name);
  return mountPodSet(name, nullptr, false);
}

void CPod::mountDefaultPodFiles() {
  const char* platform = getPlatformCode(kThisPlatform);
  const char* language = getLanguageCode(getCurrentLanguage());
  const char* firstLanguage = getLanguageCode(static_cast<ELanguage>(0));
  bool bPackageArt = false;
  // When TEST.POD mounts, the package pods are not tried and bPackageArt stays false, which makes
  // the ART pod required below.
  if (!mountOptional("TEST.POD", "", "")) {
    bool bPackagePod = mountOptional("%sPKG%s.POD", platform, language) ||
                       mountOptional("%sPKG%s.POD", platform, firstLanguage);
    // The call stands on the left of the or, so this pod is tried even when a language pod was
    // already mounted.
    bPackagePod = mountOptional("%sPKG.POD", platform, "") || bPackagePod;
    bPackageArt = bPackagePod && mountOptional("%sPKGART.POD", platform, "");
  }
  if (!mountOptional("%s%sSND.POD", platform, language)) mountOptional("%s%sSND.POD", platform, firstLanguage);
  mountOptional("%sMUSND.POD", platform, "");
  mountOptional("%sSOUND.POD", platform, "");
  // The null entry marks the ART pod as not needed because PKGART was mounted; the loop skips it.
  const char* required[] = {"%sSET.POD", bPackageArt ? nullptr : "%sART.POD", "%sMODEL.POD", "%sLANGUAGE.POD",
                            "%sCOMMON.POD"};
  for (const char* format : required) {
    if (format == nullptr) continue;
    char name[kFileNameSize];
    char error[kPodErrorSize];
    snprintf(name, sizeof name, format, platform);
    __qev_strupr(name);
    if (!mountPodSet(name, error, false)) GTFO("Can't mount %s: %s", name, error);
  }
  enforceMountPriority();
}

// Swaps neighbours until a pass finds nothing to swap. Only a strictly greater priority moves
// back, so 3, 1, 3 becomes 1, 3, 3 with the two equal pods in their old order; the lowest number
// is searched first.
void CPod::enforceMountPriority() {
  CPodLock lock(&m_oLock);
  for (bool bSwapped = true; bSwapped;) {
    bSwapped = false;
    for (int i = 0; i + 1 < m_nPods; ++i) {
      if (m_poPods[i]->getPriority() > m_poPods[i + 1]->getPriority()) {
        CPodFile* later = m_poPods[i + 1];
        m_poPods[i + 1] = m_poPods[i];
        m_poPods[i] = later;
        bSwapped = true;
      }
    }
  }
}

void CPod::getMemoryUsageReport(COutStream& out, bool bPerPod) {
  CPodLock lock(&m_oLock);
  int totalFiles = 0;
  int totalBytes = 0;
  for (int i = 0; i < m_nPods; ++i) {
    const CPodFile* pod = m_poPods[i];
    int bytes = pod->getMemoryUsage();
    if (bPerPod) out.printf("%-20s %6d files %7.1fK\n", pod->getName(), pod->getEntryCount(), bytes / 1024.0);
    totalFiles += pod->getEntryCount();
    totalBytes += bytes;
  }
  if (bPerPod) {
    out.printf("%-20s %6d files %7.1fK\n", "TOTAL", totalFiles, totalBytes / 1024.0);
  } else {
    out.printf("%d PODs, %d files, %.1fK\n", m_nPods, totalFiles, totalBytes / 1024.0);
  }
}

// info->name is the question and the other fields are the answer; on false info is left as it was.
bool CPod::describe(SFileInfo* info) {
  CPodLock lock(&m_oLock);
  for (int i = 0; i < m_nPods; ++i) {
    int index = m_poPods[i]->find(info->name);
    if (index >= 0) {
      m_poPods[i]->describeEntry(index, info);
      return true;
    }
  }
  return false;
}

bool CPod::findFirstFile(const char* patterns, SPodFileSearch* search) {
  // The list is copied into the search because findNextFile returns to it for later patterns, when
  // the caller's text may be gone.
  snprintf(search->patterns, sizeof search->patterns, "%s", patterns != nullptr ? patterns : "");
  search->pod = 0;
  search->entry = 0;
  search->patternIndex = 0;
  if (!getFileWildcardList(search->patterns, 0, search->pattern)) {
    search->file.name[0] = 0;
    return false;
  }
  return findNextFile(search);
}

// Resumes from the pod, entry and pattern indexes kept in search. All pods are scanned for one
// pattern before the next begins, so an entry that matches two patterns is returned twice.
bool CPod::findNextFile(SPodFileSearch* search) {
  CPodLock lock(&m_oLock);
  for (;;) {
    for (; search->pod < m_nPods; ++search->pod, search->entry = 0) {
      const CPodFile* pod = m_poPods[search->pod];
      // Pods in hash mode no longer have names to match against.
      if (pod->isHashMode()) continue;
      for (; search->entry < pod->getEntryCount(); ++search->entry) {
        const char* name = pod->getEntryName(search->entry);
        if (!simplePatternMatch(search->pattern, name, false)) continue;
        snprintf(search->file.name, sizeof search->file.name, "%s", name);
        pod->describeEntry(search->entry, &search->file);
        // Steps past the match before returning; without this the next call would find the same
        // entry again.
        ++search->entry;
        return true;
      }
    }
    ++search->patternIndex;
    search->pod = 0;
    search->entry = 0;
    if (!getFileWildcardList(search->patterns, search->patternIndex, search->pattern)) {
      search->file.name[0] = 0;
      return false;
    }
  }
}

bool getFileInfoPod(SFileInfo* info) { return gPod != nullptr && gPod->describe(info); }
