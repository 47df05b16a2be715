/*
 * Resolves sound file names to paths on the disc and hands out descriptors that point into a fixed
 * table of entries. Open first looks for an entry that already holds the file; failing that, it
 * takes a free one and lets resolveInto try the folders. An empty name marks an entry as free, so
 * a failed lookup must leave the name empty. The overload for ids builds a name and goes through
 * the same Open.
 */
#include "platform/sound/FileLocationResolver.h"

#include "core/Fatal.h"
#include "core/Language.h"
#include "platform/Startup.h"
#include "platform/sound/SoundEngine.h"

#include <cstdio>
#include <cstring>

const char* const kSoundDirectory = "sound\\GeneratedSoundBanks";
const char* const kWwisePlatformNames[12] = {"", "Windows", "Mac", "", "", "", "XBox360", "", "", "PS3", "Wii", ""};
const char* const kWwiseLanguageNames[13] = {
    "English(US)", "French(France)", "Italian", "Spanish(Spain)", "German", "Japanese", "Portuguese(Portugal)",
    "Dutch", "Korean", "Czech", "Hungarian", "Polish", "Russian"};

namespace {
const int kPlatformFolder = 10;
}

CFileLocationResolver::CFileLocationResolver() { reset(); }

void CFileLocationResolver::reset() { memset(m_aEntries, 0, sizeof(m_aEntries)); }

// Tries the three folders in order; the entry keeps the lookup of the first that has it.
bool CFileLocationResolver::resolveInto(SResolverEntry& entry, const char* fileName) {
  int nLanguage = static_cast<int>(getInitialLanguage());
  // A language outside the table falls back to English, which makes the first and third paths the
  // same.
  const char* szLanguage = nLanguage >= 0 && nLanguage < 13 ? kWwiseLanguageNames[nLanguage] : kWwiseLanguageNames[0];
  const char* szPlatform = kWwisePlatformNames[kPlatformFolder];
  char aszPaths[3][kFileNameSize];
  int anLengths[3];
  anLengths[0] = snprintf(aszPaths[0], kFileNameSize, "%s\\%s\\%s\\%s", kSoundDirectory, szPlatform, szLanguage,
                          fileName);
  anLengths[1] = snprintf(aszPaths[1], kFileNameSize, "%s\\%s\\%s", kSoundDirectory, szPlatform, fileName);
  anLengths[2] = snprintf(aszPaths[2], kFileNameSize, "%s\\%s\\%s\\%s", kSoundDirectory, szPlatform,
                          kWwiseLanguageNames[0], fileName);
  for (int n = 0; n < 3; ++n) {
    // A path cut to fit would name another file.
    if (anLengths[n] >= kFileNameSize) continue;
    // Cleared for each try, so nothing from a failed lookup carries over into the next.
    memset(&entry.m_oInfo, 0, sizeof(entry.m_oInfo));
    memcpy(entry.m_oInfo.name, aszPaths[n], static_cast<size_t>(anLengths[n]) + 1);
    if (getFileInfo(&entry.m_oInfo)) return true;
  }
  // The last path tried is still in the name; emptying it gives the entry back.
  entry.m_oInfo.name[0] = 0;
  return false;
}

AKRESULT CFileLocationResolver::Open(const char* fileName, AkOpenMode openMode, AkFileSystemFlags* flags,
                                     bool& syncOpen, AkFileDesc& descriptor) {
  if (!fileName || !fileName[0]) return AK_Fail;
  char szKey[kFileNameSize];
  // The leading backslash ties the match to the start of a path part: \\12.wav is not found in a
  // path ending in \\112.wav.
  if (snprintf(szKey, sizeof(szKey), "\\%s", fileName) >= static_cast<int>(sizeof(szKey))) return AK_Fail;
  SResolverEntry* poEntry = nullptr;
  for (SResolverEntry& entry : m_aEntries) {
    if (entry.m_oInfo.name[0] && strstr(entry.m_oInfo.name, szKey)) {
      poEntry = &entry;
      break;
    }
  }
  // A free entry is taken only after the whole table was searched, since a shared one may lie
  // behind a gap.
  if (!poEntry) {
    for (SResolverEntry& entry : m_aEntries) {
      if (!entry.m_oInfo.name[0]) {
        poEntry = &entry;
        break;
      }
    }
    if (!poEntry || !resolveInto(*poEntry, fileName)) return AK_Fail;
    if (poEntry->m_oInfo.compression != 0) {
      REDTEXT(DEBUG_CHANNEL_SOUND, "Sound file %s is stored compressed", poEntry->m_oInfo.name);
      // The lookup succeeded and left the name filled, so the entry has to be freed by hand.
      poEntry->m_oInfo.name[0] = 0;
      return AK_Fail;
    }
    // A new entry starts at 0 because the increment below counts new and shared opens alike.
    poEntry->m_nOpenCount = 0;
  }
  ++poEntry->m_nOpenCount;
  descriptor.iFileSize = poEntry->m_oInfo.uncompressedSize;
  descriptor.uSector = 0;
  descriptor.uCustomParamSize = 0;
  descriptor.pCustomParam = nullptr;
  descriptor.deviceID = 0;
  // The handle is the address of a table entry, so reset must not run while a descriptor is in
  // use.
  descriptor.hFile = poEntry;
  return AK_Success;
}

AKRESULT CFileLocationResolver::Open(unsigned long fileId, AkOpenMode openMode, AkFileSystemFlags* flags,
                                     bool& syncOpen, AkFileDesc& descriptor) {
  char szName[32];
  snprintf(szName, sizeof(szName), "%d.%s", static_cast<int32_t>(fileId), "wav");
  IAkFileLocationResolver* poResolver = this;
  return poResolver->Open(szName, openMode, flags, syncOpen, descriptor);
}

void fillSoundDeviceDesc(AkDeviceDesc& description, const char* name) {
  // Zeroing first leaves reading and writing off and the name empty when there is no device.
  memset(&description, 0, sizeof(description));
  uint32_t nDevice = gSound->getStreamingDeviceId();
  if (nDevice == 0xFFFFFFFFu) {
    description.deviceID = AK_INVALID_DEVICE_ID;
    return;
  }
  description.deviceID = static_cast<AkDeviceID>(nDevice);
  description.bCanRead = true;
  description.bCanWrite = true;
  int nLength = 0;
  // Widens at most 15 characters, leaving room for the terminator, which uStringSize counts too:
  // "abc" gives 4.
  while (name[nLength] && nLength < 15) {
    description.szDeviceName[nLength] = static_cast<char16_t>(name[nLength]);
    ++nLength;
  }
  description.szDeviceName[nLength] = 0;
  description.uStringSize = static_cast<uint32_t>(nLength + 1);
}
