/*
 * Places the game's camera each frame and hands it to rendering. process() picks a view mode from
 * the kind of actor followed, runs that mode or the active cinematic, blends from a snapshot, and
 * adds shakes last. The standard mode reads distance, pitch, pivot and heading speed from override
 * pages that are shared between views and mixed by each view's own weights. Mode changes leave
 * requests for the next frame: m_nResetRequest makes it snap, while the transition fields make it
 * ease over from where the view stood.
 */
#include "game/flow/GameView.h"

#include "actors/CameraPathActor.h"
#include "actors/Vehicle.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/XForm.h"
#include "entity/ActorBase.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "framework/LocalTimeFactor.h"
#include "game/actors/Actor.h"
#include "game/actors/BCCharacter.h"
#include "game/actors/Character.h"
#include "game/actors/PhysBallActor.h"
#include "game/flow/Game.h"
#include "game/flow/GameDebugKeys.h"
#include "game/hero/Harvik.h"
#include "game/props/FlyingCameraHero.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/OutStream.h"
#include "physics/Physics.h"
#include "platform/input/ControlInstance.h"
#include "render/ChunkList.h"
#include "render/DisplayList.h"
#include "render/PostProcessFx.h"
#include "sdk/sc/SC.h"
#include "world/PortalSet.h"

#include <cmath>

CGameView* gGameViewList[kMaxGameViews] = {nullptr, nullptr};
int gGameViewCount = 0;
CGameView* gMainView = nullptr;
CGameView gameViewList[kMaxGameViews];
CGameView theInsetView;

bool sGVar_bDebugDrawFocusPos = false;
// Shared by the views and writable at any time. process() notices a change and turns it into a
// focal length, so a new angle takes effect at the next frame.
float sGVarStandard_FovAngle = 60.0f;
float sGVarStandard_FocalLengthLagRate = 2.0f;
float sGVarStandard_Dist = 25.0f;
float sGVarStandard_PitchFinal = -15.0f;
float sGVarStandard_PivotY = 5.5f;
float sGVarStandard_HeadingLag = 6.0f;
float sGVarStandard_HeadingSpeed = 180.0f;
float sGVarStandard_Pitch = 0.0f;
// A starting value only: the first process() that sees the field of view changed recomputes it,
// and 60 degrees gives about 31.2.
float sGVarStandard_FocalLength = 23.0f;
float sGVarStandard_PivotX = 0.0f;
bool sGVarCurrent_bAutoAutoCenter = false;
bool sGVarUseBasicDirectionalLight = false;
bool sGVarUseUnlitMode = false;
float sGVarImpactBlurAmount = 5.0f;
// While set and with no override page current, the standard camera drifts to the nearest quarter
// turn. CGameView::reset() turns it on again.
bool g_bOrthoSnapCamera = true;
float g_fShieldFocusPitchOffset = 0.0f;
float sGVarControlledCamDistance = 5.0f;
float sGVarControlledCamMinPitch = 10.0f;
float sGVarControlledCamMaxPitch = 35.0f;
float sGVarControlledCamPitchDelta = 1.0f;
float sGVarControlledCamHeadingDelta = 5.0f;
float sGVarControlledCamPitchCurve = 1.0f;
float sGVarControlledCamHeadingCurve = 1.0f;

namespace {

const float kGameViewDegToRad = 3.14159265f / 180.0f;
const float kGameViewPi = 3.14159265f;
// Radius of the sphere swept from the focus to the camera, which keeps the view this far off
// walls.
const float kGameViewWallRadius = 0.35f;
// A larger move than this within one frame is examined as a possible cut.
const float kGameViewCutDistance = 10.0f;
// Degrees, positive looks down.
const float kTargetPitchRequest = 20.0f;
// The tag that names none: a camera riding it sits at the actor's own placement.
const char* const kGameViewNoTag = "notag";
// The free-flight camera: the character's move stick (logical controls 12 and 13) at
// 20 units a second.
const int kGameViewControlCharacterX = 12;
const int kGameViewControlCharacterZ = 13;
const float kGameViewFreeFlightSpeed = 20.0f;
// The field of view last turned into a focal length.
float fPrevVarStandard_FovAngle = 0.0f;
// Together with needFocus this makes the orbit camera take its centre once per
// setCinematCamOrbit() and not follow the target afterwards. needFocus is shared by the views.
const bool focusOnce = true;
bool needFocus = true;

// 18 is half the picture width that focal lengths are measured against: 90 degrees gives 18, and
// 60 degrees gives 18 / 0.577 = 31.2. fovForFocalLength() is the exact inverse.
float focalLengthForFov(float degrees) { return 18.0f / std::tan(degrees * kGameViewDegToRad * 0.5f); }
float fovForFocalLength(float focal) { return 2.0f * std::atan(18.0f / focal) / kGameViewDegToRad; }

// The lag fraction of a frame: a lag of exactly 30 is instant.
float computeLagPct(float lag, float dt) {
  // A lag of 6 at 1/60 second closes a tenth of the gap. By the formula 30 would close half, so
  // the instant case has to be tested first.
  if (lag == 30.0f) return 1.0f;
  const float pct = lag * dt;
  return pct > 1.0f ? 1.0f : pct;
}

// Moves an angle toward a target the shorter way by at most rate * dt.
float fGoTowardsAngle(float current, float target, float rate, float dt) {
  // Wrapping the difference picks the short way across the seam: from 170 to -170 degrees is a
  // turn of +20, not -340. Once within one step the target itself is returned, so the angle can't
  // swing about it.
  const float d = wrapPi(target - current);
  const float step = rate * dt;
  if (std::fabs(d) <= step) return target;
  return current + (d > 0.0f ? step : -step);
}

// A camera-stick axis through its response curve: k = 1 is linear, k = 0 squared; a
// deflection within 0.001 is none.
float controlledCamResponse(float axis, float k) {
  if (std::fabs(axis) <= 0.001f) return 0.0f;
  // With k = 0.5 an axis of -0.5 gives 0.25 + 0.125 = 0.375, returned as -0.375. Full deflection
  // gives 1 whatever k is.
  const float magnitude = k * std::fabs(axis) + (1.0f - k) * axis * axis;
  return axis < 0.0f ? -magnitude : magnitude;
}

float moveToward(float value, float target, float step) {
  if (value < target) return value + step > target ? target : value + step;
  return value - step < target ? target : value - step;
}

// Blends and page weights run on the game's visual time step when it is positive, and otherwise on
// the step passed in.
float gameViewVisualDt(float dt) {
  return gGameBase && gGameBase->m_fVisualDt > 0.0f ? gGameBase->m_fVisualDt : dt;
}

float gameViewCheatTimeFactor() { return gTimeFactor ? gTimeFactor->getCheatTimeFactor() : 1.0f; }

CVector forwardOf(const CEulerAngles& e) { return orient2Delta(e); }

// The transform is built at the origin, so this turns a vector from view or heading space into
// world space without moving it.
CVector rotateByAngles(const CVector& v, const CEulerAngles& e) {
  CXForm x;
  x.setupLocalToParent(kZeroVector, e);
  return x.rotate(v);
}

}  // namespace

// ---- Override pages ----------------------------------------------------------------------

SGameViewOverride CGameView::sGVar_aoGameViewOverride[eGameViewOverride_Count];

// Puts each field at its "not set" value. Zero can't serve for the angles, since it is a real
// pitch and a real heading offset, so the markers lie just outside the range: -91 for a pitch,
// -181 for a heading offset, and a tenth below minus pi for the focus heading.
void SGameViewOverride::vInitialize() {
  m_bHasFocusPos = false;
  m_vFocusPos = kZeroVector;
  m_oFocusOffsetRot = kZeroEulerAngles;
  m_bFocusOffset = false;
  m_vFocusOffset = kZeroVector;
  m_fDist = -0.1f;
  m_fDistMinimum = -0.1f;
  m_fFocusPosLag = 0.0f;
  m_fFov = -1.0f;
  m_fFocusHeading = -3.2415926f;
  m_fHeadingOffset = -181.0f;
  m_fHeadingLag = 0.0f;
  m_fHeadingSpeed = -1.0f;
  m_fPitch = -91.0f;
  m_fPitchFinal = -91.0f;
  m_fPivotHeight = -99.0f;
  m_fWallPitch = -91.0f;
  m_fWallPitchFinal = -91.0f;
  m_fWallPivotHeight = -99.0f;
  m_bEnabled = false;
  m_bAutoAutoCenter = false;
  m_bTest = false;
}

// Zeroes the fields rather than marking them unset, because vCalculateCurrentOverride() adds
// weighted shares onto them and a marker as the starting value would skew the sum. Whether a focus
// position is held survives.
void SGameViewOverride::vZero() {
  const bool has = m_bHasFocusPos;
  m_vFocusPos = kZeroVector;
  m_oFocusOffsetRot = kZeroEulerAngles;
  m_bFocusOffset = false;
  m_vFocusOffset = kZeroVector;
  m_fDist = m_fDistMinimum = m_fFocusPosLag = m_fFov = m_fFocusHeading = 0.0f;
  m_fHeadingOffset = m_fHeadingLag = m_fHeadingSpeed = m_fPitch = m_fPitchFinal = m_fPivotHeight = 0.0f;
  m_fWallPitch = m_fWallPitchFinal = m_fWallPivotHeight = 0.0f;
  m_bEnabled = m_bAutoAutoCenter = m_bTest = false;
  m_bHasFocusPos = has;
}

// Writes the current page, or the default page when none is current. Pages are static, so the
// change reaches each view that uses that page.
void CGameView::vOverride_SetFocusPos(bool has, const CVector& pos) {
  int page = m_eCurrentOverride >= 0 ? m_eCurrentOverride : m_eDefaultOverride;
  if (page < 0 || page >= eGameViewOverride_Count) return;
  sGVar_aoGameViewOverride[page].m_bHasFocusPos = has;
  sGVar_aoGameViewOverride[page].m_vFocusPos = pos;
}

// Takes effect on the current page alone; with none current the request is dropped, unlike
// vOverride_SetFocusPos().
void CGameView::vOverride_SetPitch(float degrees) {
  if (m_eCurrentOverride >= 0 && m_eCurrentOverride < eGameViewOverride_Count)
    sGVar_aoGameViewOverride[m_eCurrentOverride].m_fPitch = degrees;
}

// The getters from here on return false and leave the output alone when the page gives no value,
// so callers can keep what they had.
bool CGameView::bOverride_GetFocusPos(CVector& out) const {
  if (m_eCurrentOverride < 0 || m_eCurrentOverride >= eGameViewOverride_Count) return false;
  const SGameViewOverride& page = sGVar_aoGameViewOverride[m_eCurrentOverride];
  if (!page.m_bHasFocusPos) return false;
  out = page.m_vFocusPos;
  return true;
}

bool CGameView::bOverride_GetFocusOffset(CVector& out) const {
  if (m_eCurrentOverride < 0 || m_eCurrentOverride >= eGameViewOverride_Count) return false;
  const SGameViewOverride& page = sGVar_aoGameViewOverride[m_eCurrentOverride];
  const CEulerAngles& r = page.m_oFocusOffsetRot;
  // The rotation has to be finite, or the sum below would carry a NaN into the camera's position.
  if (!page.m_bEnabled || !page.isFocusOffsetSet() || !std::isfinite(r.pitch) || !std::isfinite(r.heading) ||
      !std::isfinite(r.bank))
    return false;
  // Turns the offset by adding the page's angles to its direction and restoring its length. An
  // offset 2 long with a heading of 90 degrees stays 2 long, a quarter turn round. The bank is
  // checked but not applied.
  CEulerAngles dir = delta2Orient(page.m_vFocusOffset);
  dir.pitch += r.pitch;
  dir.heading += r.heading;
  out = orient2Delta(dir) * page.m_vFocusOffset.length();
  return true;
}

bool CGameView::bOverride_GetFocusHeadingOffset(float& out) const {
  if (m_eCurrentOverride < 0 || m_eCurrentOverride >= eGameViewOverride_Count) return false;
  const SGameViewOverride& page = sGVar_aoGameViewOverride[m_eCurrentOverride];
  if (!page.isHeadingOffsetSet()) return false;
  out = page.m_fHeadingOffset;
  return true;
}

bool CGameView::bOverride_GetFocusPitch(float& out) const {
  if (m_eCurrentOverride < 0 || m_eCurrentOverride >= eGameViewOverride_Count) return false;
  const SGameViewOverride& page = sGVar_aoGameViewOverride[m_eCurrentOverride];
  if (!SGameViewOverride::isPitchSet(page.m_fPitch)) return false;
  out = page.m_fPitch;
  return true;
}

bool CGameView::bOverride_GetFocusHeadingSpeed(float& out) const {
  // The first page with a positive speed wins: current, then the view's default, then the general
  // default. No weights enter, so the speed changes at once when the page does, while the other
  // values blend over.
  const int pages[3] = {m_eCurrentOverride, m_eDefaultOverride, eGameViewOverride_Default};
  for (int page : pages) {
    if (page < 0 || page >= eGameViewOverride_Count) continue;
    if (sGVar_aoGameViewOverride[page].m_fHeadingSpeed > 0.0f) {
      out = sGVar_aoGameViewOverride[page].m_fHeadingSpeed;
      return true;
    }
  }
  return false;
}

// Raises one page by up to step and takes the gain from the others in proportion to their shares.
// At 0.4 with others of 0.45 and 0.15, a step of 0.1 gives 0.5, 0.375 and 0.125, which still add
// up to 1.
void CGameView::vUpdateOverrideWeights(int page, float step) {
  // A page number out of range is treated as the first combat page.
  if (page < 0 || page >= eGameViewOverride_Count) page = eGameViewOverride_Combat1;
  float& w = m_afOverrideWeights[page];
  const float before = w;
  w = moveToward(w, 1.0f, step);
  const float d = w - before;
  float others = 0.0f;
  for (int p = 0; p < eGameViewOverride_Count; ++p)
    if (p != page) others += m_afOverrideWeights[p];
  if (others != 0.0f) {
    for (int p = 0; p < eGameViewOverride_Count; ++p) {
      if (p == page) continue;
      float& o = m_afOverrideWeights[p];
      o -= d * (o / others);
      // Proportional shrinking would leave tiny remainders for a long time. Dropping them to zero
      // lets the blend skip the page, and the normalizing below makes up the lost sliver.
      if (o < 0.001f) o = 0.0f;
    }
  }
  vNormalizeWeights();
}

void CGameView::vNormalizeWeights() {
  float sum = 0.0f;
  for (float w : m_afOverrideWeights) sum += w;
  // With no weight anywhere, page 0 takes it all, which also avoids dividing by zero.
  if (sum == 0.0f) {
    m_afOverrideWeights[0] = 1.0f;
    sum = 1.0f;
  }
  for (float& w : m_afOverrideWeights) w /= sum;
}

namespace {

// A field whose unset value is a marker outside its range, blended as the others are (the
// page's value where it sets it, else the default page's). A field that no page of the blend
// sets stays exactly the marker: the weights' shares of it need not add up to it, and a pivot
// height a hair above -99 reads as set and drops the camera under the ground.
float blendMarkedField(const SGameViewOverride* pages, const float* weights, float SGameViewOverride::*field,
                       bool (*isSet)(float), const SGameViewOverride& def) {
  float sum = 0.0f;
  bool anySet = false;
  for (int p = 0; p < eGameViewOverride_Count; ++p) {
    if (weights[p] == 0.0f) continue;
    const float value = pages[p].*field;
    // Two pages at weight 0.5, one with pitch 10 and one unset, and a default page of 20, give 5 +
    // 10 = 15.
    sum += weights[p] * (isSet(value) ? value : def.*field);
    anySet = anySet || isSet(value) || isSet(def.*field);
  }
  return anySet ? sum : SGameViewOverride().*field;
}

}  // namespace

// Mixes the pages into m_oCurrentOverride by their weights, which must already add up to 1.
// Distances of 20 at 0.25 and 40 at 0.75 give 35. Focus positions are not mixed:
// bOverride_GetFocusPos() reads them from the current page.
void CGameView::vCalculateCurrentOverride() {
  SGameViewOverride& cur = m_oCurrentOverride;
  cur.vZero();
  // An invalid default index falls back to the general default page, so an unset field has a page
  // to be read from.
  const int defaultIndex = m_eDefaultOverride >= 0 && m_eDefaultOverride < eGameViewOverride_Count
                               ? m_eDefaultOverride
                               : eGameViewOverride_Default;
  const SGameViewOverride& def = sGVar_aoGameViewOverride[defaultIndex];
  for (int p = 0; p < eGameViewOverride_Count; ++p) {
    const float w = m_afOverrideWeights[p];
    if (w == 0.0f) continue;
    const SGameViewOverride& page = sGVar_aoGameViewOverride[p];
    cur.m_fDist += w * (page.isDistSet() ? page.m_fDist : def.m_fDist);
    cur.m_fDistMinimum += w * (page.isDistMinimumSet() ? page.m_fDistMinimum : def.m_fDistMinimum);
    cur.m_fFov += w * (page.isFovSet() ? page.m_fFov : def.m_fFov);
    cur.m_fHeadingOffset += w * (page.isHeadingOffsetSet() ? page.m_fHeadingOffset : def.m_fHeadingOffset);
    cur.m_fHeadingSpeed += w * (page.isHeadingSpeedSet() ? page.m_fHeadingSpeed : def.m_fHeadingSpeed);
    cur.m_fHeadingLag += w * (page.isHeadingLagSet() ? page.m_fHeadingLag : def.m_fHeadingLag);
    cur.m_fFocusPosLag += w * (page.isFocusPosLagSet() ? page.m_fFocusPosLag : def.m_fFocusPosLag);
    cur.m_vFocusOffset += (page.isFocusOffsetSet() ? page.m_vFocusOffset : def.m_vFocusOffset) * w;
  }
  const float* weights = m_afOverrideWeights;
  typedef SGameViewOverride O;
  cur.m_fPitch = blendMarkedField(sGVar_aoGameViewOverride, weights, &O::m_fPitch, O::isPitchSet, def);
  cur.m_fPitchFinal = blendMarkedField(sGVar_aoGameViewOverride, weights, &O::m_fPitchFinal, O::isPitchSet, def);
  cur.m_fWallPitch = blendMarkedField(sGVar_aoGameViewOverride, weights, &O::m_fWallPitch, O::isPitchSet, def);
  cur.m_fWallPitchFinal = blendMarkedField(sGVar_aoGameViewOverride, weights, &O::m_fWallPitchFinal, O::isPitchSet, def);
  cur.m_fPivotHeight = blendMarkedField(sGVar_aoGameViewOverride, weights, &O::m_fPivotHeight, O::isHeightSet, def);
  cur.m_fWallPivotHeight = blendMarkedField(sGVar_aoGameViewOverride, weights, &O::m_fWallPivotHeight, O::isHeightSet, def);
}

// ---- Life ---------------------------------------------------------------------------------

CGameView::CGameView() {
  m_oGameShaker.clear();
  m_oScriptShaker.clear();
  m_bCinematControlOverride = false;
  reset();
}


// Returns the view to the standard mode with nothing followed. Its effects reach past this view:
// the quarter-turn snapping flag and the post-process blur are shared by the views.
void CGameView::reset() {
  CBaseView::reset();
  for (float& w : m_afOverrideWeights) w = 0.0f;
  m_afOverrideWeights[eGameViewOverride_Exploration1] = 1.0f;
  m_eDefaultOverride = eGameViewOverride_Exploration1;
  m_eCurrentOverride = eGameViewOverride_None;
  g_bOrthoSnapCamera = true;
  m_fWallBlend = 0.0f;
  m_vWallContact = kZeroVector;
  m_nExplorationIndex = m_nPlatformingIndex = m_nCombatIndex = 1;
  m_hLookAtActor = CEntityHandle<CActorBase>();
  m_fLookAtPitch = m_fLookAtBlend = m_fLookAtYOffset = m_fLookAtPitchDelta = 0.0f;
  m_bLookAtPointTowards = true;
  m_bLookAtVertically = false;
  m_hViewTarget = CEntityHandle<CActorBase>();
  m_hLastTarget = CEntityHandle<CActorBase>();
  m_eViewMode = eViewMode_Standard;
  m_eSpecialViewMode = 0;
  m_vFocusPosition = kZeroVector;
  m_fCurrentDistance = sGVarStandard_Dist;
  m_fFocalLength = m_fFovFocalLength = sGVarStandard_FocalLength;
  m_fFieldOfView = fovForFocalLength(m_fFocalLength);
  m_fCurrentFinalPitch = m_fTargetFinalPitch = sGVarStandard_PitchFinal * kGameViewDegToRad;
  m_vPivot = m_vTargetPivot = CVector(sGVarStandard_PivotX, sGVarStandard_PivotY, 0.0f);
  // 1 makes the next processed frame skip lag and speed limits, then clears. 2 and 3 last until
  // m_fResetTimer runs out, and 3 also holds off the wall push.
  m_nResetRequest = 1;
  m_fResetTimer = 0.0f;
  m_nCinematicMode = eCinematicMode_None;
  m_hPathActor = CEntityHandle<CActorBase>();
  m_fPathSpeed = 1.0f;
  m_fPathTime = 0.0f;
  m_bAllowQuickLook = false;
  m_oGameShaker.clear();
  m_oScriptShaker.clear();
  // The heading and bank the view has at this point are kept; just the pitch goes back to the
  // standard one.
  m_oLaggedAngles = m_oTargetAngles = m_oSpeedLimitedAngles = m_oReferenceOrientation =
      CEulerAngles(sGVarStandard_Pitch * kGameViewDegToRad, m_oAngles.heading, m_oAngles.bank);
  m_fTargetDistance = m_fCurrentDistance;
  m_fTargetFocalLength = m_fFocalLength;
  CPostProcessFx::setBlurAmount(0.0f);
  m_fImpactTimeLeft = 0.0f;
  m_bCinematControlOverride = false;
  m_bVisCameraDirty = true;
  m_bModeLocked = false;
  m_hTagActor = CEntityHandle<CActorBase>();
  m_szTagName.empty();
  m_fTransitionElapsed = m_fTransitionDuration = 0.0f;
  m_vPreviousPosition = m_vPosition;
  m_oPreviousAngles = m_oAngles;
}

// The plain reset comes first because it clears the target handle. vForcePlayerHeading() comes
// after the handle is set, since it looks the character up through it. A null target leaves the
// view reset and following nothing.
void CGameView::reset(CActor* target) {
  reset();
  if (!target) return;
  CActorBase* base = target;
  m_hViewTarget = CEntityHandle<CActorBase>(base);
  // The followed actor steers by its camera: the pad's stick is read relative to this view.
  if (CCharacterBase* character = dynamic_cast<CCharacterBase*>(target)) character->m_poView = this;
  if (CPhysBallActor* ball = dynamic_cast<CPhysBallActor*>(target)) ball->m_poView = this;
  vForcePlayerHeading(base->getOrientation().heading);
  m_nResetRequest = 1;
}

// Hands control from the followed actor to another. The player number is read before the old actor
// loses it, and with no earlier player it becomes 0. The old actor is released first, so the two
// don't hold the same number.
void CGameView::vDriveActor(CActor* actor) {
  if (!actor) return;
  CActor* previous = dynamic_cast<CActor*>(m_hViewTarget.ptr());
  int player = previous ? previous->getLocalPlayerIndex() : -1;
  if (player < 0) player = 0;
  if (previous && previous != actor) previous->setLocalPlayerIndex(-1);
  actor->setLocalPlayerIndex(player);
  reset(actor);
}

void CGameView::vSetTargetCameraType(int type) {
  if (CCharacter* character = dynamic_cast<CCharacter*>(m_hViewTarget.ptr())) character->m_nCameraType = type;
}

// Writes each stage of the heading chain, since one left at the old value would make the lag or
// the speed limit turn the view there gradually.
void CGameView::vForcePlayerHeading(float heading) {
  m_oLaggedAngles.heading = m_oTargetAngles.heading = m_oSpeedLimitedAngles.heading = heading;
  m_oReferenceOrientation.heading = heading;
  // The character's own request too, or the next frame would turn the camera back to it.
  if (CCharacter* character = dynamic_cast<CCharacter*>(m_hViewTarget.ptr())) character->m_vecAimOffsets.y = heading;
}

void CGameView::setViewMode(int mode) {
  // The lock is set while the view rides a tag. It stops chooseViewModeFromTarget(), which asks
  // for a mode each frame, from taking the view off the tag.
  if (m_bModeLocked) return;
  if (mode == eViewMode_Standard1) mode = eViewMode_Standard;
  if (mode == m_eViewMode) return;
  m_eViewMode = mode;
}

void CGameView::setSpecialViewMode(int mode) {
  if (mode == 1) mode = 0;
  if (mode == m_eSpecialViewMode) return;
  m_eSpecialViewMode = mode;
}

// Records the present view as the start of a blend. Called during a blend, it starts from the
// place that blend had reached, so there is no jump. A duration of 0 or less switches blending
// off.
void CGameView::snapshot(float duration) {
  m_vTransitionPosition = m_vPosition;
  m_oTransitionAngles = m_oAngles;
  m_fTransitionFocalLength = m_fFocalLength;
  m_fTransitionDuration = duration;
  m_fTransitionElapsed = 0.0f;
}

// A negative duration leaves a running blend as it is. hard makes the new mode settle at once, so
// that the blend, if there is one, is the sole smoothing.
void CGameView::StartTransition(float duration, bool hard) {
  if (duration >= 0.0f) snapshot(duration);
  if (hard) m_nResetRequest = 1;
}

void CGameView::resetToStandard(float transitionTime, bool hard) {
  // Assigned directly, because setViewMode() would refuse while the tag lock is still on; the lock
  // is released below.
  m_eViewMode = eViewMode_Standard;
  snapshot(transitionTime);
  m_hTagActor = CEntityHandle<CActorBase>();
  m_szTagName.empty();
  m_bModeLocked = false;
  if (hard) m_nResetRequest = 1;
}

void CGameView::attachToActorTag(CActorBase* actor, float transitionTime, bool hard, const char* tag) {
  if (!actor) return;
  // The snapshot has to come before the tag mode starts placing the view. A null actor changes
  // nothing, not even a running blend.
  snapshot(transitionTime);
  m_hTagActor = CEntityHandle<CActorBase>(actor);
  m_eViewMode = eViewMode_Tag;
  m_szTagName = tag ? tag : "";
  m_bModeLocked = true;
  if (hard) m_nResetRequest = 1;
}

void CGameView::applyStreamingCinemat(const CVector& position, const CEulerAngles& angles) {
  // While gameplay has taken control back from a cinemat, its streamed poses are ignored and
  // process() goes on placing the view.
  if (m_bCinematic && m_bCinematControlOverride) return;
  CBaseView::applyStreamingCinemat(position, angles);
}

// ---- The frame ----------------------------------------------------------------------------

void CGameView::process(float dt) {
  // Done ahead of the early return below, so the lens follows a changed angle even while a
  // streamed cinemat holds the view.
  if (sGVarStandard_FovAngle != fPrevVarStandard_FovAngle) {
    m_fFieldOfView = sGVarStandard_FovAngle;
    m_fFovFocalLength = sGVarStandard_FocalLength = focalLengthForFov(sGVarStandard_FovAngle);
    fPrevVarStandard_FovAngle = sGVarStandard_FovAngle;
  }
  // A streamed cinemat places the view itself through applyStreamingCinemat(), so modes, blends
  // and shakes are all skipped.
  if (m_bCinematic && !m_bCinematControlOverride) return;
  m_vPreviousPosition = m_vPosition;
  m_oPreviousAngles = m_oAngles;
  m_fResetTimer -= dt;
  // Without a usable target the frame ends here: the view stands still and a pending reset request
  // is kept for a later frame. The reset timer has already been counted down.
  if (!chooseViewModeFromTarget()) return;
  // Records the modes that have run as bits, so mode 4 sets 0x10. The range test keeps the shift
  // within 32 bits.
  if (m_eViewMode >= 0 && m_eViewMode < 32) m_nViewModesRun |= 1u << m_eViewMode;
  if (m_nCinematicMode > 0 && m_nCinematicMode < 32 && !m_bCinematControlOverride)
    m_nCinematicModesRun |= 1u << m_nCinematicMode;
  if (gGameBase && gGameBase->m_bSlewMode) {
    // The free camera placed the view itself.
  } else if (m_nCinematicMode != eCinematicMode_None && !m_bCinematControlOverride) {
    if (m_nCinematicMode == eCinematicMode_Fixed) processCamCinematFixed(dt);
    else if (m_nCinematicMode == eCinematicMode_Path) processCamCinematPathActor(dt);
    else if (m_nCinematicMode == eCinematicMode_Orbit) processCamCinematOrbit(dt);
    // The standard camera lags on from this orientation, so keeping it current lets that camera
    // carry on from the cinematic's last view.
    m_oReferenceOrientation = m_oAngles;
  } else {
    switch (m_eViewMode) {
      case eViewMode_Standard: processCamStandard(dt); break;
      case eViewMode_Controlled: processCamControlled(dt); break;
      case eViewMode_FirstPerson: processCamFirstPerson(dt); break;
      case eViewMode_FreeFlying: processCamFreeFlyingCamera(dt); break;
      case eViewMode_Tag: processCamTag(); break;
      default: break;  // a vehicle has no camera of its own
    }
  }
  // The blend precedes the measurements so that they see the blended place. The shake comes after
  // them, so it stays out of the visibility position, the distance and the cut check.
  processTransition(dt);
  recordDistanceToTarget();
  m_bVisCameraDirty = true;
  // Distance alone is not a cut: the two rooms must also differ and not be adjacent, so a fast
  // move through a doorway isn't counted.
  if ((m_vPosition - m_vPreviousPosition).length() > kGameViewCutDistance) {
    const int from = gPortalSet.findRoomForPoint(m_vPreviousPosition);
    const int to = gPortalSet.findRoomForPoint(m_vPosition);
    if (from != to && !gPortalSet.areRoomsAdjacent(from, to)) ++m_nCameraCuts;
  }
  m_vVisibilityPosition = m_vPosition;
  m_fCurrentDistance = (m_vPosition - m_vFocusPosition).length();
  processCameraShake(dt);
  // A snap request lasts one processed frame. The timed ones stay until their timer has run out.
  if (m_nResetRequest == 2 || m_nResetRequest == 3) {
    if (m_fResetTimer <= 0.0f) m_nResetRequest = 0;
  } else {
    m_nResetRequest = 0;
  }
  // The followed character's view-dependent update runs with every character's, in the
  // frame right after the views (CGame::processCharacterViewDependent).
  if (gHud) gHud->processViewDependent();
}

// Measures how close the view came to the followed character's capsule, for the counters. First
// person is left out, since the eye is inside the body there.
void CGameView::recordDistanceToTarget() {
  if (m_eViewMode == eViewMode_FirstPerson) return;
  CCharacter* character = dynamic_cast<CCharacter*>(m_hViewTarget.ptr());
  if (!character || !m_vPosition.isOk()) return;
  CVector a, b;
  float radius = 0.0f;
  character->getCapsule(&a, &b, &radius);
  const CVector axis = b - a;
  const float lengthSq = axis.lengthSq();
  // Projects the camera onto the capsule's axis and clamps it to the ends; an axis of zero length
  // uses its start. With an axis 2 high, radius 0.5 and the camera 3 out at mid height, t is 0.5
  // and the distance 2.5.
  float t = lengthSq > 0.0f ? (m_vPosition - a).dotProduct(axis) / lengthSq : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  float distance = (m_vPosition - (a + axis * t)).length() - radius;
  // The model's head and shoulders reach past the capsule: nearer than this the picture
  // shows the inside of his body, not him.
  const float kBodyBeyondCapsule = 0.5f;
  if (distance < kBodyBeyondCapsule) ++m_nInsideHeroFrames;
  // Clamped before the comparison because a negative m_fNearestToHero means nothing has been
  // recorded yet.
  if (distance < 0.0f) distance = 0.0f;
  if (m_fNearestToHero < 0.0f || distance < m_fNearestToHero) m_fNearestToHero = distance;
}

// Run each frame, so a change of target or of the character's camera type switches the mode by
// itself. Casting a null target gives null, so a view without a target ends at false, except in
// vehicle mode, which goes back to standard.
bool CGameView::chooseViewModeFromTarget() {
  CActorBase* target = m_hViewTarget.ptr();
  if (dynamic_cast<CPhysBallActor*>(target)) {
    setViewMode(eViewMode_Controlled);
  } else if (CCharacter* character = dynamic_cast<CCharacter*>(target)) {
    const int type = character->m_nCameraType;
    // Type 0 is the standard camera and 1 first person; any other number means free flight.
    setViewMode(type == 0 ? eViewMode_Standard : (type == 1 ? eViewMode_FirstPerson : eViewMode_FreeFlying));
  } else if (dynamic_cast<CVehicle*>(target)) {
    setViewMode(eViewMode_Vehicle);
  } else if (m_eViewMode == eViewMode_Vehicle) {
    setViewMode(eViewMode_Standard);
  } else if (dynamic_cast<CFlyingCameraHero*>(target)) {
    // The flying-camera hero is the camera: it is ridden where it stands.
    snapshot(0.0f);
    // Set directly rather than through attachToActorTag(), which would make a blend out of
    // whatever transition time it was given. The lock then keeps the tag mode.
    m_hTagActor = CEntityHandle<CActorBase>(target);
    m_szTagName = kGameViewNoTag;
    m_eViewMode = eViewMode_Tag;
    m_bModeLocked = true;
    m_nResetRequest = 1;
  } else {
    return false;
  }
  return true;
}

// Eases from the snapshot to whatever the mode placed this frame. As the end point is live, the
// view meets a moving camera without a jump when the blend runs out.
void CGameView::processTransition(float dt) {
  if (!(m_fTransitionElapsed <= m_fTransitionDuration && m_fTransitionDuration > 0.0f)) return;
  m_fTransitionElapsed += gameViewVisualDt(dt);
  float t = m_fTransitionElapsed / m_fTransitionDuration;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // A smooth step, flat at both ends: a quarter of the time gives 0.1875 - 0.03125 = 0.156 of the
  // way, and half the time gives half.
  const float s = 3.0f * t * t - 2.0f * t * t * t;
  m_vPosition = m_vTransitionPosition + (m_vPosition - m_vTransitionPosition) * s;
  m_oAngles.bank = fLerpAngle(m_oTransitionAngles.bank, m_oAngles.bank, s);
  m_oAngles.pitch = fLerpAngle(m_oTransitionAngles.pitch, m_oAngles.pitch, s);
  m_oAngles.heading = fLerpAngle(m_oTransitionAngles.heading, m_oAngles.heading, s);
  m_fFocalLength = m_fTransitionFocalLength + s * (m_fFocalLength - m_fTransitionFocalLength);
}

// Follows the lens from the field of view gradually, or takes it at once on a snap request.
void CGameView::lagFocalLength(float dt) {
  m_fTargetFocalLength = m_fFovFocalLength;
  m_fFocalLength = m_nResetRequest == 1 ? m_fTargetFocalLength
                                        : lag(m_fTargetFocalLength, sGVarStandard_FocalLengthLagRate, m_fFocalLength, dt);
}

// Works in stages: page values, then heading and pitch, the focus point, the step back along the
// view, the reaction to walls and the final angles. The early returns leave the view where it was.
void CGameView::processCamStandard(float dt) {
  CCharacter* c = dynamic_cast<CCharacter*>(m_hViewTarget.ptr());
  if (!c) return;
  // The hero's own camera (an animation's camera tag) is taken as it is.
  CHarvik* hero = dynamic_cast<CHarvik*>(c);
  if (hero && c == gHeroList[0] && hero->m_bAttachedView) {
    m_vPosition = hero->m_vecViewAnchor;
    m_oAngles = hero->m_oViewTagOrient;
    pushCamera();
    return;
  }
  if (c->getLocalPlayerIndex() < 0) return;
  const float vdt = gameViewVisualDt(dt);
  m_hLastTarget = CEntityHandle<CActorBase>(c);
  CBCCharacter* combat = dynamic_cast<CBCCharacter*>(c);
  CVector focusSource = combat ? combat->m_vecCameraLookPos : c->getWorldPosition();
  float targetDistance = sGVarStandard_Dist;
  m_vTargetPivot = CVector(sGVarStandard_PivotX, sGVarStandard_PivotY, 0.0f);
  float targetFinalPitch = sGVarStandard_PitchFinal * kGameViewDegToRad;
  float headingSpeed = sGVarStandard_HeadingSpeed;
  // Weights climb by one per second of visual time, so a page takes a second to take over fully;
  // the shield page does it in half a second.
  if (m_eCurrentOverride == eGameViewOverride_ShieldFocus) vUpdateOverrideWeights(m_eCurrentOverride, 2.0f * vdt);
  else if (m_eCurrentOverride >= 0) vUpdateOverrideWeights(m_eCurrentOverride, vdt);
  else vUpdateOverrideWeights(m_eDefaultOverride, vdt);
  vCalculateCurrentOverride();
  const SGameViewOverride& o = m_oCurrentOverride;
  sGVarCurrent_bAutoAutoCenter = o.m_bAutoAutoCenter;
  // A blend that gives no lens (every page unset) keeps the one in use.
  if (o.m_fFov >= 20.0f && o.m_fFov <= 120.0f) sGVarStandard_FovAngle = o.m_fFov;
  // A blended distance that is not positive counts as unset and leaves the standard 25 in place.
  if (o.m_fDist > 0.0f) targetDistance = o.m_fDist;
  if (SGameViewOverride::isPitchSet(o.m_fPitchFinal)) targetFinalPitch = o.m_fPitchFinal * kGameViewDegToRad;
  if (o.m_fHeadingSpeed > 0.0f) headingSpeed = o.m_fHeadingSpeed;
  float pageSpeed = 0.0f;
  if (bOverride_GetFocusHeadingSpeed(pageSpeed)) headingSpeed = pageSpeed;
  CVector pageFocus;
  if (bOverride_GetFocusPos(pageFocus)) focusSource = pageFocus;
  // The character's camera requests: the pitch the pages give (without one, the standard
  // look down), the heading it asks for itself (its stick turns it).
  CVector& request = c->m_vecAimOffsets;
  // request refers to the character's own field, so writing here changes the character. Its x gets
  // the pitch in radians, while its y is the heading the character asks for.
  request.x = SGameViewOverride::isPitchSet(o.m_fPitch) ? o.m_fPitch * kGameViewDegToRad
                                                        : kTargetPitchRequest * kGameViewDegToRad;
  if (SGameViewOverride::isHeightSet(o.m_fPivotHeight) && o.m_fPivotHeight != 0.0f)
    m_vTargetPivot = CVector(o.m_vFocusOffset.x, o.m_fPivotHeight + o.m_vFocusOffset.y, o.m_vFocusOffset.z);
  // The lag starts from the orientation held at the end of the last frame, which may have come
  // from a cinematic.
  m_oLaggedAngles = m_oReferenceOrientation;
  if (g_bOrthoSnapCamera && m_eCurrentOverride < 0) {
    const float quarter = 0.5f * kGameViewPi;
    // Rounds to the nearest 90 degrees: 100 / 90 + 0.5 = 1.61, floored to 1, gives 90. The request
    // turns there at 30 degrees a second, so those 10 degrees take a third of a second.
    const float nearest = std::floor(request.y / quarter + 0.5f) * quarter;
    request.y = fGoTowardsAngle(request.y, nearest, kGameViewPi / 6.0f, dt);
  }
  m_oTargetAngles = CEulerAngles(request.x, request.y, 0.0f);
  const float headingLag = o.m_fHeadingLag > 0.0f ? o.m_fHeadingLag : sGVarStandard_HeadingLag;
  const float lagPct = m_nResetRequest == 1 ? 1.0f : computeLagPct(headingLag, dt);
  // The pivot itself takes its target at once. What smooths it is the gradual change of the page
  // weights.
  m_vPivot = m_vTargetPivot;
  // Heading: speed-limited toward the target, then lagged.
  if (m_nResetRequest == 1) {
    m_oSpeedLimitedAngles = m_oTargetAngles;
  } else {
    // At 180 degrees a second and 1/60 second the heading may turn 3 degrees a frame. The pitch is
    // neither limited here nor lagged below.
    m_oSpeedLimitedAngles.heading =
        fGoTowardsAngle(m_oSpeedLimitedAngles.heading, m_oTargetAngles.heading, headingSpeed * kGameViewDegToRad, vdt);
    m_oSpeedLimitedAngles.pitch = m_oTargetAngles.pitch;
  }
  // The inner wrap makes the lag go the short way: from 170 toward -170 degrees at 0.1 it reaches
  // 172. The outer one keeps the stored heading within a single turn.
  const float h = wrapPi(m_oLaggedAngles.heading + wrapPi(m_oSpeedLimitedAngles.heading - m_oLaggedAngles.heading) * lagPct);
  const float p = m_oSpeedLimitedAngles.pitch;
  m_oLaggedAngles = CEulerAngles(p, h, 0.0f);
  m_oReferenceOrientation = m_oLaggedAngles;
  // The pivot is turned by heading alone, so looking up or down does not tilt the focus away from
  // above the character.
  const CEulerAngles headingOnly(0.0f, h, 0.0f);
  CVector d = rotateByAngles(m_vPivot, headingOnly);
  CVector pageOffset;
  // A page's offset replaces the turned pivot and is used in world directions, so it doesn't swing
  // round with the view.
  if (bOverride_GetFocusOffset(pageOffset)) d = pageOffset;
  m_vFocusPosition = focusSource + d;
  CActorBase* lookAt = m_hLookAtActor.ptr();
  if (lookAt && m_bLookAtVertically && c == gHeroList[0]) {
    CVector v = lookAt->getWorldPosition() - m_vFocusPosition;
    v.y += m_fLookAtYOffset;
    // Kept relative to the held pitch p, because the final angles add p back. A target 5 degrees
    // down with p at 20 gives -15, and the sum is 5 again.
    m_fLookAtPitch = delta2Orient(v).pitch - p + m_fLookAtPitchDelta * kGameViewDegToRad +
                     g_fShieldFocusPitchOffset * kGameViewDegToRad * m_afOverrideWeights[eGameViewOverride_ShieldFocus];
    m_fLookAtBlend = moveToward(m_fLookAtBlend, 1.0f, vdt);
  } else {
    // The last look-at pitch is kept while its weight falls over a second, so the view eases back
    // instead of jumping when the target goes away.
    m_fLookAtBlend = moveToward(m_fLookAtBlend, 0.0f, vdt);
  }
  targetFinalPitch += (m_fLookAtPitch - targetFinalPitch) * m_fLookAtBlend;
  m_fTargetDistance = targetDistance;
  m_fTargetFinalPitch = targetFinalPitch;
  m_fCurrentDistance = targetDistance;
  m_fCurrentFinalPitch = targetFinalPitch;
  if (sGVar_bDebugDrawFocusPos) {
    if (focusSource != m_vFocusPosition) {
      gEd.queueSphere(focusSource, 1.0f, 0, 0xFFFF0000u, 1, "GameViewFocusSource");
      gEd.queueCylinder(focusSource, m_vFocusPosition, 0.1f, 0xFFFF0000u, 1, "GameViewFocusLine");
    }
    gEd.queueSphere(m_vFocusPosition, 1.0f, 0, 0xFF00FF00u, 1, "GameViewFocusPos");
  }
  // The character's offsets turn the held view for this frame only.
  const CEulerAngles held = m_oReferenceOrientation;
  m_oReferenceOrientation.heading += c->m_fCameraHeadingOffset;
  m_oReferenceOrientation.pitch += c->m_fCameraPitchOffset;
  m_vPosition = m_vFocusPosition - forwardOf(m_oReferenceOrientation) * m_fCurrentDistance;
  float finalPitch = m_fCurrentFinalPitch;
  // The check returns the free share of the way from the focus to the camera, so w is the blocked
  // share: a hit at 0.6 gives 0.4.
  const float w = 1.0f - fCheckForHittingWall();
  m_fWallBlend = w;
  if (w > 0.0f) {
    // The wall values are fully in when 95 percent of the way is blocked. A blocked share of 0.4
    // gives 0.42.
    m_fWallBlend = w / 0.95f > 1.0f ? 1.0f : w / 0.95f;
    const float wallFinal = SGameViewOverride::isPitchSet(o.m_fWallPitchFinal) ? o.m_fWallPitchFinal * kGameViewDegToRad
                                                                               : m_fCurrentFinalPitch;
    finalPitch = m_fCurrentFinalPitch + (wallFinal - m_fCurrentFinalPitch) * m_fWallBlend;
    // Mixing in the wall pitch has weakened the look-at part, so it is applied once more.
    finalPitch += (m_fLookAtPitch - finalPitch) * m_fLookAtBlend;
    m_vPosition = m_vFocusPosition - forwardOf(m_oReferenceOrientation) * m_fCurrentDistance;
    if (SGameViewOverride::isHeightSet(o.m_fWallPivotHeight) && o.m_fWallPivotHeight != 0.0f) {
      CVector pivot = m_vPivot;
      pivot.y += (o.m_fWallPivotHeight - pivot.y) * m_fWallBlend;
      CVector dw = rotateByAngles(pivot, headingOnly);
      if (bOverride_GetFocusOffset(pageOffset)) dw = pageOffset;
      // Just the focus moves here; the position stays. pushCamera() then sweeps from the new focus
      // toward it.
      m_vFocusPosition = focusSource + dw;
    }
  }
  lagFocalLength(dt);
  // The final pitch tilts the view without moving the camera, whose position came from the
  // reference pitch alone. The standard values 20 and -15 leave it looking 5 degrees down.
  m_oAngles = CEulerAngles(m_oReferenceOrientation.pitch + finalPitch + c->m_fFinalPitchOffset,
                           m_oReferenceOrientation.heading + c->m_fFinalHeadingOffset, 0.0f);
  m_oReferenceOrientation = held;
  pushCamera();
}

// Sweeps a sphere from the point looked at to the camera. It returns true on a hit, with fraction
// as the share of the way travelled; contact is written when the query holds a result. Modes other
// than standard and controlled are not swept.
bool CGameView::sweepToCamera(float& fraction, CVector& start, CVector& contact) {
  fraction = 1.0f;
  if (m_eViewMode == eViewMode_Standard) {
    start = m_vFocusPosition;
  } else if (m_eViewMode == eViewMode_Controlled) {
    CActorBase* target = m_hViewTarget.ptr();
    if (CPhysBallActor* ball = dynamic_cast<CPhysBallActor*>(target)) start = ball->getCenterOfBall();
    else if (dynamic_cast<CBCCharacter*>(target)) start = m_vFocusPosition;
    else if (target) start = target->getWorldPosition();
    else return false;
  } else {
    return false;
  }
  const CVector motion = m_vPosition - start;
  // The negated comparison refuses a zero-length motion and a NaN alike, as neither has a
  // direction to sweep along.
  if (!(motion.lengthSq() > 0.0f) || !motion.isOk() || !start.isOk()) return false;
  CScratchCollisionInfo query;
  query->setDefaults();
  query->setupMovingSphere(start, kGameViewWallRadius, motion);
  query->m_nPurpose = 4;
  // The sweep may begin at or inside the followed actor, which would otherwise stop it right
  // there.
  if (CActorBase* last = m_hLastTarget.ptr()) query->ignoreActor(static_cast<CActor*>(last));
  if (!gPortalSet.collisionDetection(*query)) return false;
  fraction = query->m_fT;
  if (query->getResultCount() > 0) contact = query->getResult()->m_vecPoint;
  return true;
}

// Reports the free share without moving the camera, and remembers the contact. Without a hit the
// last contact is kept.
float CGameView::fCheckForHittingWall() {
  float fraction = 1.0f;
  CVector start, contact = m_vWallContact;
  if (sweepToCamera(fraction, start, contact)) m_vWallContact = contact;
  return fraction;
}

// Pulls the camera in along its line to the focus until the sphere is clear: 25 units with a
// fraction of 0.6 leaves it 15 away. Modes call it after setting both the position and the focus.
void CGameView::pushCamera() {
  m_vVisibilityPosition = m_vPosition;
  // A scripted blend is playing, and a push against walls would disturb its course.
  if (m_nResetRequest == 3) return;
  float fraction = 1.0f;
  CVector start, contact;
  if (!sweepToCamera(fraction, start, contact)) return;
  const CVector motion = m_vPosition - start;
  CVector dir = motion;
  dir.normalize();
  m_vPosition = start + dir * (motion.length() * fraction);
}

// The ball's camera: its player's camera stick turns the view about the ball, which keeps
// the view's heading and pitch for the next frame.
void CGameView::processCamControlled(float dt) {
  CPhysBallActor* ball = dynamic_cast<CPhysBallActor*>(m_hViewTarget.ptr());
  if (!ball || ball->getLocalPlayerIndex() < 0) return;
  m_hLastTarget = CEntityHandle<CActorBase>(ball);
  const float rx = controlledCamResponse(ball->m_fCameraH, sGVarControlledCamHeadingCurve);
  const float ry = controlledCamResponse(ball->m_fCameraP, sGVarControlledCamPitchCurve);
  // Turning the view direction about the vertical changes its heading alone; turning it
  // about its own horizontal axis (direction x up) raises it, which lowers the pitch.
  const float heading = wrapPi(ball->m_fCameraHeading + sGVarControlledCamHeadingDelta * rx * dt);
  float pitch = ball->m_fCameraPitch - sGVarControlledCamPitchDelta * ry * dt;
  const float minPitch = sGVarControlledCamMinPitch * kGameViewDegToRad;
  const float maxPitch = sGVarControlledCamMaxPitch * kGameViewDegToRad;
  // Held between 10 and 35 degrees with the standard tuning, so the view keeps looking down on the
  // ball and can't flip over the top.
  pitch = pitch < minPitch ? minPitch : (pitch > maxPitch ? maxPitch : pitch);
  const CVector direction = forwardOf(CEulerAngles(pitch, heading, 0.0f));
  const CVector centre = ball->getCenterOfBall();
  m_vFocusPosition = centre;
  // The tuned distance counts in steps of 5 units, so the standard value of 5 stands 25 from the
  // centre.
  m_vPosition = centre - direction * (sGVarControlledCamDistance * 5.0f);
  ball->m_fCameraHeading = heading;
  ball->m_fCameraPitch = pitch;
  pushCamera();
  // Aimed after the push, so the angles match the place where the camera ended up.
  lookAtFocus();
}

// The null test matters: a view with no target would otherwise match a null actor.
bool CGameView::bSeesThroughEyesOf(const CActorBase* actor) const {
  const bool bCinematic = m_nCinematicMode != eCinematicMode_None && !m_bCinematControlOverride;
  return m_eViewMode == eViewMode_FirstPerson && !bCinematic && actor != nullptr && m_hViewTarget.ptr() == actor;
}

void CGameView::processCamFirstPerson(float dt) {
  CCharacter* c = dynamic_cast<CCharacter*>(m_hViewTarget.ptr());
  if (!c || c->getLocalPlayerIndex() < 0) return;
  m_hLastTarget = CEntityHandle<CActorBase>(c);
  m_vPosition = c->getEyeWPos();
  // The same field serves the standard camera as its request, so the heading carries over when the
  // mode changes.
  m_oAngles = CEulerAngles(c->m_vecAimOffsets.x, c->m_vecAimOffsets.y, c->m_vecAimOffsets.z);
  lagFocalLength(dt);
}

// Moves the view along its own angles, which are left alone, and makes no wall sweep. Without a
// local player or its controls the view stands still.
void CGameView::processCamFreeFlyingCamera(float dt) {
  CCharacter* c = dynamic_cast<CCharacter*>(m_hViewTarget.ptr());
  if (!c) return;
  const int player = c->getLocalPlayerIndex();
  SControlInstance* controls = player >= 0 ? gGame.getControlInstance(player) : nullptr;
  if (!controls) return;
  // The axes are not normalised together, so both at 1 move the view at about 28 units a second
  // instead of 20.
  const CVector move(controls->getControlState(kGameViewControlCharacterX), 0.0f,
                     -controls->getControlState(kGameViewControlCharacterZ));
  m_vPosition += rotateByAngles(move, m_oAngles) * (kGameViewFreeFlightSpeed * dt);
}

void CGameView::processCamTag() {
  CActorBase* actor = m_hTagActor.ptr();
  if (!actor) return;
  CXForm tagToWorld;
  // If the actor lacks a tag that was really named, neither branch applies and the view stays
  // where it was.
  if (actor->getTagToWorldMatrix(m_szTagName, &tagToWorld)) {
    m_vPosition = tagToWorld.extractTrans();
    m_oAngles = tagToWorld.extractPBH_L2P();
  } else if (__qev_stricmp(m_szTagName, kGameViewNoTag) == 0) {
    // No tag: the camera sits where the actor is, as it faces.
    m_vPosition = actor->getWorldPosition();
    m_oAngles = actor->getOrientation();
  }
}

// ---- Cinematic modes ----------------------------------------------------------------------

CCameraPathActor* CGameView::getPath() const { return dynamic_cast<CCameraPathActor*>(m_hPathActor.ptr()); }

// Advances the path clock and returns false without a path. On a path 10 seconds long, 10.2 stops
// at 10 if it doesn't loop and becomes 0.2 if it wraps. anyLoopWraps extends the wrap to the
// remaining loop types.
bool CGameView::advancePathTime(float dt, bool anyLoopWraps) {
  CCameraPathActor* path = getPath();
  if (!path) return false;
  m_fPathTime += m_fPathSpeed * dt;
  const float length = path->getTotalTime();
  if (m_fPathTime > length) {
    if (path->loopType == CSplinePath::eLoopType_None) m_fPathTime = length;
    else if (anyLoopWraps || path->loopType == CSplinePath::eLoopType_Loop ||
             path->loopType == CSplinePath::eLoopType_PingPong)
      m_fPathTime -= length;
  }
  // A negative speed or start time stops at the beginning of the path.
  if (m_fPathTime < 0.0f) m_fPathTime = 0.0f;
  return true;
}

void CGameView::processCamCinematPathActor(float dt) {
  if (!advancePathTime(dt, false)) return;
  // Lets a timed reset request end with this frame. The path's placement isn't pushed off walls,
  // so it has no need of the hold.
  m_fResetTimer = 0.0f;
  getPath()->evalCamera(m_fPathTime, &m_vPosition, &m_oAngles, &m_fFocalLength);
  getPath()->vNoteAct(eActMoved);
  // The standard camera goes on from where the path left the view.
  CActorBase* target = m_hViewTarget.ptr();
  // Applies to the first hero alone. His heading is forced to the path's, so the standard camera
  // doesn't swing round when the path ends.
  if (target && target == gHeroList[0]) {
    vForcePlayerHeading(m_oAngles.heading);
    if (CBCCharacter* hero = dynamic_cast<CBCCharacter*>(target)) hero->m_fCameraHeading = m_oAngles.heading;
  }
}

void CGameView::processCamCinematFixed(float dt) {
  if (!getPath()) {
    gOutStreamDebug.printf("CGameView::processCamCinematFixed: path actor NULL\n");
    return;
  }
  // Here each looping type wraps, unlike in the path mode.
  advancePathTime(dt, true);
  getPath()->evalCamera(m_fPathTime, &m_vPosition, &m_oAngles, &m_fFocalLength);
  // The path has placed the camera: a frame it moved the view along itself.
  getPath()->vNoteAct(eActMoved);
  if (CActorBase* last = m_hLastTarget.ptr()) {
    // The path's angles are replaced by a look at the last target; they stand only when there is
    // none.
    m_vFocusPosition = last->getBoundsCenter();
    lookAtFocus();
  }
}

// Aims the view from its present position at m_vFocusPosition without bank, so both have to be
// final before the call.
void CGameView::lookAtFocus() {
  const CEulerAngles e = delta2Orient(m_vFocusPosition - m_vPosition);
  m_oAngles = CEulerAngles(e.pitch, e.heading, 0.0f);
}

void CGameView::processCamCinematOrbit(float dt) {
  // The speed is in turns a second: 0.25 goes a quarter of the way round each second. Wrapping
  // keeps the angle small however long the orbit runs.
  m_fOrbitAngle = wrapPi(m_fOrbitAngle + 2.0f * kGameViewPi * m_fOrbitRps * dt);
  CActorBase* last = m_hLastTarget.ptr();
  if (last && (!focusOnce || needFocus)) {
    m_vFocusPosition = last->getWorldPosition() + CVector(0.0f, m_fOrbitHeight, 0.0f);
    needFocus = false;
  }
  // Angle 0 puts the camera on the +z side of the focus, a quarter turn on the +x side, raised by
  // the height offset.
  m_vPosition = m_vFocusPosition + CVector(m_fOrbitRadius * std::sin(m_fOrbitAngle), m_fOrbitHeightOffset,
                                           m_fOrbitRadius * std::cos(m_fOrbitAngle));
  lookAtFocus();
  pushCamera();
  // Exactly -1 means an orbit without end. Any other time counts down, and the cinematic switches
  // itself off when it is used up.
  if (m_fOrbitTime != -1.0f) {
    m_fOrbitTime -= dt;
    if (m_fOrbitTime <= 0.0f) m_nCinematicMode = eCinematicMode_None;
  }
}

void CGameView::setCinematCamNone(float transitionDistance, float transitionTime) {
  // Taken before anything below changes, so the blend starts from the cinematic's last view, lens
  // included.
  if (transitionTime >= 0.0f) snapshot(transitionTime);
  m_hLookAtActor = CEntityHandle<CActorBase>();
  m_bLookAtPointTowards = true;
  m_bLookAtVertically = false;
  m_fLookAtYOffset = m_fLookAtPitchDelta = 0.0f;
  m_nCinematicMode = eCinematicMode_None;
  m_nResetRequest = 1;
  m_fResetTimer = 0.0f;
  // Wall sweeps ignore the last target, so it has to be the followed actor again once the standard
  // camera is back.
  m_hLastTarget = m_hViewTarget;
  m_fFocalLength = m_fTargetFocalLength = sGVarStandard_FocalLength;
  m_fFieldOfView = fovForFocalLength(m_fFocalLength);
  CActorBase* target = m_hViewTarget.ptr();
  // A target near enough to the view cancels the snap, and the normal lag brings the camera over.
  // With a distance of 0 or less the standard camera always snaps to its place.
  if (transitionDistance > 0.0f && target && (target->getWorldPosition() - m_vPosition).length() <= transitionDistance) {
    m_fResetTimer = transitionTime;
    m_nResetRequest = 0;
  }
}

void CGameView::beginCinematicTransition(float transitionTime) {
  // A scripted blend holds the wall push off until it has played; without one, a snap.
  if (transitionTime > 0.0f) {
    snapshot(transitionTime);
    m_fResetTimer = transitionTime;
    m_nResetRequest = 3;
  } else {
    m_nResetRequest = 1;
    m_fResetTimer = 0.0f;
  }
}

// The unnamed float is accepted and ignored. The clock advances before the path is first
// evaluated, so the first pose shown is one frame past startTime.
void CGameView::setCinematCamPathActor(CCameraPathActor* path, float transitionTime, float startTime, float,
                                       bool allowQuickLook) {
  m_nCinematicMode = eCinematicMode_Path;
  m_hPathActor = CEntityHandle<CActorBase>(path);
  m_fPathTime = startTime;
  m_fPathSpeed = 1.0f;
  m_bAllowQuickLook = allowQuickLook;
  beginCinematicTransition(transitionTime);
}

void CGameView::setCinematCamFixed(CCameraPathActor* path, CActorBase* followTarget, float transitionTime) {
  m_nCinematicMode = eCinematicMode_Fixed;
  m_hPathActor = CEntityHandle<CActorBase>(path);
  m_fPathTime = 0.0f;
  m_fPathSpeed = 1.0f;
  // Without a new target the previous one stays, and the fixed camera goes on looking at it.
  if (followTarget) m_hLastTarget = CEntityHandle<CActorBase>(followTarget);
  beginCinematicTransition(transitionTime);
}

void CGameView::setCinematCamOrbit(CActorBase* followTarget, float radius, float rps, float targetHeightPct,
                                   float offsetHeight, float initialAngle, float orbitTime) {
  // Asks for a fresh centre from the next orbit frame that has a target. A null followTarget then
  // returns with the current cinematic mode unchanged.
  needFocus = true;
  if (!followTarget) return;
  m_hLastTarget = CEntityHandle<CActorBase>(followTarget);
  m_fOrbitRadius = radius;
  m_fOrbitRps = rps;
  // A share of the top of the bounding box: a box reaching 6 up with 0.5 puts the centre 3 above
  // the actor's position.
  m_fOrbitHeight = targetHeightPct * followTarget->getBoundingBox().max.y;
  m_fOrbitHeightOffset = offsetHeight;
  m_fOrbitAngle = initialAngle;
  m_fOrbitTime = orbitTime;
  m_nCinematicMode = eCinematicMode_Orbit;
}

// The vertical part is kept here and worked out by processCamStandard(); pointing toward the
// target, with its time and heading window, is passed to the first hero. A null target clears the
// vertical settings.
void CGameView::setCamTargetActor(CActorBase* target, bool pointTowards, float time, bool targetVertically,
                                  float yOffset, float pitchDeltaDegrees, float headingWindow) {
  m_hLookAtActor = CEntityHandle<CActorBase>(target);
  m_bLookAtPointTowards = pointTowards;
  m_bLookAtVertically = target ? targetVertically : false;
  m_fLookAtYOffset = target ? yOffset : 0.0f;
  m_fLookAtPitchDelta = target ? pitchDeltaDegrees : 0.0f;
  CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr;
  if (hero) hero->vSetCamLookAt(dynamic_cast<CActor*>(target), pointTowards, time, headingWindow);
}

// ---- Shakes and impact ----------------------------------------------------------------------

void CGameView::CShaker::clear() {
  m_fStrength = m_fUnused = m_fDuration = m_fTimeLeft = m_fRampUp = m_fRampDown = 0.0f;
  // shakeCamera() doesn't set a speed, so it relies on this value of 1.
  m_fSpeed = 1.0f;
  m_vOffset = kZeroVector;
}

void CGameView::CShaker::process(float dt, float timeFactor) {
  // Zero time left means idle, and the offset was already cleared when the shake ended.
  if (m_fTimeLeft == 0.0f) return;
  // Slowed time ends the shake outright rather than stretching it.
  if (timeFactor < 1.0f) {
    clear();
    return;
  }
  m_fTimeLeft -= dt;
  if (m_fTimeLeft <= 0.0f) {
    clear();
    return;
  }
  float a = m_fStrength;
  const float elapsed = m_fDuration - m_fTimeLeft;
  // The rise is tested first and wins over the fall where they overlap. With a duration of 1, a
  // rise of 0.2 and 0.9 left, 0.1 has elapsed and the strength is half.
  if (m_fRampUp != 0.0f && elapsed < m_fRampUp) a *= elapsed / m_fRampUp;
  else if (m_fRampDown != 0.0f && m_fTimeLeft < m_fRampDown) a *= m_fTimeLeft / m_fRampDown;
  const float phase = 2.0f * kGameViewPi * m_fTimeLeft * m_fSpeed;
  // The axes swing at 30 and 37 cycles a second, times the speed. The unequal rates keep the
  // motion from tracing one fixed loop; depth is left out, so the view doesn't pump in and out.
  m_vOffset = CVector(a * std::sin(phase * 30.0f), a * std::cos(phase * 37.0f), 0.0f);
}

// Replaces a game shake still running. Script shakes have their own shaker, so the two can overlap
// and their offsets add up.
void CGameView::shakeCamera(float strength, float duration, float rampUp, float rampDown) {
  m_oGameShaker.m_fStrength = strength;
  m_oGameShaker.m_fDuration = m_oGameShaker.m_fTimeLeft = duration;
  m_oGameShaker.m_fRampUp = rampUp;
  m_oGameShaker.m_fRampDown = rampDown;
}

void CGameView::shakeDueToScript(float strength, float duration, float rampUp, float rampDown, float speed) {
  m_oScriptShaker.m_fStrength = strength;
  m_oScriptShaker.m_fDuration = m_oScriptShaker.m_fTimeLeft = duration;
  m_oScriptShaker.m_fRampUp = rampUp;
  m_oScriptShaker.m_fRampDown = rampDown;
  m_oScriptShaker.m_fSpeed = speed;
}

// dirMag is in the view's own directions: processCameraShake() turns it by the view's angles while
// the blow rises and recovers.
void CGameView::impactCamera(const CVector& dirMag, float hitDuration, float recoveryDuration) {
  m_vImpact = dirMag;
  m_fImpactHit = hitDuration;
  m_fImpactRecovery = recoveryDuration;
  m_fImpactTimeLeft = hitDuration + recoveryDuration;
}

void CGameView::processCameraShake(float dt) {
  const float factor = gameViewCheatTimeFactor();
  m_oGameShaker.process(dt, factor);
  m_oScriptShaker.process(dt, factor);
  const CVector offset = (m_oGameShaker.m_vOffset + m_oScriptShaker.m_vOffset) * kShakeValue;
  // Added after the mode has placed the view. The standard mode computes its position afresh next
  // frame, so the offset doesn't pile up there.
  if (m_oGameShaker.m_fTimeLeft > 0.0f || m_oScriptShaker.m_fTimeLeft > 0.0f) m_vPosition += rotateByAngles(offset, m_oAngles);
  if (m_fImpactTimeLeft > 0.0f) {
    m_fImpactTimeLeft -= dt;
    if (m_fImpactTimeLeft < 0.0f) m_fImpactTimeLeft = 0.0f;
    const float total = m_fImpactHit + m_fImpactRecovery;
    const float elapsed = total - m_fImpactTimeLeft;
    // With a hit of 0.1 and a recovery of 0.4, 0.05 elapsed gives 0.5 on the rise and 0.3 gives 1
    // - 0.6 = 0.4 on the fall. A hit time of 0 goes straight to the fall and is not divided by.
    const float f = elapsed < m_fImpactHit ? elapsed / m_fImpactHit : 1.0f - elapsed / total;
    m_vPosition += rotateByAngles(m_vImpact * f, m_oAngles);
    m_oAngles.pitch -= f * 5.0f * kGameViewDegToRad;
    CPostProcessFx::setBlurAmount(f * sGVarImpactBlurAmount);
  } else {
    CPostProcessFx::setBlurAmount(0.0f);
  }
}

void CGameView::moveActorToView(CActorBase* actor, float offset) {
  if (!actor) return;
  // Uses the heading alone, so the actor lands level with the camera however far the view looks up
  // or down.
  const CVector position = m_vPosition + orient2Delta(CEulerAngles(0.0f, m_oAngles.heading, 0.0f)) * offset;
  actor->setPosEulerAngles(&position, nullptr);
}

void CGameView::updateVisCamera(bool withProjection) {
  if (withProjection) {
    const float width = m_afWindow[2] - m_afWindow[0];
    const float height = m_afWindow[3] - m_afWindow[1];
    m_oVisCamera.setWindow(m_afWindow[0], m_afWindow[1], width, height);
    // Equals one over the tangent of half the field of view: 31.2 / 18 = 1.73 for 60 degrees. The
    // vertical zoom is scaled by the window's shape, giving 2.31 at 640 by 480.
    float zoomX = m_fFocalLength / 18.0f;
    float zoomY = height > 0.0f ? zoomX * width / height : zoomX;
    if (SCGetAspectRatio() == SC_ASPECT_RATIO_16x9) {
      // On a wide screen the horizontal zoom drops to 1.30 and the vertical one becomes 1.30 * 16
      // / 9 = 2.31, as on a 640 by 480 window. The wide picture thus shows more at the sides and
      // loses nothing in height.
      zoomX *= 0.75f;
      zoomY = zoomX * 16.0f / 9.0f;
    }
    m_oVisCamera.setProjection(0, zoomX, zoomY, 0.25f, 30000.0f);
  }
  CMatrix rotation;
  rotation.genMatrix(m_oAngles);
  m_oVisCamera.setView(m_vPosition, rotation);
  m_bVisCameraDirty = false;
}

CVector CGameView::vecScreenToWorld(float x, float y, float z) {
  updateVisCamera(true);
  return m_oVisCamera.screenToWorld(x, y, z);
}

// Rebuilds the camera only after process() has marked it dirty, while vecScreenToWorld() does so
// on each call. The returned z is 0 and carries no depth.
CVector CGameView::vecWorldToScreen(const CVector& world) {
  if (m_bVisCameraDirty) updateVisCamera(true);
  float screen[2] = {0.0f, 0.0f};
  const float point[3] = {world.x, world.y, world.z};
  m_oVisCamera.worldToScreen(screen, point);
  return CVector(screen[0], screen[1], 0.0f);
}

bool CGameView::setFovAngle(float degrees) {
  // The negated range test turns away a NaN as well. An accepted angle is applied by the next
  // process(), and the standard camera's pages can replace it with their own.
  if (!(degrees >= 20.0f && degrees <= 120.0f)) return false;
  sGVarStandard_FovAngle = degrees;
  return true;
}

// 0 picks platforming, 1 exploration, and any other value combat. An index outside 1 to 3 changes
// nothing.
bool CGameView::setPageIndex(int which, int index) {
  if (index < 1 || index > 3) return false;
  if (which == 0) m_nPlatformingIndex = index;
  else if (which == 1) m_nExplorationIndex = index;
  else m_nCombatIndex = index;
  return true;
}

// ---- Display ------------------------------------------------------------------------------

void CGameView::addToDisplayList(CDisplayList& list) {
  // The shared switches and this view's own debug flags each suffice, and unlit wins over basic
  // lighting when both are on.
  const bool unlit = sGVarUseUnlitMode || m_bDebugUnlit;
  const bool basic = sGVarUseBasicDirectionalLight || m_bDebugBasicLight;
  m_oRenderOptions.setLightingMode(unlit ? eLightingUnlit : (basic ? eLightingBasicDirectional : eLightingFull));
  // A menu that stops the game still shows the HUD behind it moving.
  if (gMenuController && gMenuController->isMenuActive() && gOverlay && gGameBase) gOverlay->process(gGameBase->m_fDt);
  CBaseView::addToDisplayList(list);
  gChunks->addToDisplayList(list);
  addDebugToDisplayList(list);
}

void CGameView::addDebugToDisplayList(CDisplayList& list) {
  gGame.addCharacterAniDebugToDisplayList(list);
  gGame.addCharacterDebugToDisplayList(list);
  gGame.addCharacterAIDebugToDisplayList(list);
  // The physics shapes need both their debug flag and an existing physics world.
  if ((gGame.m_nDebugDisplayFlags & CGameDebugKeys::kDebugFlagPhysics) && gPhysics->m_poWorld)
    gPhysics->addDebug3DToDisplayList(list, nullptr);
  CBaseView::addDebugToDisplayList(list);
}

void CGameView::renderDisplayList(CDisplayList& list) {
  CBaseView::renderDisplayList(list);
  // Fog follows the scene it covers, and the 2D list comes last so that it lies on top unfogged.
  gPortalSet.renderFog();
  if (gDebugShadowMapsEnable) renderShadowMapDebug2d(list);
  renderDisplayList2D(list);
}
