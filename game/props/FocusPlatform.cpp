/*
 * Gives the hero focus for as long as he stands in a flat detection zone, and shows an effect
 * meanwhile. setup() builds the zone once as a capsule at the platform's position; process() tests
 * the first hero against a copy of it each frame, then starts or releases the effect. m_nEffect
 * carries the effect from frame to frame. The tuning values are static and shared by all
 * platforms.
 */
#include "game/props/FocusPlatform.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/hero/Harvik.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

int CFocusPlatform::fileVersion = 1;
const char* const CFocusPlatform::kModelName = "objects\\focus_circle\\focus_circle.smf";
const char* const CFocusPlatform::kActivationEffect = "Objects\\FocusCircle\\FocusCircle_Activated.lxa";
float CFocusPlatform::s_fDetectionHeight = 0.1f;
float CFocusPlatform::s_fDetectionRadius = 2.0f;
float CFocusPlatform::s_fTimePerFocus = 0.5f;
int CFocusPlatform::s_anDebugColorOff[4] = {63, 255, 0, 0};
int CFocusPlatform::s_anDebugColorOn[4] = {63, 0, 255, 0};
bool CFocusPlatform::s_bDebugDrawDetection = false;

CEntityClassType& CFocusPlatform::registryEntry() {
  static CEntityClassType type("CFocusPlatform", &CFocusPlatform::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CFocusPlatform), nullptr);
  return type;
}

// The table is given the addresses of the static values, so a changed tweak takes effect wherever
// they are next read: the time per focus in the next process(), the detection sizes only at a
// later setup().
void CFocusPlatform::vSetupTweaks() {
  if (!gGVars) return;
  const char* const page = "FocusPlatform";
  gGVars->insertPersistentFloat(page, "DetectionHeight", &s_fDetectionHeight, 0.1f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "DetectionRadius", &s_fDetectionRadius, 0.1f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "TimePerFocus", &s_fTimePerFocus, 0.0f, 3.0f, 0.05f, eUnitDimensionNone);
  // The names run in the same order as the colour arrays: alpha, red, green, blue.
  const char* const offNames[4] = {"DebugColorOffA", "DebugColorOffR", "DebugColorOffG", "DebugColorOffB"};
  const char* const onNames[4] = {"DebugColorOnA", "DebugColorOnR", "DebugColorOnG", "DebugColorOnB"};
  for (int i = 0; i < 4; ++i) gGVars->insertPersistentInt(page, offNames[i], &s_anDebugColorOff[i], 0, 255, 1);
  for (int i = 0; i < 4; ++i) gGVars->insertPersistentInt(page, onNames[i], &s_anDebugColorOn[i], 0, 255, 1);
  gGVars->insertBool(page, "DebugDrawDetection", &s_bDebugDrawDetection);
}

void CFocusPlatform::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  vSetupTweaks();
  OstrelVirtualMachine::exportClass("CFocusPlatform", "CActor", -1);
}

CFocusPlatform::CFocusPlatform() { m_oModelInstance.setModelName(kModelName); }

CFocusPlatform::~CFocusPlatform() { vVFXKill(m_nEffect); }

bool CFocusPlatform::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!m_oModelInstance.cache(error, warnings, false)) return false;
  // A missing effect fails the set-up, just as a missing model does.
  if (!gFx.cacheEffect(kActivationEffect, error, warnings)) return false;
  m_nEffect = 0;
  m_oDetection.setDefaults();
  const CVector top = m_vecWorldPosition + CVector(0.0f, s_fDetectionHeight, 0.0f);
  // A capsule is rounded at both ends, so with height 0.1 and radius 2 the zone reaches up to 2.1
  // above the platform's position at its middle.
  m_oDetection.setupCapsule(m_vecWorldPosition, top, s_fDetectionRadius, CVector(0.0f, 0.0f, 0.0f));
  m_oDetection.m_nPurpose = CCollisionInfo::kQueryNone;
  return true;
}

// A handle can outlast its effect, so a non-zero value alone does not mean that it is still
// running.
bool CFocusPlatform::bEffectActive() const { return m_nEffect != 0 && gFx.isEffectActive(m_nEffect); }

void CFocusPlatform::process(float dt) {
  // Null when the slot is empty or holds another kind of hero; that counts as outside, so a
  // running effect is released.
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  // A copy per frame: the kept query never carries one frame's hit into the next.
  CScratchCollisionInfo query(m_oDetection);
  const bool bInside = hero && hero->collideWithMe(*query);
  if (bInside) {
    // Called in each frame spent inside, not just on entering.
    hero->vFocus_EnteredPlatform(s_fTimePerFocus, m_oOrientation.heading);
    // A frame the circle gave the hero its focus.
    vNoteAct(eActTriggered);
    // Keeps one effect running instead of starting another per frame. If it ends, or could not be
    // started, the next frame with the hero inside tries again.
    if (!bEffectActive()) {
      m_nEffect = gFx.startEffect(kActivationEffect, 0, true);
      if (m_nEffect != 0) gFx.setEffectPositionAndOrientation(m_nEffect, m_vecWorldPosition, m_oOrientation);
    }
  } else if (m_nEffect != 0) {
    vVFXRelease(m_nEffect);
  }
}

CDisplayListNode* CFocusPlatform::addToDisplayList(CDisplayList& displayList) {
  // Has to come before instance(), because this return does not take a transform off again.
  if (!m_oModelInstance.getModelPtr()) return nullptr;
  instance(displayList);
  CDisplayListNode* node = m_oModelInstance.addToDisplayListNoTrivialReject(
      displayList, m_oModelInstance.getDisplayListFlags(), this, SModelRenderOptions());
  // Marked as visible only when the model really went into the list.
  if (node) setLastVisibleFrame(gFrameNumber);
  // The transform comes off again whether or not the model went in: the list's transform
  // stack is only four deep.
  displayList.instanceRestore();
  return node;
}
