/*
 * Serves each read by opening the entry's file, seeking, reading and closing again, so no stream
 * stays open between calls.
 */
#include "platform/sound/IOHookBlocking.h"

#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "platform/sound/FileLocationResolver.h"

#include <cstdio>


AKRESULT CIOHookBlocking::Close(AkFileDesc& descriptor) {
  SResolverEntry* poEntry = static_cast<SResolverEntry*>(descriptor.hFile);
  // The empty name is what marks the entry as free.
  if (poEntry) poEntry->m_oInfo.name[0] = 0;
  return AK_Success;
}

void CIOHookBlocking::GetDeviceDesc(AkDeviceDesc& description) { fillSoundDeviceDesc(description, "Blocking"); }

AKRESULT CIOHookBlocking::Read(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, void* buffer,
                               AkIOTransferInfo& transfer) {
  SResolverEntry* poEntry = static_cast<SResolverEntry*>(descriptor.hFile);
  if (gShouldNotHitTheDisk || !poEntry || !buffer) return AK_Fail;
  // A request may end exactly at the file's size: in a file of 100 bytes, 4 bytes from position 96
  // pass and 5 fail.
  uint64_t nEnd = transfer.uFilePosition + transfer.uRequestedSize;
  if (transfer.uRequestedSize == 0 || nEnd > static_cast<uint64_t>(poEntry->m_oInfo.uncompressedSize)) {
    return AK_Fail;
  }
  CInStreamFile oFile;
  if (!oFile.open(poEntry->m_oInfo.name, eFileModeBinary)) return AK_Fail;
  // seek takes an int, so only the low 31 bits of the position are kept.
  int nPosition = static_cast<int>(transfer.uFilePosition & 0x7FFFFFFFu);
  if (!oFile.seek(nPosition, SEEK_SET)) {
    oFile.close();
    return AK_Fail;
  }
  int nRead = oFile.read(buffer, static_cast<int>(transfer.uRequestedSize));
  oFile.close();
  return nRead == static_cast<int>(transfer.uRequestedSize) ? AK_Success : AK_Fail;
}
