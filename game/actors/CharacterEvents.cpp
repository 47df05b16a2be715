// The character's animation events: signals, sounds and effects keyed to frames, footsteps
// by ground type, the foot and head bones, advancing the animation, the end of a cinematic
// and the character's look-at point.
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimation.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/Character.h"
#include "physics/SoftBody.h"
#include "render/BitFont.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"

#include <cstdio>


// Turns animation events into game effects and keeps the character's animation running between
// them. An event of kind 0 is a signal handled in code, such as a footstep, a change of physics
// mode or a camera shake; other kinds go to the asset event player with the model instance.
// Footsteps arrive either through such signals or through handleFootSteps, and both routes test
// the floor first and end in playFootstep. The debug note works in two stages: it is filled while
// the display list is built, then projected and drawn later by the callback, which reads only the
// copied record.
extern bool sGVarDebugAnimation;
extern bool sGVarDebugAnimationChannels;

namespace {

// The footstep that stands in for a ground type the sound banks do not define.
const char* const kFallbackFootstepSoundName = "Play_footstep_co";

// Signals 1 and 7 are accepted by both footstep routes; 31 and 37 are accepted only by
// handleFootSteps, and processAnimationSignal ignores them.
const int kSignalFootstepLeft = 1;
const int kSignalFootstepRight = 7;
const int kSignalFootstepLeftAlt = 31;
const int kSignalFootstepRightAlt = 37;
const int kSignalPhysicsLocked = 250;
const int kSignalPhysicsMotor = 251;
const int kSignalPhysicsFree = 252;
const float kFootstepFloorTolerance = 0.25f;
// A squared distance, so the reach is 50 units and no square root is needed.
const float kFootstepMaxReachSq = 2500.0f;
const int kGroundTypeNone = 1;     // "no": plays no footstep
const int kGroundTypeDefault = 0;  // "df": sounds as concrete
const int kGroundTypeConcrete = 2;

// The difference is taken without its sign, so feet slightly sunk into the floor count as well as
// feet slightly above it: 0.2 either way passes, 0.25 does not.
bool characterStandsOnFloor(CCharacter& c) {
  return std::fabs(c.getWorldPosition().y - c.getFloorHeight()) < kFootstepFloorTolerance;
}

}  // namespace

// ---- The event entry ----

void CCharacter::animationEventHandler(const SAnimationEvent* event) {
  if (!event) return;
  if (event->m_kind == 0)
    processAnimationSignal(event);
  else
    playAnimationAssetEvent(*this, m_modelInstance, *event);
}

void CCharacter::processAnimationSignal(const SAnimationEvent* event) {
  // The kind is tested again because a signal number means something only for kind 0; for other
  // kinds m_index must not reach this switch.
  if (!event || event->m_kind != 0) return;
  switch (event->m_index) {
    case kSignalFootstepLeft:
      if (characterStandsOnFloor(*this)) playFootstep(event->m_index, getLeftFootBone());
      break;
    case kSignalFootstepRight:
      if (characterStandsOnFloor(*this)) playFootstep(event->m_index, getRightFootBone());
      break;
    case kSignalPhysicsLocked:
      setPhysicsMode(ePhysicsLocked);
      break;
    case kSignalPhysicsMotor:
      setPhysicsMode(ePhysicsMotor);
      break;
    case kSignalPhysicsFree:
      setPhysicsMode(ePhysicsFree);
      break;
    case kAnimationSignalCameraShake:
      shakeGameViewsForSignal(event->m_userData);
      break;
    default:
      break;
  }
}

// Unlike the signal route, the caller supplies the bone indices here, and the two unnamed
// arguments are not used. A signal that belongs to neither foot returns before the floor test.
void CCharacter::handleFootSteps(int signal, int leftFootBone, int, int rightFootBone, int) {
  int bone;
  if (signal == kSignalFootstepLeft || signal == kSignalFootstepLeftAlt) {
    bone = leftFootBone;
  } else if (signal == kSignalFootstepRight || signal == kSignalFootstepRightAlt) {
    bone = rightFootBone;
  } else {
    return;
  }
  if (characterStandsOnFloor(*this)) playFootstep(signal, bone);
}

bool CCharacter::playFootstep(int, int bone) {
  // The unsigned cast folds negative indices into the upper bound test: -1 becomes a huge value
  // and falls back to bone 0.
  if (static_cast<unsigned>(bone) >= static_cast<unsigned>(kMaxParts)) bone = 0;
  CVector p = m_vecWorldPosition;
  // An index beyond this model's bones keeps the character's own position, so the sound still has
  // a place to start from.
  if (bone < m_modelInstance.getBoneCount()) p = boneWorldPosition(*this, m_modelInstance, bone);
  // Drops the step when the bone lies more than 50 units from the character: at 60 units the
  // square is 3600, above 2500.
  if ((p - m_vecWorldPosition).lengthSq() > kFootstepMaxReachSq) return false;
  int g = getGroundTypeForFootstepSfx();
  if (g == kGroundTypeNone) return false;
  // Besides the default type, this keeps the index inside m_ahFootstep: -1 and kFootstepCount both
  // become 2. It must stay ahead of the array access below.
  if (g == kGroundTypeDefault || g < 0 || g >= kFootstepCount) g = kGroundTypeConcrete;
  // A ground type the banks do not define sounds as concrete.
  if (!m_ahFootstep[g].start(p, this)) {
    HSound fallback;
    fallback.cache(kFallbackFootstepSoundName);
    fallback.start(p, this);
  }
  // True means the step was accepted for playing; the result of starting the fallback is not
  // looked at.
  return true;
}

// ---- Bones ----

int CCharacter::getLeftFootBone() { return m_modelInstance.nBone_GetIndex("d_l_foot"); }
int CCharacter::getLeftToeBone() { return m_modelInstance.nBone_GetIndex("d_l_toe"); }
int CCharacter::getRightFootBone() { return m_modelInstance.nBone_GetIndex("d_r_foot"); }
int CCharacter::getRightToeBone() { return m_modelInstance.nBone_GetIndex("d_r_toe"); }
int CCharacter::getHeadBone() { return m_modelInstance.nBone_GetIndex("d_head"); }

// ---- Advancing, cinematics, look-at ----

void CCharacter::advanceAnimation(float dt) {
  // A synchronised slave is not advanced here. Writing the test as !(dt > 0) turns away zero,
  // negative and NaN steps alike.
  if (m_modelInstance.bSync_IsSyncingAsSlave() || !(dt > 0.0f)) return;
  // The hero's look-at controller is left out here; for other characters it runs before the model
  // is processed.
  if (!(gGameBase && gGameBase->isHero(this))) m_lookatController.process(dt);
  m_modelInstance.process(dt);
  if (m_modelInstance.hasSkeleton()) m_modelInstance.advance(dt);
}

void CCharacter::beginCinematControl() { CCharacterBase::beginCinematControl(); }

void CCharacter::endCinematControl() {
  // A dead character with a soft body goes limp as the cinematic lets go of him, with no impulse
  // or direction given. A disabled one is left as he is.
  if (m_nDeadState != 0 && isEnabled() && m_poSoftBodySim) startSoftBodySim(nullptr, nullptr, -1);
  CCharacterBase::endCinematControl();
}

void CCharacter::onCinematApplied(bool bApplied) {
  CCharacterBase::onCinematApplied(bApplied);
  if (!*m_modelInstance.getModelName()) {
    const float r = m_fCapsuleRadius;
    // An unset capsule height counts as 6 units, so the box of a character without a model never
    // collapses to nothing.
    const float h = m_fCapsuleHeight > 0.0f ? m_fCapsuleHeight : 6.0f;
    setBoundingBox(CBoundingBox3D(CVector(-r, 0.0f, -r), CVector(r, h, r)));
  } else {
    setBoundingBox(*m_modelInstance.getGoodBoundingBox());
  }
  // Cloth is stepped after the bounds are set; without a game object the step is zero.
  processClothSim(gGameBase ? gGameBase->m_fDt : 0.0f);
}

CVector CCharacter::getLookAtPoint() {
  if (*m_modelInstance.getModelName()) return getEyeWPos();
  const CBoundingBox3D& box = m_localBounds;
  // Without a model there are no eyes, so the middle of the local box is turned into world space.
  // A box from (-1, 0, -1) to (1, 6, 1) on an upright character at (10, 0, 5) gives (10, 3, 5).
  return m_vecWorldPosition + m_orientationMatrix.xformB2I((box.min + box.max) * 0.5f);
}

namespace {

const int kAniDebugLayer = 10000;
const float kAniDebugHeight = 3.0f;
const int kAniDebugTextSize = 32;
const unsigned int kAniDebugWhite = 0xFFFFFFFFu;
const unsigned int kAniDebugActive = 0xFF00FF00u;
const unsigned int kAniDebugInactive = 0xFF800000u;

// What the note shows of one channel.
struct SAniDebugChannel {
  char szName[kAniDebugTextSize];
  char szCurrent[kAniDebugTextSize];  // empty: none plays
  char szTween[kAniDebugTextSize];    // empty: no tween is shown
  float fFrame;
  float fTweenFrame;
  float fTweenPct;
  bool bActive;
};

// The note's record, copied into the display list's arena.
struct SAniDebugNote {
  // The record is copied byte for byte and read later, so text is held in arrays rather than as
  // pointers to names that might be gone by then.
  char szActor[kAniDebugTextSize];
  CVector vecPoint;  // world space
  int nChannels;
  SAniDebugChannel aoChannels[CGameModelInstance::kChannelCount];
};

void copyAniDebugText(char (&out)[kAniDebugTextSize], const char* text) {
  // Text longer than 31 characters is cut and still terminated; null becomes an empty string.
  std::snprintf(out, sizeof out, "%s", text ? text : "");
}

void noteAniDebugChannel(const CGameModelInstance& model, int index, SAniDebugChannel& out) {
  const CBlendChannel& channel = model.getChannel(index);
  copyAniDebugText(out.szName, channel.m_name);
  out.bActive = channel.isActive();
  const CSkeletalAnimation* current = model.poAnimation_GetAnimationByIndex(channel.m_animation);
  copyAniDebugText(out.szCurrent, current ? current->getName() : "");
  out.fFrame = channel.m_frame;
  const CSkeletalAnimation* tween = model.poAnimation_GetAnimationByIndex(channel.m_prevAnimation);
  // The previous animation counts only while its blend is above zero; otherwise the text stays
  // empty and the callback prints "Tween: NONE".
  copyAniDebugText(out.szTween, tween && channel.m_tweenBlend > 0.0f ? tween->getName() : "");
  out.fTweenFrame = channel.m_prevFrame;
  out.fTweenPct = channel.m_tweenBlend;
}

}  // namespace

void CCharacter::addDebugAniToDisplayList(CDisplayList& displayList) {
  if (!sGVarDebugAnimation && !sGVarDebugAnimationChannels) return;
  if (!*m_modelInstance.getModelName() || !m_modelInstance.hasSkeleton()) return;
  SAniDebugNote note = {};
  copyAniDebugText(note.szActor, getName());
  const CVector root = m_modelInstance.getBoneOrgInBodySpace(0);
  // Only x and z follow the root bone; the height is fixed at 3 units above the character, so the
  // note does not bob with the pose.
  note.vecPoint = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(root.x, kAniDebugHeight, root.z));
  const int count = m_modelInstance.getChannelCount() < CGameModelInstance::kChannelCount
                        ? m_modelInstance.getChannelCount()
                        : CGameModelInstance::kChannelCount;
  // Every active channel when the channels are asked for, else only the first.
  for (int i = 0; i < count; ++i) {
    // Without the channels flag, channel 0 is noted even when it is inactive, which is why the
    // note carries an active flag and a second colour.
    if (sGVarDebugAnimationChannels ? !m_modelInstance.getChannel(i).isActive() : i > 0) continue;
    noteAniDebugChannel(m_modelInstance, i, note.aoChannels[note.nChannels++]);
  }
  displayList.addNode2D(debugAniDisplayListCallback, static_cast<int>(sizeof note), &note, kAniDebugLayer);
}

// The point is projected when the note is drawn, under the camera of the view that draws
// it; a point off the screen shows nothing.
void CCharacter::debugAniDisplayListCallback(SDisplayListCallbackInfo2D* info) {
  const SAniDebugNote& note = *static_cast<const SAniDebugNote*>(info->poNode->m_pUserData);
  CBitFont* font = gEdFont;
  if (!font) return;
  const CVector origin = CMini3D::getOrigin();
  // The note's point is already in world space, so the origin is zeroed for this one projection
  // and put back at once for later drawing.
  CMini3D::setOrigin(CVector(0, 0, 0));
  STVertex screen;
  CMini3D::rotatePoint(&note.vecPoint.x, &screen);
  CMini3D::setOrigin(origin);
  if (screen.code != 0) return;
  const int x = static_cast<int>(screen.sx);
  int y = static_cast<int>(screen.sy);
  const int line = font->getCharHeight("X");
  char text[2 * kAniDebugTextSize];
  font->drawText(note.szActor, x, y, kAniDebugWhite, 0);
  for (int i = 0; i < note.nChannels; ++i) {
    const SAniDebugChannel& channel = note.aoChannels[i];
    const unsigned int color = channel.bActive ? kAniDebugActive : kAniDebugInactive;
    // Each draw moves y down first, so a channel takes four lines. With a line height of 10 and
    // the actor's name at 100, the first channel fills 110 to 140 and the next starts at 150.
    font->drawText(channel.szName, x, y += line, color, 0);
    if (channel.szCurrent[0]) std::snprintf(text, sizeof text, "Current: %s - %5.2f", channel.szCurrent, channel.fFrame);
    else std::snprintf(text, sizeof text, "Current: NONE");
    font->drawText(text, x, y += line, color, 0);
    if (channel.szTween[0]) std::snprintf(text, sizeof text, "Tween: %s - %5.2f", channel.szTween, channel.fTweenFrame);
    else std::snprintf(text, sizeof text, "Tween: NONE");
    font->drawText(text, x, y += line, color, 0);
    std::snprintf(text, sizeof text, "tweenPct: %5.2f", channel.fTweenPct);
    font->drawText(text, x, y += line, color, 0);
  }
}
