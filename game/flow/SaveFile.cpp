/*
 * Converts the save slots between memory and the big-endian bytes of the file, and judges whether
 * what was read is sound. SSaveFile splits the file into slots and SSlot converts each one field
 * by field. Writing fills in every field first and computes the slot's check last, since the check
 * covers them all. Reading only records whether that check matched; bCheck later combines this
 * with the version, the state size and the state's CRC. Both directions use the same offsets, so a
 * change to one needs the same change in the other.
 */
#include "game/flow/SaveFile.h"

#include "platform/storage/SaveFileHeader.h"

#include <cstdio>
#include <cstring>

SSlot gActiveSlot;
SSaveFile gSaveFile;

const char* const kSaveGameFilename = "GAME";
const char* const kSaveDataExt = ".SAV";

namespace {

// The nine stored date fields, in the file's order.
const int kStoredDateFields = 9;
// Together these chain each block's offset to the end of the one before, so a resized record stops
// the build instead of shifting the file. Here 12 + 9 * 4 = 48; next, 54 + 32768 + 2 = 32824.
static_assert(SSlot::kStoredDate + kStoredDateFields * 4 == SSlot::kStoredStateSize, "the stored date");
static_assert(SSlot::kStoredState + SSlot::kStateBytes + 2 == SSlot::kStoredReservedBlock, "the stored state");
static_assert(SSlot::kStoredReservedBlock + SSlot::kReservedBytes == SSlot::kStoredProgress, "the stored reserve");
static_assert(SSlot::kStoredProgress + CPersistentData::kStoredSize == SSlot::kStoredOptions, "the stored progress");
static_assert(SSlot::kStoredOptions + SSlotOptions::kStoredSize == SSlot::kStoredSize, "the stored slot's size");

void putSlotInt(uint8_t* out, int offset, int32_t value) { putBigEndian32(out + offset, static_cast<uint32_t>(value)); }
// The cast back to signed keeps negative values, such as a tm_isdst of -1.
int32_t getSlotInt(const uint8_t* in, int offset) { return static_cast<int32_t>(getBigEndian32(in + offset)); }

}  // namespace

// With size 0 the data is not touched and may be null; reset relies on this.
uint32_t computeSaveStateCrc(const void* data, int size) {
  SConsoleSaveFileCrc crc;
  crc.begin();
  if (size > 0) crc.update(data, size);
  crc.end();
  return crc.getCrc();
}

// Feeds the bytes before the check field, four zeros in its place, then the rest: 32828 + 4 + 840
// = 33672. The result is thus the same whether the field is still zero or already filled, which
// lets writer and reader share it.
uint32_t computeStoredSlotCheck(const uint8_t* stored) {
  static const uint8_t s_abZeros[4] = {0, 0, 0, 0};
  SConsoleSaveFileCrc crc;
  crc.begin();
  crc.update(stored, SSlot::kStoredSlotCheck);
  crc.update(s_abZeros, 4);
  crc.update(stored + SSlot::kStoredSlotCheck + 4, SSlot::kStoredSize - SSlot::kStoredSlotCheck - 4);
  crc.end();
  return crc.getCrc();
}

// Returns a static buffer that the caller must not free or change.
const char* getSaveGameFileName() {
  static char s_szName[32];
  snprintf(s_szName, sizeof s_szName, "%s%d%s", kSaveGameFilename, static_cast<int>(SSlot::kCurrentSaveVersion),
           kSaveDataExt);
  return s_szName;
}

void SSlot::reset(bool bResetOptions) {
  m_bInUse = 0;
  m_bDamaged = 0;
  m_bStoredCheckFailed = 0;
  m_bHasState = 0;
  m_tmSaved = tm();
  m_oPersistentData.resetData();
  if (bResetOptions) m_oOptions.reset();
  std::memset(m_abState, 0, sizeof m_abState);
  std::memset(m_abReserved, 0, sizeof m_abReserved);
  m_nStateSize = 0;
  m_nVersion = kCurrentSaveVersion;
  // The CRC of an empty state, so that a reset slot passes bCheck rather than looking damaged.
  setCrc(computeSaveStateCrc(nullptr, 0));
}

uint32_t SSlot::getCrc() const { return getBigEndian32(m_abCRC); }

void SSlot::setCrc(uint32_t crc) { putBigEndian32(m_abCRC, crc); }

bool SSlot::bCheck() const {
  if (m_bStoredCheckFailed) return false;
  // A size past the buffer is never checksummed: the CRC would read beyond the state.
  if (m_nVersion != kCurrentSaveVersion || m_nStateSize > static_cast<uint32_t>(kStateBytes)) return false;
  return computeSaveStateCrc(m_abState, static_cast<int>(m_nStateSize)) == getCrc();
}

void SSlot::vWriteStored(uint8_t* out) const {
  // Clears the gaps between fields too (bytes 10 and 11, and the two before the reserved block);
  // the slot's check covers them, so they need a fixed value.
  std::memset(out, 0, kStoredSize);
  putBigEndian32(out + kStoredVersion, m_nVersion);
  std::memcpy(out + kStoredCrc, m_abCRC, 4);
  out[kStoredInUse] = m_bInUse;
  out[kStoredDamaged] = m_bDamaged;
  const int32_t date[kStoredDateFields] = {m_tmSaved.tm_sec,  m_tmSaved.tm_min,  m_tmSaved.tm_hour,
                                           m_tmSaved.tm_mday, m_tmSaved.tm_mon,  m_tmSaved.tm_year,
                                           m_tmSaved.tm_wday, m_tmSaved.tm_yday, m_tmSaved.tm_isdst};
  // Field i goes to 12 + i * 4, so tm_year, the sixth, is at 32, where vReadStored looks for it.
  for (int i = 0; i < kStoredDateFields; ++i) putSlotInt(out, kStoredDate + i * 4, date[i]);
  putBigEndian32(out + kStoredStateSize, m_nStateSize);
  out[kStoredReserved] = m_bReserved;
  out[kStoredHasState] = m_bHasState;
  std::memcpy(out + kStoredState, m_abState, kStateBytes);
  std::memcpy(out + kStoredReservedBlock, m_abReserved, kReservedBytes);
  m_oPersistentData.vWriteStored(out + kStoredProgress);
  m_oOptions.vWriteStored(out + kStoredOptions);
  // Must follow the copy of the reserved block, whose first eight bytes the tag and check replace.
  putBigEndian32(out + kStoredSlotCheckTag, kSlotCheckTag);
  putBigEndian32(out + kStoredSlotCheck, 0);
  const uint32_t check = computeStoredSlotCheck(out);
  // An inverted check can never equal the computed one, which is what carries the damage over to
  // the next load.
  putBigEndian32(out + kStoredSlotCheck, m_bDamaged ? ~check : check);
}

void SSlot::vReadStored(const uint8_t* in) {
  m_nVersion = getBigEndian32(in + kStoredVersion);
  std::memcpy(m_abCRC, in + kStoredCrc, 4);
  m_bInUse = in[kStoredInUse];
  m_bDamaged = in[kStoredDamaged];
  // Also clears the members of the host's tm that the file does not hold.
  m_tmSaved = tm();
  m_tmSaved.tm_sec = getSlotInt(in, kStoredDate);
  m_tmSaved.tm_min = getSlotInt(in, kStoredDate + 4);
  m_tmSaved.tm_hour = getSlotInt(in, kStoredDate + 8);
  m_tmSaved.tm_mday = getSlotInt(in, kStoredDate + 12);
  m_tmSaved.tm_mon = getSlotInt(in, kStoredDate + 16);
  m_tmSaved.tm_year = getSlotInt(in, kStoredDate + 20);
  m_tmSaved.tm_wday = getSlotInt(in, kStoredDate + 24);
  m_tmSaved.tm_yday = getSlotInt(in, kStoredDate + 28);
  m_tmSaved.tm_isdst = getSlotInt(in, kStoredDate + 32);
  m_nStateSize = getBigEndian32(in + kStoredStateSize);
  m_bReserved = in[kStoredReserved];
  m_bHasState = in[kStoredHasState];
  std::memcpy(m_abState, in + kStoredState, kStateBytes);
  std::memcpy(m_abReserved, in + kStoredReservedBlock, kReservedBytes);
  m_oPersistentData.vReadStored(in + kStoredProgress);
  m_oOptions.vReadStored(in + kStoredOptions);
  // Only zeros in both fields pass without a check; a zero tag beside a nonzero check, or an
  // unknown tag, counts as failed.
  const uint32_t tag = getBigEndian32(in + kStoredSlotCheckTag);
  const uint32_t check = getBigEndian32(in + kStoredSlotCheck);
  // Zeros in both: a slot written before slots carried their own check.
  m_bStoredCheckFailed = (tag != 0 || check != 0) && (tag != kSlotCheckTag || check != computeStoredSlotCheck(in));
}

void SSaveFile::vWriteStored(uint8_t* out) const {
  for (int i = 0; i < kSlotCount; ++i) m_aoSlots[i].vWriteStored(out + i * SSlot::kStoredSize);
}

void SSaveFile::vReadStored(const uint8_t* in) {
  bool bAnyChecked = false;
  for (int i = 0; i < kSlotCount; ++i) {
    m_aoSlots[i].vReadStored(in + i * SSlot::kStoredSize);
    if (getBigEndian32(in + i * SSlot::kStoredSize + SSlot::kStoredSlotCheckTag) == SSlot::kSlotCheckTag)
      bAnyChecked = true;
  }
  // The slots are always written together: in a file whose slots carry their own check, a
  // slot whose check field is zeros lost it to damage, and is no older slot.
  if (!bAnyChecked) return;
  // Needs a second pass, because the slot that carries a tag may come after the one with zeros.
  for (int i = 0; i < kSlotCount; ++i) {
    const uint8_t* slot = in + i * SSlot::kStoredSize;
    if (getBigEndian32(slot + SSlot::kStoredSlotCheckTag) == 0 && getBigEndian32(slot + SSlot::kStoredSlotCheck) == 0)
      m_aoSlots[i].m_bStoredCheckFailed = 1;
  }
}
