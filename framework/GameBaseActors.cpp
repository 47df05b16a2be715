// The game base's actor lists: the level list, the recycler, the name index, the set and
// render lists, the process list, the hero and the damage history.
#include "framework/GameBase.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "actors/WaterActorBase.h"
#include "actors/WindActor.h"
#include "game/actors/Actor.h"
#include "game/actors/Character.h"
#include "game/flow/GameView.h"
#include "io/Path.h"
#include "render/Mini3D.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct SDamageRecord {
  CActor* m_poActor;
  int m_nAttackId;
};

SDamageRecord actorDamageHistoryList[CGameBase::kDamageHistorySize];
int actorDamageHistoryPtr = 0;

const int kMaxUniqueBaseLength = 30;

// Letters-case-blind order of two actors' names.
bool nameIndexLess(const CActor* a, const CActor* b) {
  if (a == b) return false;
  return __qev_stricmp(a->getName(), b->getName()) < 0;
}

// The number right after the first n characters of name when they equal the base's (case
// ignored) and a decimal number follows; -1 otherwise.
int numberAfterBase(const char* name, const char* base, int n) {
  if (__qev_strnicmp(name, base, n) != 0) return -1;
  const char* digits = name + n;
  if (*digits == '-' || *digits == '+') ++digits;
  if (*digits < '0' || *digits > '9') return -1;
  int value = 0;
  if (sscanf(name + n, "%d", &value) != 1) return -1;
  return value;
}

// Whether a listed actor bears the name (case ignored). A walk of the list: an actor
// coming back from the recycler after a naming asks this, and the name index, stale after
// every change of the list, would be rebuilt and sorted each time.
bool bActorNameListed(CActor* first, const char* name) {
  for (CActor* a = first; a; a = a->getNextActor())
    if (__qev_stricmp(a->getName(), name) == 0) return true;
  return false;
}

void writeNumberedName(char* out, const char* base, int& n, int number) {
  for (;;) {
    int written = snprintf(out, CActorBase::kNameSize + 16, "%.*s%d", n, base, number);
    if (written < CActorBase::kNameSize || n == 0) return;
    --n;
  }
}

}  // namespace

// ---- The level list ------------------------------------------------------------------------

void CGameBase::addActorToList(CActor* actor) {
  if (!actor) return;
  if (actor->getName()[0] == '\0') giveActorUniqueName(actor);
  // The name it brings may be one a parked actor bears.
  CActorBase::noteNaming();
  listActor(actor);
}

void CGameBase::listActor(CActor* actor) {
  actor->addToEndOfList(&m_pFirstActor, &m_pLastActor);
  // A character spawned or back from the recycler poses and is seen like the level's own:
  // the kind lists are otherwise built only when the level is.
  joinKindList(actor);
  m_bActorListChanged = true;
  markNameIndexStale();
}

void CGameBase::removeActorFromList(CActor* actor) {
  if (!actor) return;
  m_bActorListChanged = true;
  markNameIndexStale();
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    if (a != actor) continue;
    actor->detachFromList();
    removeFromCharacterLists(actor);
    return;
  }
}

void CGameBase::updatePointerToLastActorInList(const CActorBase* actor) {
  // The actor has just stored its next link (null) through its previous link, which still
  // points at the head when it was the first.
  if (actor == m_pLastActor)
    m_pLastActor = actor->getPrevLink() == &m_pFirstActor ? nullptr : actor->getPrevActorInSituation();
  if (actor == m_pLastRecycled)
    m_pLastRecycled = actor->getPrevLink() == &m_pFirstRecycled ? nullptr : actor->getPrevActorInSituation();
  markNameIndexStale();
}

int CGameBase::getActorCount() const {
  int count = 0;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) ++count;
  return count;
}

void CGameBase::aboutToRemoveActor(CActor* actor) {
  for (int i = 0; i < m_actorGroups.n(); ++i) m_actorGroups[i].removeByPointer(actor);
}

// ---- Names -----------------------------------------------------------------------------------

void CGameBase::makeUniqueActorName(char* out, const char* base) {
  if (!base) base = "";
  int n = static_cast<int>(strlen(base));
  if (n > kMaxUniqueBaseLength) n = kMaxUniqueBaseLength;
  int k = -1;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    int number = numberAfterBase(a->getName(), base, n);
    if (number > k) k = number;
  }
  markNameIndexStale();
  ++k;
  char name[CActorBase::kNameSize + 16];
  writeNumberedName(name, base, n, k);
  // A walk rather than the name index: the index is stale after every change of the list,
  // and rebuilding it would sort every listed actor for each name given.
  while (bActorNameListed(m_pFirstActor, name)) writeNumberedName(name, base, n, ++k);
  memcpy(out, name, CActorBase::kNameSize);
  out[CActorBase::kNameSize - 1] = '\0';
  markNameIndexStale();
}

void CGameBase::actorNamesChanged() {
  CActorBase::noteNaming();
  markNameIndexStale();
}

void CGameBase::giveActorUniqueName(CActor* actor) {
  actor->setName("");
  markNameIndexStale();
  const char* className = actor->getClassName();
  if (className[0] == 'C') ++className;
  char name[CActorBase::kNameSize];
  makeUniqueActorName(name, className);
  actor->setName(name);
}

void CGameBase::refreshNameIndex() {
  if (m_nNameIndexCount >= 0) return;
  int count = 0;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    if (count >= kMaxSetActors) GTFO("Too many actors in situation (max is %d)", kMaxSetActors);
    m_apNameIndex[count++] = a;
  }
  std::sort(m_apNameIndex, m_apNameIndex + count, nameIndexLess);
  m_nNameIndexCount = count;
}

int CGameBase::findNameIndexLowerBound(const char* name, int length) const {
  int lo = 0;
  int hi = m_nNameIndexCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int order = length < 0 ? __qev_stricmp(m_apNameIndex[mid]->getName(), name)
                           : __qev_strnicmp(m_apNameIndex[mid]->getName(), name, length);
    if (order < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

CActor* CGameBase::findActorByName(const char* name) {
  if (!name) return nullptr;
  refreshNameIndex();
  int i = findNameIndexLowerBound(name, -1);
  if (i < m_nNameIndexCount && __qev_stricmp(m_apNameIndex[i]->getName(), name) == 0) return m_apNameIndex[i];
  return nullptr;
}

CActor* findActorByName(const char* name) { return gGameBase ? gGameBase->findActorByName(name) : nullptr; }

int CGameBase::findActorsByWildcard(CActorGroup* group, const char* pattern) {
  if (!group || !pattern) return 0;
  char drive[8], directory[256], name[256], extension[256];
  splitFilename(pattern, drive, directory, name, extension);
  if (name[0] == '\0') return 0;
  int p = static_cast<int>(strcspn(name, "?*"));
  if (p == 0) return 0;
  refreshNameIndex();
  int added = 0;
  for (int i = findNameIndexLowerBound(name, p); i < m_nNameIndexCount; ++i) {
    CActor* actor = m_apNameIndex[i];
    if (__qev_strnicmp(actor->getName(), name, p) != 0) break;
    if (!simplePatternMatch(name, actor->getName(), false) || group->find(actor) >= 0) continue;
    // A full group takes no more: the matches left over are not added.
    if (group->isFull()) break;
    group->add(actor);
    ++added;
  }
  return added;
}

int CGameBase::findActorGroupByName(const char* name) const {
  for (int i = 0; i < m_actorGroups.n(); ++i)
    if (__qev_stricmp(m_actorGroups[i].getName(), name) == 0) return i;
  return -1;
}

// ---- Recycler and spawning -------------------------------------------------------------------

void CGameBase::addActorToTransientRecycler(CActor* actor) {
  if (!actor || !(actor->getActorFlags() & CActorBase::kFlagDynamic)) return;
  actor->removeFromBsp();
  aboutToRemoveActor(actor);
  // Out of whichever list holds it (an actor parked twice leaves the recycler's place it
  // had for the end), without a walk of the level list to find it there.
  m_bActorListChanged = true;
  markNameIndexStale();
  actor->detachFromList();
  // Leaving the level also leaves every per-frame list: a recycled actor is not processed,
  // drawn or notified.
  forgetActor(actor);
  if (actor->getName()[0] == '\0') giveActorUniqueName(actor);
  actor->setNamingCountWhenParked(CActorBase::namingCount());
  actor->addToEndOfList(&m_pFirstRecycled, &m_pLastRecycled);
}

CActor* CGameBase::getActorFromTransientRecycler(const char* className) {
  const CEntityClassType* type = gActorClassRegistry->findByClassName(className);
  if (!type) return nullptr;
  for (CActor* a = m_pFirstRecycled; a; a = a->getNextActor()) {
    if (a->getClassType()->getHash() != type->getHash()) continue;
    a->detachFromList();
    // Another actor may have been given its name while it was parked: two listed actors of
    // one name would make every lookup by that name ambiguous. Only a naming since it was
    // parked can have done so; without one the list is not walked.
    const bool bNamed = a->getName()[0] != '\0';
    if (!bNamed || (a->getNamingCountWhenParked() != CActorBase::namingCount() &&
                    bActorNameListed(m_pFirstActor, a->getName())))
      giveActorUniqueName(a);
    listActor(a);
    return a;
  }
  return nullptr;
}

CActor* CGameBase::spawnDynamicActor(CActor* actorTemplate, CVector position, CEulerAngles angles) {
  if (!actorTemplate) return nullptr;
  CActor* actor = nullptr;
  for (CActor* a = m_pFirstRecycled; a; a = a->getNextActor()) {
    if (a->getOwner() != actorTemplate) continue;
    a->detachFromList();
    actor = a;
    break;
  }
  if (!actor) {
    actor = dynamic_cast<CActor*>(CEntity::createDynamic(actorTemplate, nullptr, 0));
    if (!actor) return nullptr;
  }
  actor->warpToEulerAngles(position, angles);
  return actor;
}

bool CGameBase::despawnDynamicActor(CActor* actor) {
  if (!actor) return false;
  if (actor->getActorFlags() & CActorBase::kFlagDynamic) addActorToTransientRecycler(actor);
  return true;
}

// ---- Enabling ------------------------------------------------------------------------------

void CGameBase::enableActor(CActor* actor, bool bEnable) {
  if (!actor) return;
  if (actor->isEnabled()) {
    if (bEnable) {
      actor->setLastEnabledFrame(gFrameNumber);
    } else {
      actor->onEnabled(false);
      m_bActorListChanged = true;
    }
  } else if (actor->isDisabled()) {
    if (bEnable) {
      actor->setLastEnabledFrame(gFrameNumber);
      actor->onEnabled(true);
      m_bActorListChanged = true;
    }
  }
}

void CGameBase::enableActorsInLevelSection(const char* sectionName, bool bEnable) {
  int section = -1;
  for (int i = 0; i < kMaxLevelSections; ++i) {
    if (__qev_stricmp(levelSections[i], sectionName) != 0) continue;
    section = i + 1;
    break;
  }
  if (section < 0) return;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor())
    if (a->getLevelSection() == section) a->enable(bEnable);
}

// ---- Lists built per frame -----------------------------------------------------------------

void CGameBase::buildSetActorList() {
  m_nSetActorCount = 0;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    if (m_nSetActorCount >= kMaxSetActors) GTFO("CGameBase::buildSetActorList - Too many actors in current set!");
    m_apSetActors[m_nSetActorCount++] = a;
    a->insertIntoBsp();
  }
  buildCharacterList();
  m_bActorListChanged = true;
}

void CGameBase::buildCharacterList() {
  m_nCharacterCount = 0;
  m_nWaterActorCount = 0;
  m_nWindActorCount = 0;
  m_nProcessCount = 0;
  for (int i = 0; i < m_nSetActorCount; ++i) joinKindList(m_apSetActors[i]);
}

void CGameBase::joinKindList(CActor* actor) {
  if (dynamic_cast<CCharacter*>(actor) != nullptr) {
    if (m_nCharacterCount >= kMaxSetActors) GTFO("CGameBase::buildSetActorList - Too many actors in current set!");
    m_apCharacters[m_nCharacterCount++] = actor;
  } else if (dynamic_cast<CWindActor*>(actor) != nullptr) {
    if (m_nWindActorCount >= kMaxWindActors) GTFO("Too many wind actors in the set.");
    m_apWindActors[m_nWindActorCount++] = actor;
  } else if (dynamic_cast<CWaterActorBase*>(actor) != nullptr) {
    if (m_nWaterActorCount >= kMaxWaterActors) GTFO("Too many water actors in the set.");
    m_apWaterActors[m_nWaterActorCount++] = actor;
  }
}

void CGameBase::buildActiveSetActorList() {
  if (!m_bActorListChanged) return;
  m_bActorListChanged = false;
  m_nSetActorCount = 0;
  m_nRenderActorCount = 0;
  for (CActor* a = m_pFirstActor; a; a = a->getNextActor()) {
    if (a->isEnabled()) {
      if (m_nSetActorCount >= kMaxSetActors)
        GTFO("CGameBase::buildActiveSetActorList - Too many actors in current set!");
      m_apSetActors[m_nSetActorCount++] = a;
      if (a->getActorFlags() & CActorBase::kFlagListedForRendering) m_apRenderActors[m_nRenderActorCount++] = a;
      if (a->getBspNode() < 0) a->insertIntoBsp();
    } else if (a->getBspNode() >= 0) {
      a->removeFromBsp();
    }
  }
}

void CGameBase::emptyNearCharacters() {
  m_nNearCharacterCount = 0;
  for (int i = 0; i < kMaxNearCharacters; ++i) {
    m_aNearCharacters[i].m_poCharacter = nullptr;
    m_aNearCharacters[i].m_fDistanceSquared = 1e30f;
  }
}

namespace {

// The largest squared distance a near character is listed with.
const float kFarthestNearCharacter = 1073676288.0f;

// True when a room the actor touches lies within its process radius of a hero, or a view
// sees it (distance 0).
bool actorRoomInSimulationRange(const CActor& a) {
  for (int r = 0; r < a.getRoomCount(); ++r) {
    const CRoom* room = gPortalSet.getRoom(a.getRoomAt(r));
    if (room != nullptr && room->m_fSimulationDistance <= a.getProcessRadius()) return true;
  }
  return false;
}

}  // namespace

void CGameBase::buildActorProcessList() {
  emptyNearCharacters();
  if (gHeroCount == 0 || !gHeroList[0]) return;
  CActor* hero = gHeroList[0];
  CCharacter* heroCharacter = dynamic_cast<CCharacter*>(hero);
  if (heroCharacter != nullptr && hero->isEnabled()) {
    m_aNearCharacters[0].m_poCharacter = hero;
    m_aNearCharacters[0].m_fDistanceSquared = 0.0f;
    m_nNearCharacterCount = 1;
  }
  gPortalSet.resetSimDistances();
  gPortalSet.updateSimDistancesFromPoint(hero->getWorldPosition());
  // What a camera shows runs whatever the walking distance.
  for (int v = 0; v < gGameViewCount; ++v) {
    const CGameView* view = gGameViewList[v];
    if (view == nullptr) continue;
    for (int r = 0; r < view->m_nSeenRoomCount; ++r)
      if (CRoom* room = gPortalSet.getRoom(view->m_anSeenRooms[r])) room->m_fSimulationDistance = 0.0f;
  }
  const CVector heroPosition = hero->getWorldPosition();
  const int heroEntries = m_nNearCharacterCount;
  int count = 0;
  for (int i = 0; i < m_nSetActorCount; ++i) {
    CActor* a = m_apSetActors[i];
    const uint32_t flags = a->getActorFlags();
    if (!(flags & CActorBase::kFlagMayProcess)) continue;
    const bool bInRange = (flags & CActorBase::kFlagAlwaysProcess) != 0 || actorRoomInSimulationRange(*a);
    if (!bInRange) {
      if (flags & CActorBase::kFlagProcessing) a->stopProcessing(eStopProcessingOutOfRange);
      continue;
    }
    const CCharacter* character = dynamic_cast<const CCharacter*>(a);
    if (character != nullptr && (character->getDeadState() < CCharacter::kDeadStateDead || a == hero)) {
      if (a == hero) continue;
      listNearCharacter(a, std::min(kFarthestNearCharacter, (a->getWorldPosition() - heroPosition).lengthSq()),
                        heroEntries);
      continue;
    }
    if (!(flags & CActorBase::kFlagProcessing)) a->startProcessing();
    m_apProcessList[count++] = a;
  }
  std::sort(m_apProcessList, m_apProcessList + count, [](const CActor* x, const CActor* y) {
    return x->getProcessPriority() < y->getProcessPriority();
  });
  // The near characters go first, in table order.
  const int nearCount = m_nNearCharacterCount;
  std::memmove(m_apProcessList + nearCount, m_apProcessList, sizeof(CActor*) * static_cast<size_t>(count));
  for (int i = 0; i < nearCount; ++i) {
    CActor* c = m_aNearCharacters[i].m_poCharacter;
    if (!(c->getActorFlags() & CActorBase::kFlagProcessing)) c->startProcessing();
    m_apProcessList[i] = c;
  }
  m_nProcessCount = nearCount + count;
}

void CGameBase::listNearCharacter(CActor* character, float fDistanceSquared, int firstReplaceable) {
  if (m_nNearCharacterCount < kMaxNearCharacters) {
    m_aNearCharacters[m_nNearCharacterCount].m_poCharacter = character;
    m_aNearCharacters[m_nNearCharacterCount].m_fDistanceSquared = fDistanceSquared;
    ++m_nNearCharacterCount;
    return;
  }
  // Full: the new character takes the place of the farthest one that is farther than it.
  int farthest = -1;
  for (int i = firstReplaceable; i < m_nNearCharacterCount; ++i) {
    const float d = m_aNearCharacters[i].m_fDistanceSquared;
    if (d > fDistanceSquared && (farthest < 0 || d > m_aNearCharacters[farthest].m_fDistanceSquared)) farthest = i;
  }
  if (farthest < 0) return;
  CActor* dropped = m_aNearCharacters[farthest].m_poCharacter;
  if (dropped->getActorFlags() & CActorBase::kFlagProcessing) dropped->stopProcessing(eStopProcessingOutOfRange);
  m_aNearCharacters[farthest].m_poCharacter = character;
  m_aNearCharacters[farthest].m_fDistanceSquared = fDistanceSquared;
}

void CGameBase::processActorProcessList() {
  const float dt = m_fDt;
  // An actor's process may delete actors (itself included), which leave the list at once;
  // the removal moves the cursor with the entries, so no actor is skipped or run twice.
  for (m_nProcessCursor = 0; m_nProcessCursor < m_nProcessCount; ++m_nProcessCursor) {
    CActor* a = m_apProcessList[m_nProcessCursor];
    gSimActor = a;
    // A listed actor runs its own steps (an owner's, or a copy's from the owner's state),
    // then its process once started.
    if (a->getActorFlags() & CActorBase::kFlagMayProcess) {
      if (a->getLocalRole() == 0) a->processAutonomy(dt);
      else a->processInterpolation(dt);
    }
    // One that deleted itself meanwhile has left the list, the cursor moving back past it.
    const bool bStillListed = m_nProcessCursor >= 0 && m_apProcessList[m_nProcessCursor] == a;
    if (bStillListed && (a->getActorFlags() & CActorBase::kFlagProcessing)) a->process(dt);
    if (m_nProcessCursor >= 0 && m_apProcessList[m_nProcessCursor] == a) a->vNoteMotion();
    gSimActor = nullptr;
  }
  m_nProcessCursor = -1;
}

// ---- Forgetting a destroyed actor ------------------------------------------------------------

namespace {

// Removes every entry equal to the actor, keeping the order of the rest.
int removeActorEntries(CActor** list, int count, const CActorBase* actor) {
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (list[i] != actor) list[kept++] = list[i];
  return kept;
}

}  // namespace

void CGameBase::removeActorFromSetList(const CActorBase* actor) {
  m_nSetActorCount = removeActorEntries(m_apSetActors, m_nSetActorCount, actor);
}

void CGameBase::removeFromProcessList(const CActorBase* actor) {
  for (int i = 0; i <= m_nProcessCursor && i < m_nProcessCount; ++i)
    if (m_apProcessList[i] == actor) --m_nProcessCursor;
  m_nProcessCount = removeActorEntries(m_apProcessList, m_nProcessCount, actor);
}

void CGameBase::removeFromRenderList(const CActorBase* actor) {
  m_nRenderActorCount = removeActorEntries(m_apRenderActors, m_nRenderActorCount, actor);
}

void CGameBase::removeFromCharacterLists(const CActorBase* actor) {
  m_nCharacterCount = removeActorEntries(m_apCharacters, m_nCharacterCount, actor);
  m_nWaterActorCount = removeActorEntries(m_apWaterActors, m_nWaterActorCount, actor);
  m_nWindActorCount = removeActorEntries(m_apWindActors, m_nWindActorCount, actor);
  int kept = 0;
  for (int i = 0; i < m_nNearCharacterCount; ++i)
    if (m_aNearCharacters[i].m_poCharacter != actor) m_aNearCharacters[kept++] = m_aNearCharacters[i];
  m_nNearCharacterCount = kept;
}

void CGameBase::forgetActor(const CActorBase* actor) {
  CActor* asActor = const_cast<CActor*>(reinterpret_cast<const CActor*>(actor));
  removeActorFromSetList(actor);
  removeFromProcessList(actor);
  removeFromRenderList(actor);
  removeFromCharacterLists(actor);
  removeActorFromCollisionNotifyQueue(asActor);
  for (int i = 0; i < kDamageHistorySize; ++i)
    if (actorDamageHistoryList[i].m_poActor == asActor) actorDamageHistoryList[i].m_poActor = nullptr;
  if (gSimActor == asActor) gSimActor = nullptr;
  markNameIndexStale();
}

// ---- Hero and damage history -------------------------------------------------------------------

bool CGameBase::setHero(CActor* actor, int index) {
  if (actor) {
    removeHero(actor);
    if (gHeroCount > 0) return false;
    gHeroList[0] = actor;
    gHeroCount = 1;
    // A hero outside the banks (one a test keeps on its stack) is no script's to see.
    const uintptr_t address = reinterpret_cast<uintptr_t>(actor);
    gLocalHeroScriptWord = address > 0xFFFFFFFFu ? 0u : static_cast<uint32_t>(address);
  } else {
    removeHero(gHeroList[0]);
  }
  return true;
}

void CGameBase::removeHero(CActor* actor) {
  if (gHeroList[0] == actor || !gHeroList[0]) {
    gHeroList[0] = nullptr;
    gHeroCount = 0;
    gLocalHeroScriptWord = 0;
  } else {
    gHeroCount = 1;
  }
}

bool CGameBase::isHero(const CActor* actor) const { return actor && gHeroCount > 0 && gHeroList[0] == actor; }

bool CGameBase::actorDamagedByAttack(CActor* actor, int attackId) {
  for (int i = 0; i < kDamageHistorySize; ++i) {
    const SDamageRecord& record = actorDamageHistoryList[i];
    if (record.m_poActor == actor && record.m_nAttackId == attackId) return false;
  }
  actorDamageHistoryList[actorDamageHistoryPtr].m_poActor = actor;
  actorDamageHistoryList[actorDamageHistoryPtr].m_nAttackId = attackId;
  actorDamageHistoryPtr = (actorDamageHistoryPtr + 1) % kDamageHistorySize;
  return true;
}

void CGameBase::resetActorAttackHistory() {
  for (int i = 0; i < kDamageHistorySize; ++i) actorDamageHistoryList[i] = SDamageRecord{nullptr, 0};
  actorDamageHistoryPtr = 0;
}

bool CGameBase::getWindVel(const CVector& position, CVector* velocity) {
  for (int i = 0; i < m_nWindActorCount; ++i)
    if (static_cast<CWindActor*>(m_apWindActors[i])->getWindVel(position, velocity)) return true;
  return gWind != nullptr && gWind->getWindVel(position, velocity);
}
