#include "anim/SkeletalAnimationFileCache.h"

#include "anim/SkeletalAnimationFile.h"
#include "core/Fatal.h"

#include <new>

CSkeletalAnimationFile* CSkeletalAnimationFileCache::load(const char* name, String& error, CStrList& warnings) {
  CSkeletalAnimationFile* file = new (std::nothrow) CSkeletalAnimationFile;
  if (!file) {
    error = "Out of memory!";
    return nullptr;
  }
  if (!file->loadBinary(name, error)) {
    delete file;
    return nullptr;
  }
  file->m_refCount = 1;
  return file;
}

CSkeletalAnimationFile* CSkeletalAnimationFileCache::findByName(const char* name) { return nullptr; }

void CSkeletalAnimationFileCache::addReference(CSkeletalAnimationFile* file) {
  if (!file) GTFO("CSkeletalAnimationFileCache::addReference - can't add reference to NULL animation!");
  ++file->m_refCount;
}

void CSkeletalAnimationFileCache::removeReference(CSkeletalAnimationFile* file) {
  if (file && --file->m_refCount <= 0) delete file;
}

void CSkeletalAnimationFileCache::removeUnused() {}
