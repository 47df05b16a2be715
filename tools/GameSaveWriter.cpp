/*
 * Builds the save image in memory. writeGameSaveFile joins three slots, and writeGameSaveSlot
 * fills a zeroed buffer at fixed offsets with header fields, the state stream and the blocks from
 * writeGameSaveProgress and writeGameSaveOptions; bytes nobody sets stay zero. writeGameSaveState
 * is not called by these: its result is meant for a slot's state field. The slot check comes last
 * because it covers the whole slot.
 */
#include "tools/GameSaveWriter.h"

#include "platform/storage/SaveFileHeader.h"

#include <cstring>

namespace {

const int kSaveStateBytes = 32768;
const int kMissionEntries = 256;

void putWord(Bytes& bytes, size_t at, uint32_t value) { putBigEndian32(bytes.data() + at, value); }

void appendWord(Bytes& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  putWord(bytes, bytes.size() - 4, value);
}

void appendName(Bytes& bytes, const std::string& name) {
  Bytes field(32, 0);
  // At most 31 bytes are copied, so the 32-byte field keeps a closing zero.
  memcpy(field.data(), name.data(), name.size() < 31 ? name.size() : 31);
  bytes.insert(bytes.end(), field.begin(), field.end());
}

void putFloatWord(Bytes& bytes, size_t at, float value) {
  // Copies the float's bits rather than converting its value: -1.0f is stored as BF800000.
  uint32_t bits;
  memcpy(&bits, &value, 4);
  putWord(bytes, at, bits);
}

}  // namespace

uint32_t gameSaveCrc(const Bytes& data) {
  SConsoleSaveFileCrc crc;
  crc.begin();
  if (!data.empty()) crc.update(data.data(), static_cast<int>(data.size()));
  return crc.getCrc();
}

Bytes writeGameSaveState(const SGameSaveState& state) {
  Bytes bytes(16, 0);
  memcpy(bytes.data(), state.randomLetters.data(), state.randomLetters.size() < 15 ? state.randomLetters.size() : 15);
  appendWord(bytes, state.version);
  // All 256 pairs are written however many are listed, which keeps the hero name at offset 16 + 4
  // + 2048 = 2068. Entries past 256 are dropped.
  for (int i = 0; i < kMissionEntries; ++i) {
    const bool bListed = static_cast<size_t>(i) < state.missions.size();
    appendWord(bytes, static_cast<uint32_t>(bListed ? state.missions[static_cast<size_t>(i)][0] : 0));
    appendWord(bytes, static_cast<uint32_t>(bListed ? state.missions[static_cast<size_t>(i)][1] : 1));
  }
  appendName(bytes, state.heroName);
  // Neither an actor count nor a state length is written; the records simply run to the end of the
  // stream.
  for (const SGameSaveActorRecord& actor : state.actors) {
    appendName(bytes, actor.name);
    appendWord(bytes, actor.classHash);
    bytes.insert(bytes.end(), actor.state.begin(), actor.state.end());
  }
  return bytes;
}

Bytes writeGameSaveProgress(const SGameSaveSlot& slot) {
  Bytes bytes(768, 0);
  bytes[592] = 1;  // dossier 0
  bytes[617 + 2] = 1;  // the default skin
  putWord(bytes, 620, 2);
  for (int level = 0; level < 10; ++level) putFloatWord(bytes, 676 + level * 4, -1.0f);
  bytes[724] = 1;
  bytes[725] = 1;
  putWord(bytes, 756, static_cast<uint32_t>(slot.currentLevel));
  putWord(bytes, 760, static_cast<uint32_t>(slot.maxLevelCompleted));
  putWord(bytes, 764, static_cast<uint32_t>(slot.conceptArt));
  return bytes;
}

Bytes writeGameSaveOptions(const SGameSaveSlot& slot) {
  Bytes bytes(44, 0);
  putWord(bytes, 0, 10);
  putWord(bytes, 8, static_cast<uint32_t>(slot.gamma));
  bytes[12] = 1;
  bytes[13] = 1;
  putWord(bytes, 16, static_cast<uint32_t>(slot.difficulty));
  putWord(bytes, 20, 90);
  putWord(bytes, 24, 90);
  putWord(bytes, 28, 90);
  bytes[32] = 1;
  putWord(bytes, 40, 1);
  return bytes;
}

Bytes writeGameSaveSlot(const SGameSaveSlot& slot) {
  Bytes bytes(kGameSaveSlotSize, 0);
  putWord(bytes, 0, slot.version);
  // The cap ends the state at 54 + 32768 = 32822 at the latest, just before the slot check at
  // 32824.
  const size_t stateBytes = slot.state.size() < size_t(kSaveStateBytes) ? slot.state.size() : size_t(kSaveStateBytes);
  // The CRC covers the bytes really stored, not the size written at 48.
  putWord(bytes, 4, gameSaveCrc(Bytes(slot.state.begin(), slot.state.begin() + static_cast<long>(stateBytes))) +
                        (slot.bBadCrc ? 1 : 0));
  bytes[8] = slot.bInUse ? 1 : 0;
  bytes[9] = slot.bDamaged ? 1 : 0;
  for (int i = 0; i < 8; ++i) putWord(bytes, 12 + static_cast<size_t>(i) * 4, static_cast<uint32_t>(slot.date[i]));
  // A given stateSize is written as it is, even when it differs from the bytes copied; only a
  // negative one is replaced by the capped length.
  putWord(bytes, 48, static_cast<uint32_t>(slot.stateSize < 0 ? static_cast<int64_t>(stateBytes) : slot.stateSize));
  bytes[53] = slot.bHasState ? 1 : 0;
  if (stateBytes > 0) memcpy(bytes.data() + 54, slot.state.data(), stateBytes);
  const Bytes progress = writeGameSaveProgress(slot);
  // The blocks meet exactly: 32860 + 768 = 33628, and 33628 + 44 = 33672, the slot's end.
  memcpy(bytes.data() + 32860, progress.data(), progress.size());
  const Bytes options = writeGameSaveOptions(slot);
  memcpy(bytes.data() + 33628, options.data(), options.size());
  if (slot.bSlotCheck) {
    // The tag goes in before the CRC is taken, while the check word is still zero. A byte changed
    // after this point would make the check wrong.
    putWord(bytes, 32824, 0x53434B31);
    const uint32_t check = gameSaveCrc(bytes);
    putWord(bytes, 32828, slot.bDamaged ? ~check : check);
  }
  return bytes;
}

Bytes writeGameSaveFile(const std::vector<SGameSaveSlot>& slots) {
  Bytes bytes;
  for (size_t i = 0; i < 3; ++i) {
    // Slots past the third are ignored.
    const Bytes slot = writeGameSaveSlot(i < slots.size() ? slots[i] : SGameSaveSlot());
    bytes.insert(bytes.end(), slot.begin(), slot.end());
  }
  return bytes;
}
