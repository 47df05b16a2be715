// Finds the kit's bank and stream files under the sound folder of the disc: the game
// language's folder first, then the platform folder, then the English one, each resolved
// through the program's file lookup (so files in archives are found like loose ones).
// Runs on the kit's stream thread; the kit calls it from one thread at a time.
#pragma once

#include "io/FileInfo.h"
#include "kits/sound/AkStreamMgr.h"

// One open file: its lookup and how many opens share it; free when the name is empty.
struct SResolverEntry {
  SFileInfo m_oInfo;
  int32_t m_nOpenCount;
};

class CFileLocationResolver : public AK::StreamMgr::IAkFileLocationResolver {
 public:
  static constexpr int kMaxOpenFiles = 32;

  CFileLocationResolver();
  ~CFileLocationResolver() override {}
  // Fills the descriptor (size, device 0, the entry as file handle). Files opened again
  // share their entry. Fails when no entry is free, the file is under none of the
  // folders, or it is stored compressed (the hooks read stored bytes only).
  AKRESULT Open(const char* fileName, AkOpenMode openMode, AkFileSystemFlags* flags, bool& syncOpen,
                AkFileDesc& descriptor) override;
  // The file "<id>.wav".
  AKRESULT Open(unsigned long fileId, AkOpenMode openMode, AkFileSystemFlags* flags, bool& syncOpen,
                AkFileDesc& descriptor) override;

  // For the hooks and tests.
  SResolverEntry* getEntry(int index) { return &m_aEntries[index]; }
  void reset();

 private:
  bool resolveInto(SResolverEntry& entry, const char* fileName);

  SResolverEntry m_aEntries[kMaxOpenFiles];
};

extern const char* const kSoundDirectory;
extern const char* const kWwisePlatformNames[12];
extern const char* const kWwiseLanguageNames[13];
extern CFileLocationResolver wwiseFileResolver;

// The device description both hooks give: the engine's streaming device, or device -1
// with nothing allowed while there is none.
void fillSoundDeviceDesc(AkDeviceDesc& description, const char* name);
