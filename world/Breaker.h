// A breakable object of the geometry set: a group of the set's render and collision parts
// that takes damage, shows other pieces as the damage rises and breaks. This file holds
// its records as the set file stores them: the tunable properties, the logical pieces and
// the table that maps the pieces onto room parts.
//
// Every breaker record of the set file is outside input: its readers refuse (false with
// the reason) a wrong version, a record that ends early, and counts the rest of the file
// cannot hold; checkIndices refuses table entries that name no piece, room or part.
#pragma once

#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "platform/sound/HSound.h"
#include "script/EventCommand.h"

#include <cstdint>

class CInStream;
class CPortalSet;
struct SDamageInfo;

const int kCBreakerFileVersion = 11;
const int kCBreakerPropertiesBinaryFileVersion = 3;
extern const char kOnGetHurtPrototype[];
extern const char kBrokenEventPrototype[];

// The tunable record of a breaker.
class CBreakerProperties {
 public:
  CBreakerProperties();
  virtual ~CBreakerProperties() {}

  // The properties record; then both sounds are cached. False with the reason for a
  // wrong version ("CBreakerProperties::loadBinary - Bad version %d must be %d"), a wrong
  // event record or a record that ends early.
  bool loadBinary(CInStream& stream, String& error);

  float m_fMaxHitPoints;
  float m_fDamageThreshold;
  float m_fWeightInLbs;
  CEventCommand m_oOnGetHurtEvent;  // (breaker, damage record), 8 bytes of arguments
  CEventCommand m_oOnBrokenEvent;   // (breaker), 4 bytes
  DynamicString m_szBreakSoundName;
  HSound m_hBreakSound;
  DynamicString m_szEffectName;
  DynamicString m_szChipSoundName;
  HSound m_hChipSound;
};

// One piece of a breaker.
struct SBreakerLogicalPart {
  enum EType { eIntact = 1, eDamageLevel = 2, eBroken = 3, eChip = 4, eLoose = 5, eAlways = 6 };
  enum EState { eHidden = 0, eShown = 1, eCarried = 2 };

  SBreakerLogicalPart();

  int32_t m_nType;
  int32_t m_nLevel;  // the damage level a damage-level piece shows at; -1 at construction
  int32_t m_nState;
  CXForm m_oXForm;  // identity; while carried, the chunk's current transform
  CEulerAngles m_oOrientation;
  CVector m_vPosition;  // the centre of the piece
  CVector m_vSize;      // the full extents
};

// One row of the part table: a logical piece shown by a room part. A part word with bit
// 15 set names a collision part by its low 15 bits, otherwise a render part.
struct SBreakerPartEntry {
  static constexpr int16_t kCollisionPartBit = static_cast<int16_t>(0x8000);

  int16_t m_nLogicalPart = -1;
  int16_t m_nRoom = -1;
  int16_t m_nPart = -1;

  bool isCollisionPart() const { return (m_nPart & kCollisionPartBit) != 0; }
  int partIndex() const { return m_nPart & 0x7FFF; }
};

class CBreaker {
 public:
  static constexpr int kNameSize = 32;
  // The stored sizes of a logical piece and of a part table entry.
  static constexpr int kLogicalPartRecordBytes = 44;
  static constexpr int kPartEntryRecordBytes = 6;

  CBreaker();
  virtual ~CBreaker();
  CBreaker(const CBreaker&) = delete;
  CBreaker& operator=(const CBreaker&) = delete;

  // The breaker record; then the damage levels are derived. False with the reason for a
  // wrong version ("CBreaker::loadBinary - Bad version %d must be %d"), counts that are
  // negative or more than the rest of the stream holds, or a record that ends early; the
  // part lists are then empty.
  bool loadBinary(CInStream& stream, String& error);
  // Frees the old lists and allocates new ones of these counts (a count below 1: none),
  // the pieces constructed, the entries (-1, -1, -1); the last attack id becomes 0. Out of
  // memory is fatal.
  void allocPartLists(int logicalCount, int tableCount);
  void freePartLists() { allocPartLists(0, 0); }
  // The damage level count (one more than the highest level of a damage-level piece, 0
  // without any) and the intact-pieces flag; intact pieces get level 0, broken pieces the
  // count + 1.
  void slamDamageLevelStuff();
  // Every part table entry against the set: its piece, its room and the room's render or
  // collision part. False with the first fault.
  bool checkIndices(const CPortalSet& set, String& error) const;
  // Back to the level's start: no damage, not broken, level 0, enabled; the visibility
  // rule applied.
  void resetState();

  // ---- Behaviour (BreakerDamage.cpp); the breaker's rooms are the set's ----
  // The damage rule; true when the damage was taken. A hit of the last attack, on a
  // broken breaker or below the threshold does nothing. A hit that arrives while the
  // breaker's own on-get-hurt event runs does not call the event again, and a hit whose
  // event broke the breaker does nothing more, so a breaker breaks once.
  bool getHurt(SDamageInfo& damage);
  // The damage set by the damage level rule, neither breaking nor throwing debris; then
  // the visibility rule.
  void setCurrentDamage(float damage);
  // The visibility rule: every piece's state by its type, then every room part of the
  // table enabled, hidden or carried by its piece. Entries naming no piece, room or part
  // are skipped.
  void setPartStatus();
  bool getMasterEnableSwitch() const { return m_bEnabled; }
  void setMasterEnableSwitch(bool enable);
  CVector getPosAtCenter() const { return (m_oBoundingBox.min + m_oBoundingBox.max) * 0.5f; }
  float getHealth() const { return m_oProperties.m_fMaxHitPoints - m_fCurrentDamage; }
  // The health over the hit points; 0 for a breaker without hit points.
  float getHealthPct() const;
  // Caches the effect when there is one; errors are dropped.
  void cache();
  // The breaker and its pieces; total adds 6 bytes per table entry.
  int getMemoryUsage(int* total) const;
  // The script class "CBreaker".
  static void initClass();
  bool m_bInHurtEvent = false;  // the on-get-hurt event is running
  // Flying pieces write their boxes into the room parts; the boxes the parts had before
  // the first piece flew are kept (one per table entry) and put back by resetState.
  void keepPlacedPartBoxes();
  void restorePlacedPartBoxes();
  CBoundingBox3D* m_aoPlacedPartBoxes = nullptr;

  const char* getName() const { return m_szName; }
  int getLogicalPartCount() const { return m_nLogicalPartCount; }
  int getPartTableCount() const { return m_nPartTableCount; }
  SBreakerLogicalPart* getLogicalPart(int i) const {
    return i >= 0 && i < m_nLogicalPartCount ? &m_aoLogicalParts[i] : nullptr;
  }
  const SBreakerPartEntry* getPartEntry(int i) const {
    return i >= 0 && i < m_nPartTableCount ? &m_aoPartTable[i] : nullptr;
  }

  char m_szName[kNameSize];
  CBreakerProperties m_oProperties;
  int32_t m_nLogicalPartCount;
  SBreakerLogicalPart* m_aoLogicalParts;
  int32_t m_nPartTableCount;
  SBreakerPartEntry* m_aoPartTable;
  int32_t m_nLastAttackId;
  CBoundingBox3D m_oBoundingBox;
  CEulerAngles m_oOrientation;
  int32_t m_nDamageLevelCount;
  float m_fCurrentDamage;
  bool m_bBroken;
  int32_t m_nCurrentDamageLevel;
  bool m_bEnabled;  // the master switch
  bool m_bHasIntactPieces;

 private:
  bool loadRecord(CInStream& stream, String& error);
  void applyDamageLevel(float damage);
  void breakApart(SDamageInfo& damage);
  void chipProgressively(SDamageInfo& damage);
};
