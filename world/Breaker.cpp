/*
 * Loads a breakable object from a binary stream, derives its damage levels and checks its part
 * table against the rooms of a portal set. Loading reads the record in a fixed order, nested
 * properties included, and works out the levels only once the whole record is in; on failure it
 * leaves an error text and frees the part lists. The table refers to pieces, rooms and parts by
 * number, and loading does not test those numbers, so checkIndices should pass before they are
 * used as indices. Resetting clears the damage and then brings the parts back in line.
 */
#include "world/Breaker.h"

#include "core/Fatal.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "world/PortalSet.h"
#include "world/SetFileRead.h"

#include <new>

const char kOnGetHurtPrototype[] = "void <breaker>_onGetHurt(@CBreaker breaker, @SDamageInfo dInfo)";
const char kBrokenEventPrototype[] = "void <breaker>_onBroken(@CBreaker breaker)";

namespace {

// Stops at the first value that cannot be read; the values before it have already been stored.
bool readBreakerFloats(CInStream& stream, float* values, int count, String& error, const char* what) {
  for (int i = 0; i < count; ++i)
    if (!readSetFileValue(stream, &values[i], error, what)) return false;
  return true;
}

// The string reader is not given the error text, so the message is written here.
bool readBreakerString(CInStream& stream, DynamicString& text, String& error, const char* what) {
  if (text.readBinary(stream, -4)) return true;
  error.printf("The file ends inside %s", what);
  return false;
}

}  // namespace

// Properties ----------------------------------------------------------------------------------

CBreakerProperties::CBreakerProperties()
    : m_fMaxHitPoints(100.0f), m_fDamageThreshold(0.0f), m_fWeightInLbs(50.0f),
      m_oOnGetHurtEvent(kOnGetHurtPrototype, 8), m_oOnBrokenEvent(kBrokenEventPrototype, 4) {}

// Values go straight into the members, so a failed load can leave some new and some old. The order
// of the reads is the file format and must not change.
bool CBreakerProperties::loadBinary(CInStream& stream, String& error) {
  const char* what = "a breaker properties record";
  int32_t version = 0;
  if (!readSetFileValue(stream, &version, error, what)) return false;
  if (version != kCBreakerPropertiesBinaryFileVersion) {
    error.printf("CBreakerProperties::loadBinary - Bad version %d must be %d", version,
                 kCBreakerPropertiesBinaryFileVersion);
    return false;
  }
  int32_t unused = 0;
  // The last value is read only to be dropped. It still has to be consumed, because the enclosing
  // breaker record continues right behind it.
  if (!readSetFileValue(stream, &m_fMaxHitPoints, error, what) ||
      !readSetFileValue(stream, &m_fDamageThreshold, error, what) ||
      !readSetFileValue(stream, &m_fWeightInLbs, error, what) || !m_oOnGetHurtEvent.loadBinary(stream, error) ||
      !m_oOnBrokenEvent.loadBinary(stream, error) || !readBreakerString(stream, m_szBreakSoundName, error, what) ||
      !readBreakerString(stream, m_szEffectName, error, what) ||
      !readBreakerString(stream, m_szChipSoundName, error, what) || !readSetFileValue(stream, &unused, error, what))
    return false;
  // The sounds are cached only after the whole record has been read, so a truncated record
  // requests neither.
  m_hBreakSound.cache(m_szBreakSoundName, true);
  m_hChipSound.cache(m_szChipSoundName, true);
  return true;
}

// Pieces ---------------------------------------------------------------------------------------

SBreakerLogicalPart::SBreakerLogicalPart()
    : m_nType(0), m_nLevel(-1), m_nState(eShown), m_oOrientation(kZeroEulerAngles), m_vPosition(0.0f, 0.0f, 0.0f),
      m_vSize(0.0f, 0.0f, 0.0f) {
  m_oXForm.identity();
}

// The breaker ---------------------------------------------------------------------------------

CBreaker::CBreaker()
    : m_nLogicalPartCount(0), m_aoLogicalParts(nullptr), m_nPartTableCount(0), m_aoPartTable(nullptr),
      m_nLastAttackId(0), m_oOrientation(kZeroEulerAngles), m_nDamageLevelCount(0), m_fCurrentDamage(0.0f),
      m_bBroken(false), m_nCurrentDamageLevel(0), m_bEnabled(true), m_bHasIntactPieces(false) {
  m_szName[0] = '\0';
  m_oBoundingBox.setToEmpty();
}

CBreaker::~CBreaker() { freePartLists(); }

// Replaces both lists, and drops the placed part boxes as well. A count of zero or less leaves
// that list null with a count of 0.
void CBreaker::allocPartLists(int logicalCount, int tableCount) {
  delete[] m_aoPlacedPartBoxes;
  m_aoPlacedPartBoxes = nullptr;
  delete[] m_aoLogicalParts;
  delete[] m_aoPartTable;
  m_aoLogicalParts = nullptr;
  m_aoPartTable = nullptr;
  // The counts are cleared here and set again only after each allocation, so a count never
  // describes an array that is not there.
  m_nLogicalPartCount = m_nPartTableCount = 0;
  m_nLastAttackId = 0;
  if (logicalCount > 0) {
    // The nothrow form returns null on failure instead of throwing, which is what makes the test
    // below meaningful.
    m_aoLogicalParts = new (std::nothrow) SBreakerLogicalPart[logicalCount];
    if (!m_aoLogicalParts) GTFO("Out of memory");
    m_nLogicalPartCount = logicalCount;
  }
  if (tableCount > 0) {
    m_aoPartTable = new (std::nothrow) SBreakerPartEntry[tableCount];
    if (!m_aoPartTable) GTFO("Out of memory");
    m_nPartTableCount = tableCount;
  }
}

// The error text should come in empty: the general message is filled in only when it is, so older
// text would be taken for the cause.
bool CBreaker::loadBinary(CInStream& stream, String& error) {
  if (loadRecord(stream, error)) {
    slamDamageLevelStuff();
    return true;
  }
  // Some reads fail without a message, such as that of the name, which is not given the error
  // text.
  if (error.isEmpty()) error = "The file ends inside a breaker record";
  // A failure halfway through the pieces or the table leaves lists that are only partly filled, so
  // they are not kept.
  freePartLists();
  return false;
}

bool CBreaker::loadRecord(CInStream& stream, String& error) {
  const char* what = "a breaker record";
  // The old lists go before anything is read, so even a wrong version does not leave the previous
  // pieces in place.
  freePartLists();
  int32_t version = 0;
  if (!readSetFileValue(stream, &version, error, what)) return false;
  if (version != kCBreakerFileVersion) {
    error.printf("CBreaker::loadBinary - Bad version %d must be %d", version, kCBreakerFileVersion);
    return false;
  }
  if (!readSetText(stream, m_szName, kNameSize)) return false;
  if (!m_oProperties.loadBinary(stream, error)) return false;
  float angles[3];
  float box[6];
  int32_t unused = 0;
  int32_t logicalCount = 0;
  int32_t tableCount = 0;
  if (!readBreakerFloats(stream, angles, 3, error, what) || !readSetFileValue(stream, &unused, error, what) ||
      !readBreakerFloats(stream, box, 6, error, what) || !readSetFileValue(stream, &logicalCount, error, what) ||
      !readSetFileValue(stream, &tableCount, error, what))
    return false;
  m_oOrientation = CEulerAngles(angles[0], angles[1], angles[2]);
  m_oBoundingBox = CBoundingBox3D(CVector(box[0], box[1], box[2]), CVector(box[3], box[4], box[5]));
  // The sizes are worked out in 64 bits because the counts come from the file: 2000000000 pieces
  // would overflow an int at just two bytes each.
  const long long needed = static_cast<long long>(logicalCount) * kLogicalPartRecordBytes +
                           static_cast<long long>(tableCount) * kPartEntryRecordBytes;
  const int left = streamBytesLeft(stream);
  // This has to precede the allocation, so that a damaged count is refused rather than used as an
  // array size. The size comparison is made only if the number of bytes left is not negative;
  // negative counts are refused either way.
  if (logicalCount < 0 || tableCount < 0 || (left >= 0 && needed > left)) {
    error.printf("Breaker %s has %d pieces and %d part table entries, more than the file holds", m_szName,
                 logicalCount, tableCount);
    return false;
  }
  allocPartLists(logicalCount, tableCount);
  for (int i = 0; i < logicalCount; ++i) {
    SBreakerLogicalPart& part = m_aoLogicalParts[i];
    float values[9];
    if (!readSetFileValue(stream, &part.m_nType, error, what) ||
        !readSetFileValue(stream, &part.m_nLevel, error, what) || !readBreakerFloats(stream, values, 9, error, what))
      return false;
    // The nine floats are three angles, three position values and three sizes, in that order.
    part.m_oOrientation = CEulerAngles(values[0], values[1], values[2]);
    part.m_vPosition = CVector(values[3], values[4], values[5]);
    part.m_vSize = CVector(values[6], values[7], values[8]);
  }
  for (int i = 0; i < tableCount; ++i) {
    SBreakerPartEntry& entry = m_aoPartTable[i];
    if (!readSetFileValue(stream, &entry.m_nLogicalPart, error, what) ||
        !readSetFileValue(stream, &entry.m_nRoom, error, what) || !readSetFileValue(stream, &entry.m_nPart, error, what))
      return false;
  }
  return true;
}

// Two passes are needed, because the level of the broken pieces depends on the highest damage
// level among all pieces, wherever they stand in the list.
void CBreaker::slamDamageLevelStuff() {
  int highest = -1;
  for (int i = 0; i < m_nLogicalPartCount; ++i) {
    const SBreakerLogicalPart& part = m_aoLogicalParts[i];
    if (part.m_nType == SBreakerLogicalPart::eDamageLevel && part.m_nLevel > highest) highest = part.m_nLevel;
  }
  // Levels count from 0, so a highest level of 2 gives a count of 3. Without damage pieces the
  // highest stays at -1 and the count is 0.
  m_nDamageLevelCount = highest + 1;
  m_bHasIntactPieces = false;
  for (int i = 0; i < m_nLogicalPartCount; ++i) {
    SBreakerLogicalPart& part = m_aoLogicalParts[i];
    if (part.m_nType == SBreakerLogicalPart::eIntact) {
      // Intact and broken pieces lose the level read from the file. Intact ones get 0 and broken
      // ones the count plus 1: with a count of 3 that is 4, and with no damage levels it is 1.
      part.m_nLevel = 0;
      m_bHasIntactPieces = true;
    } else if (part.m_nType == SBreakerLogicalPart::eBroken) {
      part.m_nLevel = m_nDamageLevelCount + 1;
    }
  }
}

// Stops at the first bad entry and reports it. It needs the set's rooms with their part counts, so
// it can run only when those are loaded.
bool CBreaker::checkIndices(const CPortalSet& set, String& error) const {
  for (int i = 0; i < m_nPartTableCount; ++i) {
    const SBreakerPartEntry& entry = m_aoPartTable[i];
    if (entry.m_nLogicalPart < 0 || entry.m_nLogicalPart >= m_nLogicalPartCount) {
      error.printf("Breaker %s maps piece %d; it has %d", m_szName, entry.m_nLogicalPart, m_nLogicalPartCount);
      return false;
    }
    const CRoom* room = set.getRoom(entry.m_nRoom);
    if (room == nullptr) {
      error.printf("Breaker %s names room %d; the set has %d", m_szName, entry.m_nRoom, set.getRoomCount());
      return false;
    }
    // An entry refers to either the collision or the render parts of its room, so the limit must
    // come from the matching list. In a room with 3 collision and 10 render parts, index 5 passes
    // only as a render part.
    const int partCount = entry.isCollisionPart() ? room->m_nCollisionPartCount : room->m_nRenderPartCount;
    if (entry.partIndex() >= partCount) {
      error.printf("Breaker %s names %s part %d of room %s; it has %d", m_szName,
                   entry.isCollisionPart() ? "collision" : "render", entry.partIndex(), room->m_szName, partCount);
      return false;
    }
  }
  return true;
}

// Also enables a breaker that had been disabled. The damage fields are cleared first and the part
// status is set last, after the boxes have been restored.
void CBreaker::resetState() {
  m_fCurrentDamage = 0.0f;
  m_bBroken = false;
  m_nCurrentDamageLevel = 0;
  m_bEnabled = true;
  restorePlacedPartBoxes();
  setPartStatus();
}
