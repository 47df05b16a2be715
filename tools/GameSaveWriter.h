// Writes the game's save file GAME7.SAV byte by byte from plain descriptions: three slots of
// 33672 bytes, big-endian, each with its version, state CRC, flags, date, state stream,
// slot check, progress record and options, and the state streams themselves. Damage on request (a
// wrong CRC or version, a state size past the buffer) makes the files the loader must
// refuse. writeSaveFile (SaveFileWriter.h) puts the platform's header in front.
#pragma once
#include "tools/BinaryWriter.h"

#include <array>
#include <string>
#include <vector>

// One actor's record in a state stream.
struct SGameSaveActorRecord {
  std::string name;   // at most 31 characters
  uint32_t classHash;
  Bytes state;
};

// A checkpoint's state stream.
struct SGameSaveState {
  std::string randomLetters = "abcdefghijklmno";  // 15 letters
  uint32_t version = 7;
  // Status and indicator switch of the 256 missions; entries past the list are (0, 1).
  std::vector<std::array<int32_t, 2>> missions;
  std::string heroName;
  std::vector<SGameSaveActorRecord> actors;
};

Bytes writeGameSaveState(const SGameSaveState& state);

// One slot. The progress record and the options carry their defaults except the fields
// named here.
struct SGameSaveSlot {
  uint32_t version = 7;
  bool bInUse = false;
  bool bDamaged = false;
  bool bHasState = false;
  // seconds, minutes, hours, day, month (0 = January), years since 1900, weekday, year day
  std::array<int32_t, 8> date = {0, 0, 0, 0, 0, 0, 0, 0};  // a fresh slot's
  Bytes state;                  // the stream, at most 32768 bytes
  int64_t stateSize = -1;       // below 0: the stream's length
  bool bBadCrc = false;         // store a CRC one off the right one
  // The slot's own check at the start of the reserved block: the tag "SCK1", then the CRC
  // of the slot with that field as zeros (inverted for a slot marked damaged). false: the
  // zeros of a file written before slots carried the check.
  bool bSlotCheck = true;
  int32_t currentLevel = 0;
  int32_t maxLevelCompleted = -1;
  int32_t conceptArt = 0;
  int32_t difficulty = 1;
  int32_t gamma = 13;
};

const int kGameSaveSlotSize = 33672;
const int kGameSaveFileSize = 3 * kGameSaveSlotSize;

// The 768-byte progress record and 44-byte options block as a fresh slot holds them, with
// the slot's named fields.
Bytes writeGameSaveProgress(const SGameSaveSlot& slot);
Bytes writeGameSaveOptions(const SGameSaveSlot& slot);
Bytes writeGameSaveSlot(const SGameSaveSlot& slot);
// The three slots back to back (missing ones fresh).
Bytes writeGameSaveFile(const std::vector<SGameSaveSlot>& slots);
// The CRC the save file keeps over a state (polynomial 0x04C11DB7, MSB first, from 0).
uint32_t gameSaveCrc(const Bytes& data);
