// The disc boss's set pieces: her teleport, the fan of discs thrown along a line path, the
// triple mortar with its fakes, its poison and its leap, and the grenades thrown while she
// runs.
#include "game/enemies/SyrelleSkorva.h"

#include "anim/SkeletalAnimation.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/flow/SMTables.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/ShotSyrelleDisc.h"
#include "game/weapons/WeaponBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char kSyrelleAttackClass[] = "CSyrelleSkorva";
const char kSyrelleAttackChannel[] = "AI";
// In ft/s². The leap, its frame step and the grenade's arc must share this one value, because each
// launch velocity is solved for it.
const float kSyrelleGravity = 32.0f;
// Turns a length in animation frames into seconds: a range of 30 frames gives a leap of one
// second.
const float kSyrelleFramesPerSecond = 30.0f;
const float kSyrelleDegreesToRadians = 3.14159265f / 180.0f;
const int kSyrelleSignalBlast = 819;

enum ESyrelleAttackAnimation {
  eSyrelleAttackAnim_FallHit = 43,
  eSyrelleAttackAnim_FallLoop = 44,
  eSyrelleAttackAnim_FallLand = 45,
  eSyrelleAttackAnim_DiscThrow = 90,
  eSyrelleAttackAnim_TeleportIn = 118,
  eSyrelleAttackAnim_TeleportOut = 119,
  eSyrelleAttackAnim_PoisonThrow = 120,
  eSyrelleAttackAnim_WallIdle = 121,
  eSyrelleAttackAnim_MortarLeap = 122,
};

// Gives null both for an empty handle and for an actor that is not a line path, so callers need
// one check for either case.
CLinePath* syrelleLinePath(const CEntityHandle<CActor>& handle) { return dynamic_cast<CLinePath*>(handle.ptr()); }

CActor* syrelleHero() { return gHeroCount > 0 ? gHeroList[0] : nullptr; }

CMatrix syrelleRotation(const CEulerAngles& angles) {
  CMatrix rotation;
  rotation.genMatrix(angles);
  return rotation;
}

}  // namespace

// ---- Fakes and path keys -----------------------------------------------------------------------------

CSyrelleSkorva* CSyrelleSkorva::poSpawnFake(bool bCacheOnly) {
  // Tries the recycler first and builds a new object only when that has none. A new object goes
  // into the actor list at once; a recycled one is used as it comes.
  if (!gGameBase) return nullptr;
  DynamicString error;
  CActor* actor = gGameBase->getActorFromTransientRecycler(kSyrelleAttackClass);
  if (!actor) {
    CEntity* entity = gActorClassRegistry ? gActorClassRegistry->createByClassName(kSyrelleAttackClass, error) : nullptr;
    actor = dynamic_cast<CSyrelleSkorva*>(entity);
    if (!actor) {
      // Reached when nothing was created or when the object is of another class; deleting null
      // does nothing, so both cases share this path.
      delete entity;
      REDTEXT(kSyrelleAttackChannel, "CSyrelleSkorva::poSpawnFake:: %s\n", static_cast<const char*>(error));
      return nullptr;
    }
    gGameBase->addActorToList(actor);
  }
  CSyrelleSkorva* fake = static_cast<CSyrelleSkorva*>(actor);
  // The flag has to be on before the set-up runs, since bIsFake() reads it and the set-up treats a
  // real boss and a fake differently.
  fake->setActorFlags(fake->getActorFlags() | kFlagDynamic);
  // A cached fake is returned neither set up nor enabled; the caller that wants it in the fight
  // comes back with false.
  if (bCacheOnly) return fake;
  CStrList warnings;
  if (!fake->setupGracefully(error, warnings)) {
    REDTEXT(kSyrelleAttackChannel, "CSyrelleSkorva::poSpawnFake: Can't set up actor.  %s\n", static_cast<const char*>(error));
    deleteActor(fake);
    return nullptr;
  }
  gGameBase->enableActor(fake, true);
  return fake;
}

bool CSyrelleSkorva::bGetFurthestKeyFromActor(CVector& position, CEulerAngles& orientation, const CLinePath* poPath,
                                              const CActor* poActor) const {
  // Both outputs are filled before any check, so a caller may ignore the result and still hold a
  // usable placement.
  position = getWorldPosition();
  orientation = getOrientation();
  if (!poPath || !poActor) return false;
  int nBest = -1;
  // Starting below zero lets a key that lies exactly on the actor win when it is the only one.
  // Squared lengths order the keys as true distances do: with 4, 9 and 9, key 1 is taken and key 2
  // does not replace it.
  float fBest = -1.0f;
  for (int key = 0; key < poPath->getKeyCount(); ++key) {
    const float fDistance = (poPath->getWKeyPos(key) - poActor->getWorldPosition()).lengthSq();
    if (fDistance > fBest) {
      fBest = fDistance;
      nBest = key;
    }
  }
  if (nBest < 0) return false;
  position = poPath->getWKeyPos(nBest);
  orientation = poPath->getWKeyOrient(nBest);
  return true;
}

float CSyrelleSkorva::fKeyNameDelay(const char* szName) {
  if (!szName) return 0.0f;
  const char* start = szName;
  while (*start == ' ' || *start == '\t') ++start;
  char* end = nullptr;
  const float fValue = std::strtof(start, &end);
  // No digits were read, as for an empty name or plain words.
  if (end == start) return 0.0f;
  while (*end == ' ' || *end == '\t') ++end;
  // Only a name that is a number as a whole counts; "2s" or "inf" add nothing.
  if (*end != '\0' || !std::isfinite(fValue)) return 0.0f;
  return fValue;
}

// The delays add up, so the discs leave one after another. With a first time of 2 and keys named
// "0.5", "0.25" and "x", discs 0 to 3 get 2, 2.5, 2.75 and 2.75 seconds. Past the last key nothing
// more is added.
float CSyrelleSkorva::fDiscTeleportTime(int i) const {
  float fTime = sGVar_oSyrelle.fDiscAttack_TimeBeforeDiscTeleporting;
  const CLinePath* path = syrelleLinePath(m_hDiscPath);
  if (!path) return fTime;
  for (int key = 0; key < i && key < path->getKeyCount(); ++key)
    fTime += fKeyNameDelay(static_cast<const char*>(path->getKey(key)->keyName));
  return fTime;
}

// ---- The teleport ------------------------------------------------------------------------------------

void CSyrelleSkorva::vSetPresent(bool bPresent) {
  if (bPresent) {
    setActorFlags(getActorFlags() | kFlagListedForRendering);
    if (gGameBase) gGameBase->m_bActorListChanged = true;
  } else {
    setActorFlags(getActorFlags() & ~static_cast<uint32_t>(kFlagListedForRendering));
  }
}

// The destination is only stored here; vTeleportProcess makes the move once the departure has
// played. The state timer is the time she stays hidden, as it does not run while she is present.
void CSyrelleSkorva::vTeleportSetup(const CVector& position, const CEulerAngles& orientation) {
  m_vecTeleportPos = position;
  m_oTeleportOrient = orientation;
  m_fStateTimer = sGVar_oSyrelle.fDiscAttack_TeleportTime;
  m_eTeleportOutAnimation = eSyrelleAttackAnim_TeleportOut;
  bPlay(eSyrelleAttackAnim_TeleportOut);
}

// Runs in three steps told apart by presence and animation: departure, hidden wait, arrival. The
// frame that hides her falls through to the timer, so that frame already counts: with 1 second and
// frames of 0.25 she is back on the fourth frame, counting the one in which she vanished.
void CSyrelleSkorva::vTeleportProcess(float dt) {
  if (bPresent() && bAnimationComplete()) {
    // Present with a finished animation other than the departure means that the arrival has ended,
    // and with it the teleport.
    if (!m_modelInstance.bAnimation_PlayingByEnum(m_eTeleportOutAnimation, 0)) {
      vStateComplete();
      return;
    }
    vSetPresent(false);
    enableGeoms(false);
    setPhysicsMode(ePhysicsLocked);
    // Moved only after she is unlisted, without geometry and locked, so the jump is not seen and
    // nothing pushes her on the way.
    warpTo(m_vecTeleportPos, syrelleRotation(m_oTeleportOrient), false);
  }
  if (bPresent()) return;
  m_fStateTimer -= dt;
  if (m_fStateTimer > 0.0f) return;
  vSetPresent(true);
  enableGeoms(true);
  setPhysicsMode(ePhysicsMotor);
  // A body without the arrival would only vanish again: she arrives at once.
  if (!bPlay(eSyrelleAttackAnim_TeleportIn)) vStateComplete();
}

// Restores what the hidden wait took away, in case the state ends before she reappears. After a
// full teleport it merely sets the same values again.
void CSyrelleSkorva::vTeleportExit() {
  vSetPresent(true);
  enableGeoms(true);
  setPhysicsMode(ePhysicsMotor);
}

void CSyrelleSkorva::vStateSetup_Recover() {
  CVector position;
  CEulerAngles orientation;
  // The result is not needed: without a path, a hero or keys, the outputs hold her own placement
  // and she vanishes and returns on the spot.
  bGetFurthestKeyFromActor(position, orientation, syrelleLinePath(m_hActor_EscapePath), syrelleHero());
  vTeleportSetup(position, orientation);
}

// ---- The disc attack ---------------------------------------------------------------------------------

void CSyrelleSkorva::vStateSetup_DiscAttackStart() {
  vCallEvent(m_oEventCommand_DiscAttackStart, nDiscAttackNumber(m_ePhase));
  setPhysicsMode(ePhysicsLocked);
  CVector position = getWorldPosition();
  CEulerAngles orientation = getOrientation();
  const CLinePath* path = syrelleLinePath(m_hActor_DiscAttackTeleportPath);
  const int nKeys = path ? path->getKeyCount() : 0;
  // The key is kept between attacks: with four keys and a first draw of 2, the attacks use 2, 3, 0
  // and so on. The modulo also keeps a stored key in range if the path now has fewer keys. Without
  // keys she teleports in place.
  if (nKeys > 0) {
    // The first attack draws its key; the next ones walk the path and wrap.
    if (nKeys == 1)
      m_nTeleportKey = 0;
    else if (m_nTeleportKey < 0)
      m_nTeleportKey = static_cast<int>(randomDraw() % static_cast<uint32_t>(nKeys));
    else
      m_nTeleportKey = (m_nTeleportKey + 1) % nKeys;
    position = path->getWKeyPos(m_nTeleportKey);
    orientation = path->getWKeyOrient(m_nTeleportKey);
  }
  vTeleportSetup(position, orientation);
}

void CSyrelleSkorva::vStateSetup_DiscAttackThrow() {
  // Place and heading are frozen for the whole throw, so discs released over several frames still
  // form one fan even if the animation moves her.
  m_vecThrowPos = getWorldPosition();
  m_fThrowHeading = getOrientation().heading;
  // Below zero means that the "discs" range has not been reached yet.
  m_fDiscTimer = -1.0f;
  m_nDiscsThrown = 0;
  bPlay(eSyrelleAttackAnim_DiscThrow);
}

// Compares the share that should be out by now with the number already thrown, so a slow frame
// catches up. With 10 discs, a range from frame 20 to 40 and frame 26, the share is 10 × 6 / 20 =
// 3; with one thrown, two are due.
int CSyrelleSkorva::nDiscsDue() const {
  const int nRange = m_modelInstance.nAnimation_GetRange("discs");
  const SAnimationRange* range =
      nRange > 0 ? m_modelInstance.poAnimation_GetRangeByAnimationIndex(
                       nRange, m_modelInstance.nAnimation_GetAnimationIndexCurrent(0), 0)
                 : nullptr;
  // An animation without the range throws nothing at all.
  if (!range) return 0;
  const int nLeft = std::min(std::max(m_nDiscCount - m_nDiscsThrown, 0), c_nMaxDiscs);
  const float fFrame = getCurrentFrame();
  if (fFrame > range->m_end) return nLeft;
  if (fFrame < range->m_start) return 0;
  const float fSpan = range->m_end - range->m_start;
  // A range without length has no share to work out, and dividing by it must be avoided, so the
  // rest goes at once.
  if (!(fSpan > 0.0f)) return nLeft;
  const int nShare = static_cast<int>(static_cast<float>(m_nDiscCount) * (fFrame - range->m_start) / fSpan);
  return std::min(std::max(nShare - m_nDiscsThrown, 0), nLeft);
}

// The spread is divided by the number of discs, and disc nHalf flies straight ahead. At 60
// degrees, five discs lie 12 degrees apart from -24 to 24, and four lie 15 apart from -30 to 15.
// The caller keeps i below c_nMaxDiscs, the size of m_ahDisc.
void CSyrelleSkorva::vThrowDisc(int i) {
  const int nHalf = m_nDiscCount / 2;
  const float fSpread = sGVar_oSyrelle.fDiscAttack_SpawnHeadingSpread * kSyrelleDegreesToRadians;
  const float fHeading =
      m_fThrowHeading + static_cast<float>(i - nHalf) * fSpread / static_cast<float>(std::max(m_nDiscCount, 1));
  const CEulerAngles facing(0.0f, fHeading, 0.0f);
  const CVector direction = orient2Delta(facing);
  CVector start = m_vecThrowPos + direction * sGVar_oSyrelle.fDiscAttack_SpawnDistance;
  start.y += sGVar_oSyrelle.fDiscAttack_SpawnHeight;
  SShotInfo info;
  info.poWeapon = this;
  info.poShooter = this;
  info.xfMuzzle.setupLocalToParent(start, facing);
  // Along its heading: the disc flies out this way before it stops.
  info.vecDirection = direction;
  DynamicString error;
  CStrList warnings;
  CShotSyrelleDisc* disc = dynamic_cast<CShotSyrelleDisc*>(CShotBase::poCreate(error, warnings, "CShotSyrelleDisc", info));
  if (!disc) return;
  // The waiting state watches this handle to learn when the disc is gone.
  m_ahDisc[i] = CEntityHandle<CActor>(disc);
  disc->m_fTeleportDelay = fDiscTeleportTime(i);
  // The disc reappears where its key lies from the path's first key, taken as the hero's
  // place: the disc adds its offset to where the hero stands when it comes back, so a world
  // position would send it that far beyond him.
  const CLinePath* path = syrelleLinePath(m_hDiscPath);
  // Disc i uses key i + 1, because key 0 stands for the hero, so a full pattern needs one key more
  // than there are discs. With key 0 at (10, 0, 0) and key 3 at (14, 0, 2), disc 2 gets (4, 0, 2).
  // A disc without a key gets no offset.
  disc->m_vecTeleportOffset = path && i + 1 < path->getKeyCount() ? path->getWKeyPos(i + 1) - path->getWKeyPos(0)
                                                                  : CVector(0.0f, 0.0f, 0.0f);
}

void CSyrelleSkorva::vStateProcess_DiscAttackThrow(float dt) {
  // A missing path is reported on each frame but does not stop the throw; the discs then fly with
  // the basic delay and no offset.
  if (!syrelleLinePath(m_hDiscPath))
    REDTEXT(kSyrelleAttackChannel, "CSyrelleSkorva::vStateProcess_DiscAttackThrow: didn't specify a CLinePath\n");
  setPhysicsMode(ePhysicsLocked);
  if (m_modelInstance.bAnimation_InRange("discs", 0) || m_modelInstance.bAnimation_AfterRange("discs", 0))
    m_fDiscTimer = m_fDiscTimer < 0.0f ? 0.0f : m_fDiscTimer + dt;
  // Asked once, before the loop. nDiscsDue subtracts m_nDiscsThrown, which the loop raises, so
  // asking again on each pass would count every throw twice: of three due discs only two would go.
  const int nDue = nDiscsDue();
  for (int n = 0; n < nDue; ++n) {
    // nDiscsDue limits a single frame, not the sum over frames: with a count of 60, 40 discs in
    // one frame and 20 in the next would run past the handle array.
    if (m_nDiscsThrown >= c_nMaxDiscs) {
      REDTEXT(kSyrelleAttackChannel, "CSyrelleSkorva::vStateProcess_DiscAttackThrow: c_nMaxDiscs exceeded");
      break;
    }
    // A disc that cannot be made is skipped: it counts as thrown.
    vThrowDisc(m_nDiscsThrown);
    ++m_nDiscsThrown;
  }
  if (bAnimationComplete()) vStateComplete();
}

// Waits in two stages: until no disc is left, then for the end time after the return event. The
// event frame starts the timer without counting down.
void CSyrelleSkorva::vStateProcess_DiscAttackWait(float dt) {
  bool bAnyLeft = false;
  for (CEntityHandle<CActor>& handle : m_ahDisc) {
    const CActor* disc = handle.ptr();
    // A disabled disc counts as gone, and emptying the slot keeps it gone even if the same object
    // is enabled again later.
    if (!disc || !disc->isEnabled())
      handle = CEntityHandle<CActor>();
    else
      bAnyLeft = true;
  }
  if (bAnyLeft) return;
  if (!m_bReturnEventSent) {
    m_bReturnEventSent = true;
    m_fStateTimer = sGVar_oSyrelle.fDiscAttack_EndWaitTime;
    vCallEvent(m_oEventCommand_DiscAttackReturn, nDiscAttackNumber(m_ePhase));
    return;
  }
  m_fStateTimer -= dt;
  if (m_fStateTimer <= 0.0f) vStateComplete();
}

void CSyrelleSkorva::vStateSetup_DiscAttackEnd() {
  vCallEvent(m_oEventCommand_DiscAttackEnd, nDiscAttackNumber(m_ePhase));
  CVector position;
  CEulerAngles orientation;
  bGetFurthestKeyFromActor(position, orientation, syrelleLinePath(m_hActor_DiscAttackReturnPath), syrelleHero());
  vTeleportSetup(position, orientation);
}

// ---- The triple mortar -------------------------------------------------------------------------------

void CSyrelleSkorva::vPostPoisonLoop(bool bStart) {
  if (!gHud) return;
  FlashEvent event(bStart ? eFlashEvent_PoisonLoopStart : eFlashEvent_PoisonLoopStop);
  gHud->vHandleEvent(event);
}

void CSyrelleSkorva::vStateSetup_TripleMortarStart() {
  m_bHeroPoisoned = false;
  // A shout left over from an earlier state would otherwise set off the poison on the first frame,
  // before the throw is seen.
  m_bShout = false;
  bPlay(eSyrelleAttackAnim_PoisonThrow);
  vCallEvent(m_oEventCommand_TripleMortarStart, nMortarAttackNumber(m_ePhase));
}

void CSyrelleSkorva::vStateProcess_TripleMortarStart(float dt) {
  if (m_bShout) {
    // Cleared before the hero is looked up, so one shout gives one poisoning at most, and a shout
    // without a hero is used up.
    m_bShout = false;
    if (CActor* target = syrelleHero()) {
      vVFXPlayAndForget(kVFX_PoisonBomb, target->getWorldPosition(), target->getOrientation());
      // The effect is held in m_nVFX_Poison because it outlasts this state; the leap's exit or the
      // fall releases it.
      target->vVFXKillAndPlay_Bone(m_nVFX_Poison, kVFX_Poisoned, "d_head");
      m_bHeroPoisoned = true;
    }
  }
  if (m_bHeroPoisoned && !bIsFake()) vPostPoisonLoop(true);
  if (bAnimationComplete()) vStateComplete();
}

void CSyrelleSkorva::vStateSetup_TripleMortarIdle() {
  setPhysicsMode(ePhysicsLocked);
  // A fake's place, target and timer were written by the real boss when she spawned it, so it only
  // shows itself and hangs on the wall.
  if (bIsFake()) {
    vSetPresent(true);
    bLoop(eSyrelleAttackAnim_WallIdle);
    return;
  }
  const CLinePath* idle = syrelleLinePath(m_hIdlePath);
  const CLinePath* target = syrelleLinePath(m_hTargetPath);
  // Paths gone since they were given leave her alone, as no paths do.
  const int nCount = idle && target ? std::min(m_nMortarCount, std::min(idle->getKeyCount(), target->getKeyCount())) : 0;
  int k = -1;
  if (nCount > 0) {
    // In phase 16, the last mortar, she takes key 1, the middle of three, or key 0 if it is the
    // only one. In the other mortar phases her place is drawn.
    k = m_ePhase == 16 ? std::min(1, nCount - 1) : static_cast<int>(randomDraw() % static_cast<uint32_t>(nCount));
    warpTo(idle->getWKeyPos(k), syrelleRotation(idle->getWKeyOrient(k)), false);
  }
  CActor* player = syrelleHero();
  // Without places she leaps alone from where she is, at the hero's position of this moment.
  m_vecMortarTarget = k >= 0 ? target->getWKeyPos(k) : (player ? player->getWorldPosition() : getWorldPosition());
  int anOrder[kMaxMortars] = {0, 1, 2};
  for (int i = 0; i < nCount; ++i)
    std::swap(anOrder[i], anOrder[randomDraw() % static_cast<uint32_t>(nCount)]);
  // The shuffle only swaps the first nCount entries, so each leaper has its own turn. With an
  // initial delay of 8, an interval of 1 and three places, they leap after 8, 9 and 10 seconds in
  // mixed order.
  m_fStateTimer = m_fMortarInitialDelay + m_fMortarInterval * static_cast<float>(k >= 0 ? anOrder[k] : 0);
  for (int i = 0; i < nCount; ++i) {
    if (i == k) continue;
    CSyrelleSkorva* fake = poSpawnFake(false);
    // A fake that could not be made leaves its place and its turn empty; the others keep their
    // times.
    if (!fake) continue;
    fake->warpTo(idle->getWKeyPos(i), syrelleRotation(idle->getWKeyOrient(i)), false);
    fake->m_hOwner = CEntityHandle<CActor>(this);
    fake->m_vecMortarTarget = target->getWKeyPos(i);
    fake->m_fStateTimer = m_fMortarInitialDelay + m_fMortarInterval * static_cast<float>(anOrder[i]);
    // These members are written after poSpawnFake because the set-up inside it resets them. The
    // phase is assigned directly, since vPhaseSetup would send events and could save a checkpoint
    // for a fake.
    fake->m_ePhase = m_ePhase;
  }
  bLoop(eSyrelleAttackAnim_WallIdle);
}

// Solves target.y = from.y + v × T - 16 × T² for v. For a target 30 feet away and 8 feet lower
// with T = 1, the flat speed is 30 and the upward speed -8 + 16 = 8. T must be above zero. A
// target straight below gives no flat speed and avoids dividing by zero.
CVector CSyrelleSkorva::vecLeapVelocity(const CVector& from, const CVector& target, float T) {
  CVector flat(target.x - from.x, 0.0f, target.z - from.z);
  const float fDistance = flat.length();
  CVector velocity = fDistance > 0.0f ? flat * (1.0f / fDistance) * (fDistance / T) : CVector(0.0f, 0.0f, 0.0f);
  velocity.y = (target.y - from.y) / T + 0.5f * kSyrelleGravity * T;
  return velocity;
}

void CSyrelleSkorva::vStateSetup_TripleMortarAttack() {
  m_bLaunched = false;
  vTurnTowardPos(m_vecMortarTarget, 2.0f * 3.14159265f, 1.0f);
  bPlay(eSyrelleAttackAnim_MortarLeap);
  m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
  // Looked up after bPlay, because the range is read from the animation now playing.
  const int nRange = m_modelInstance.nAnimation_GetRange("h");
  const SAnimationRange* range =
      nRange > 0 ? m_modelInstance.poAnimation_GetRangeByAnimationIndex(
                       nRange, m_modelInstance.nAnimation_GetAnimationIndexCurrent(0), 0)
                 : nullptr;
  const float T = range ? (range->m_end - range->m_start) / kSyrelleFramesPerSecond : 0.0f;
  // Without a usable range there is no flight time to solve for, so ordinary physics takes her
  // down from the wall.
  if (T > 0.0f)
    m_vecJumpVelocity = vecLeapVelocity(getWorldPosition(), m_vecMortarTarget, T);
  else
    setPhysicsMode(ePhysicsMotor);
}

bool CSyrelleSkorva::bLeapStep(float dt) {
  const CVector from = getWorldPosition();
  m_vecJumpVelocity.y -= kSyrelleGravity * dt;
  CVector next = from + m_vecJumpVelocity * dt;
  // The speed was lowered by the whole frame's gravity above; adding half of it back makes each
  // step exact, so the landing does not depend on the frame rate. Starting at 8 with frames of
  // 0.5, she moves 0 and then -8, the same drop as in one step of a second.
  next.y += 0.5f * kSyrelleGravity * dt * dt;
  // Passing the target in the ground plane: the point ahead of the step lies behind it. Asked
  // along the step rather than between the two vectors to the target, so that a step that
  // starts on the target (up to rounding) cannot carry her past it.
  const CVector step(next.x - from.x, 0.0f, next.z - from.z);
  const CVector toNew(m_vecMortarTarget.x - next.x, 0.0f, m_vecMortarTarget.z - next.z);
  // With the target at x = 30, a step from 28 to 31 leaves -1 to go; 3 × -1 is negative, so she is
  // held at 30 and keeps falling there.
  if (step.lengthSq() > 0.0f && step.dotProduct(toNew) <= 0.0f) {
    next.x = m_vecMortarTarget.x;
    next.z = m_vecMortarTarget.z;
  }
  bool bLanded = false;
  // Height alone decides the landing, so a leap has to start above its target; otherwise its first
  // step would count as the end.
  if (next.y <= m_vecMortarTarget.y) {
    next.y = m_vecMortarTarget.y;
    // Landed: she stays on the point for the rest of the leap.
    m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
    bLanded = true;
  }
  vWarpCharacter(next, getOrientation());
  return !bLanded;
}

// While the leap moves her, physics stays locked so that nothing else does. m_bLaunched remembers
// this, so that a leap cut off in the air, when the range ends, still hands her back to ordinary
// physics.
void CSyrelleSkorva::vLeapMotion(float dt, bool bRunning) {
  if (bRunning && !isOnGround()) {
    m_bLaunched = true;
    if (bLeapStep(dt)) {
      setPhysicsMode(ePhysicsLocked);
    } else {
      m_bLaunched = false;
      setPhysicsMode(ePhysicsMotor);
    }
  } else if (m_bLaunched) {
    m_bLaunched = false;
    setPhysicsMode(ePhysicsMotor);
  }
  // Drops the animation's own movement on each call, or it would be added to the computed path.
  m_modelInstance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
}

void CSyrelleSkorva::vStateProcess_TripleMortarAttack(float dt) {
  if (!bIsFake()) vPostPoisonLoop(true);
  vLeapMotion(dt, m_modelInstance.bAnimation_InRange("h", 0));
  if (!bAnimationComplete()) return;
  if (bIsFake()) {
    bProcessEvent(E_FAKEDEAD, this);
    return;
  }
  // The phase moves on before the state completes, so whatever follows already sees the new one.
  vPhaseSetup(m_ePhase + 1);
  vStateComplete();
}

void CSyrelleSkorva::vStateExit_TripleMortarAttack() {
  vVFXRelease(m_nVFX_Poison);
  if (!bIsFake()) vPostPoisonLoop(false);
}

void CSyrelleSkorva::vCreateMortarBlast() {
  CVector at = m_modelInstance.vecBone_GetPos("d_r_hand");
  // The blast sits below the hand but at the target's height, so it goes off on the ground she
  // aimed for.
  at.y = m_vecMortarTarget.y;
  CAreaOfEffect::poCreate("CAreaOfEffect_Syrelle", this, at, getOrientation());
}

void CSyrelleSkorva::vStateSetup_TripleMortarFall() {
  if (bIsFake()) {
    bProcessEvent(E_FAKEDEAD, this);
    return;
  }
  // Struck: every fake of the fight dies in its poison bomb.
  // A fake that dies leaves the level list for the recycler: its successor is taken first.
  CActor* next = nullptr;
  for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = next) {
    next = actor->getNextActor();
    CSyrelleSkorva* other = dynamic_cast<CSyrelleSkorva*>(actor);
    // Class and dynamic flag alone pick the fakes; m_hOwner is not compared.
    if (other && other != this && other->bIsFake()) other->bProcessEvent(E_FAKEDEAD, this);
  }
  // Her poison ends here, so its tint on the HUD ends too: only the leap's exit stopped it,
  // and a boss struck in her wait left it pulsing over the picture for good.
  vVFXRelease(m_nVFX_Poison);
  vPostPoisonLoop(false);
  bPlay(eSyrelleAttackAnim_FallHit);
}

// The current animation is the step: hit, loop, landing. The fall goes on with the velocity left
// in m_vecJumpVelocity, so a boss coming from a leap keeps to her arc, and with no velocity she
// drops straight down.
void CSyrelleSkorva::vStateProcess_TripleMortarFall(float dt) {
  const bool bAbove = getWorldPosition().y > m_vecMortarTarget.y;
  switch (m_modelInstance.eAnimation_GetAnimationEnumCurrent(0)) {
    case eSyrelleAttackAnim_FallHit:
      if (bAbove) vLeapMotion(dt, true);
      if (bAnimationComplete()) bLoop(eSyrelleAttackAnim_FallLoop, true);
      return;
    case eSyrelleAttackAnim_FallLoop:
      if (bAbove) {
        vLeapMotion(dt, true);
      } else {
        setPhysicsMode(ePhysicsMotor);
        bPlay(eSyrelleAttackAnim_FallLand);
      }
      return;
    default:
      // The landing, or a body without the fall: she is down.
      if (bAnimationComplete()) vStateComplete();
      return;
  }
}

void CSyrelleSkorva::vStateSetup_TripleMortarDead() {
  CVector at = getWorldPosition();
  CEulerAngles facing = getOrientation();
  m_modelInstance.bTag_GetWorldPos("telegraph", at);
  m_modelInstance.bTag_GetWorldOrient("telegraph", facing);
  vVFXPlayAndForget(kVFX_PoisonBomb, at, facing);
  // Taken before vDead, so that afterwards it can tell whether she still exists before any member
  // is touched. The state is checked as well, since completing a different one would skip it.
  CEntityHandle<CActor> hSelf(this);
  vDead(false);
  if (hSelf.ptr() && bInState(S_AI_TRIPLEMORTARDEAD)) vStateComplete();
}

// ---- Grenades and signals ----------------------------------------------------------------------------

CVector CSyrelleSkorva::vecGrenadeVelocity(const CVector& release, const CVector& target) const {
  CVector flat(target.x - getWorldPosition().x, 0.0f, target.z - getWorldPosition().z);
  const float fDistance = flat.length();
  // Short of a target nearer than the distance in front of it, the grenade drops at her
  // feet rather than flying away from the target.
  const float R = std::max(fDistance - sGVar_oSyrelle.fGrenade_DistanceInFrontOfHarvik, 0.0f);
  const float v = sGVar_oSyrelle.fGrenade_InitialSpeedY;
  const float dy = getWorldPosition().y - release.y;
  const float fDiscriminant = v * v - 4.0f * kSyrelleGravity * 0.5f * dy;
  // Below zero the grenade cannot rise to her height at all; the root of zero then takes the time
  // to the top of its arc.
  const float fRoot = fDiscriminant > 0.0f ? std::sqrt(fDiscriminant) : 0.0f;
  float t = (v + fRoot) / kSyrelleGravity;
  if (t < 0.0f) t = (v - fRoot) / kSyrelleGravity;
  // Without a direction or a positive time there is nothing to divide by, so it goes up and down
  // on the spot.
  CVector velocity = fDistance > 0.0f && t > 0.0f ? flat * (1.0f / fDistance) * (R / t) : CVector(0.0f, 0.0f, 0.0f);
  velocity.y = v;
  return velocity;
}

void CSyrelleSkorva::vThrowGrenade() {
  CActor* target = m_hTargetActor.ptr();
  if (!target) return;
  CWeaponBase* grenade =
      CWeaponBase::poCreate(this, "CSyrelleGrenade", eWeaponLocation_RightHand, nullptr, nullptr, nullptr, nullptr);
  if (!grenade) return;
  const CVector release = m_modelInstance.vecBone_GetPos("d_r_hand");
  // Placed at the same point the velocity is worked out from, and before it is let go.
  grenade->setPos(&release, nullptr);
  grenade->bDrop(this, vecGrenadeVelocity(release, target->getWorldPosition()));
}

void CSyrelleSkorva::processAnimationSignal(const SAnimationEvent* event) {
  if (!event || event->m_kind != 0) {
    CAICharacter::processAnimationSignal(event);
    return;
  }
  // Used up here in every state, but it makes a blast only during the leap.
  if (event->m_index == kSyrelleSignalBlast) {
    if (bInState(S_AI_TRIPLEMORTARATTACK)) vCreateMortarBlast();
    return;
  }
  // In a grenade run the shout means the throw and does not reach the base class; in other states
  // it is passed on below.
  if (event->m_index == kSignalShout && (bInState(S_AI_GRENADELEFT) || bInState(S_AI_GRENADERIGHT))) {
    vThrowGrenade();
    return;
  }
  CAICharacter::processAnimationSignal(event);
}
