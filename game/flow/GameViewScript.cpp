// The game camera as scripts see it: the class "CGameView", the global "gMainView", and
// the camera's tweak variables (its override pages and the standard camera's settings).
#include "game/flow/GameView.h"
#include "game/flow/GameViewScript.h"

#include "actors/CameraPathActor.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "script/OstrelArguments.h"

namespace {

// The nine values here have internal linkage, so other files can't name them; initDebugInfo hands
// their addresses to gGVars, and they therefore need static storage. Each default lies inside the
// range it is registered with there, as 4.0 does in 0 to 30 for the distance lag.
float sGVarStandard_DistLag = 4.0f;
float sGVarStandard_DistSpeed = 10.0f;
float sGVarStandard_DistMinimum = 10.0f;
float sGVarStandard_fFocusPosLag = 0.0f;
float sGVarStandard_PitchLag = 6.0f;
float sGVarStandard_PitchSpeed = 180.0f;
float sGVar_BigHurtDist = 6.0f;
float sGVar_BigHurtPitchDeg = 30.0f;
float sGVar_BigHurtPivotY = 3.0f;

// Indexed by EGameViewOverride, so the order must follow the enumeration. The null at index 14
// marks a page without a category: szOverrideName returns null for it and initDebugInfo registers
// nothing. Every other entry must start with "Camera - ", because szOverrideName cuts that many
// characters off unchecked.
const char* const kGameViewPageCategories[eGameViewOverride_Count] = {
    "Camera - Combat1",       "Camera - Combat2",       "Camera - Combat3",      "Camera - Combo6",
    "Camera - Exploration1",  "Camera - Exploration2",  "Camera - Exploration3", "Camera - Platforming1",
    "Camera - Platforming2",  "Camera - Platforming3",  "Camera - Kill",         "Camera - PoleSwing",
    "Camera - ShieldClimb",   "Camera - ShieldFocus",   nullptr,                 "Camera - Weaponize",
    "Camera - Zipline",       "Camera - TightRope",     "Camera - RailSlide",    "Camera - Mounted",
    "Camera - Default"};

}  // namespace

// Returns a pointer into the category string itself, so the caller must not free it.
const char* CGameView::szOverrideName(int page) {
  // An array rather than a pointer, so that sizeof counts its characters: 10 with the terminator,
  // less 1 gives 9, and "Camera - Combat1" becomes "Combat1".
  static const char kPrefix[] = "Camera - ";
  // The range test must come first, as it guards the table lookup after it. A negative page, one
  // at or past the count and a page without a category all give null.
  if (page < 0 || page >= eGameViewOverride_Count || !kGameViewPageCategories[page]) return nullptr;
  return kGameViewPageCategories[page] + sizeof kPrefix - 1;
}

namespace {

// The script word of the main camera, bound to the script global "gMainView".
uint32_t gameViewScriptReference = 0;

// The view a script word names: one of the views in play, else null after the script error
// "CGameView::<method> - called on NULL object".
CGameView* gameViewScriptThis(const COstrelArguments& args, int offset, const char* method) {
  // Scripts hold a view as a 32-bit word, not a pointer. The word is never turned back into an
  // address; it is only compared with the words of known views, so a stale or made-up word ends in
  // the script error instead of being dereferenced.
  const uint32_t word = args.word(offset);
  // A zero word skips the search and goes straight to the error. Empty slots are passed over,
  // since the list may have gaps.
  for (int i = 0; word != 0 && i < kMaxGameViews; ++i)
    if (gGameViewList[i] && OstrelVirtualMachine::getScriptAddress(gGameViewList[i]) == word) return gGameViewList[i];
  // The main view is accepted even when it has no slot in gGameViewList.
  if (word != 0 && gMainView && OstrelVirtualMachine::getScriptAddress(gMainView) == word) return gMainView;
  // The method text is the one given by the proxy, which can differ from the name scripts call: a
  // bad view in setCameraModeNormal is reported as "CGameView::setCinematCamNone".
  COstrelArguments::fail(FastString("CGameView::%s - called on NULL object", method));
  return nullptr;
}

}  // namespace

// Block: view.
void CGameView_resetCamera_proxy(void* block) {
  // The pattern for the proxies below: wrap the block, look up the view, and call the method only
  // if one was found. With no view the error has already been raised, so the proxy just returns.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "resetCamera")) view->resetCamera();
}

// Block: view, actor, offset.
void CGameView_moveActorToView_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "moveActorToView"))
    view->moveActorToView(args.entity<CActorBase>(4), args.number(8));
}

// Block: view, strength, duration, ramp up, ramp down, speed.
void CGameView_ostrel_shakeCamera_proxy(void* block) {
  // The ramps are adjusted before the call, which is why the view is looked up first and the proxy
  // leaves early without one.
  COstrelArguments args(block);
  CGameView* view = gameViewScriptThis(args, 0, "ostrel_shakeCamera");
  if (!view) return;
  const float duration = args.number(8);
  float rampUp = args.number(12), rampDown = args.number(16), speed = args.number(20);
  // The two ramps must fit inside the duration. With a duration of 1.0, ramps of 0.6 and 0.5 add
  // up to 1.1, so both drop to 0 and the speed given by the script is replaced by 1.0 as well.
  // Ramps that add up to exactly the duration are kept.
  if (rampUp + rampDown > duration) {
    rampUp = rampDown = 0.0f;
    speed = 1.0f;
  }
  view->shakeDueToScript(args.number(4), duration, rampUp, rampDown, speed);
}

// Block: view, angle. The view is only checked for validity: setFovAngle is a static method, so
// the angle is not set on that particular view.
void CGameView_ostrel_setFovAngle_proxy(void* block) {
  COstrelArguments args(block);
  if (gameViewScriptThis(args, 0, "ostrel_setFovAngle")) CGameView::setFovAngle(args.number(4));
}

// Block: view, direction and magnitude, hit, recovery.
void CGameView_impactCamera_proxy(void* block) {
  // The vector fills three words, offsets 4 to 15, which puts the hit duration at 16 and the
  // recovery at 20.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "impactCamera"))
    view->impactCamera(args.vector(4), args.number(16), args.number(20));
}

// Block: view, index. This proxy and the next two share setPageIndex and differ in its first
// argument: 0 for platforming, 1 for exploration, 2 for combat. The script's index is passed on
// unchanged.
void CGameView_ostrel_setPlatformingCameraIndex_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "ostrel_setPlatformingCameraIndex"))
    view->setPageIndex(0, args.integer(4));
}

void CGameView_ostrel_setExplorationCameraIndex_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "ostrel_setExplorationCameraIndex"))
    view->setPageIndex(1, args.integer(4));
}

void CGameView_ostrel_setCombatCameraIndex_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "ostrel_setCombatCameraIndex")) view->setPageIndex(2, args.integer(4));
}

// Block: view, transition distance, transition time. Scripts call it as setCameraModeNormal, where
// both numbers default to 0.
void CGameView_setCinematCamNone_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "setCinematCamNone"))
    view->setCinematCamNone(args.number(4), args.number(8));
}

// Block: view, path, transition, start time, quick look.
void CGameView_ostrel_setCameraPathActor_proxy(void* block) {
  // Quick look is declared as an int in the script signature, so it is read as an integer and any
  // non-zero value turns it on.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "ostrel_setCameraPathActor"))
    view->setCinematCamPathActor(args.entity<CCameraPathActor>(4), args.number(8), args.number(12), 0.0f,
                                 args.integer(16) != 0);
}

// Block: view, target, point towards, time, vertically, y offset, pitch delta, heading window.
void CGameView_ostrel_setCameraTargetActor_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "ostrel_setCameraTargetActor"))
    view->setCamTargetActor(args.entity<CActorBase>(4), args.flag(8), args.number(12), args.flag(16), args.number(20),
                            args.number(24), args.number(28));
}

// The hero steers by a directional path once it has one; the camera only blends there.
void CGameView_ostrel_setDirectionalCameraPathActor_proxy(void* block) {
  // Nothing happens without a first hero. A negative transition time starts no blend, while 0
  // still calls StartTransition.
  COstrelArguments args(block);
  CGameView* view = gameViewScriptThis(args, 0, "ostrel_setDirectionalCameraPathActor");
  if (!view || !gHeroList[0]) return;
  if (args.number(8) >= 0.0f) view->StartTransition(args.number(8), false);
}

// Block: view, path, follow target, transition.
void CGameView_setCinematCamFixed_proxy(void* block) {
  // The follow target defaults to NULL in the script signature, so a call without one is normal.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "setCinematCamFixed"))
    view->setCinematCamFixed(args.entity<CCameraPathActor>(4), args.entity<CActorBase>(8), args.number(12));
}

// Block: view, target, radius, rps, height share, height offset, max transition distance,
// transition time, initial angle, orbit time, time factor.
void CGameView_setCinematCamOrbit_proxy(void* block) {
  // Each argument takes four bytes after the view, so an offset is four times the argument's
  // position: the initial angle is the eighth and sits at 32, the orbit time is the ninth and sits
  // at 36.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "setCinematCamOrbit"))
    view->setCinematCamOrbit(args.entity<CActorBase>(4), args.number(8), args.number(12), args.number(16),
                             args.number(20), args.number(32), args.number(36));
}

void CGameView_setCinematControlOverride_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "setCinematControlOverride"))
    view->setCinematControlOverride(args.flag(4));
}

// Block: result, view.
void CGameView_bIsTransitioning_proxy(void* block) {
  // A returned value takes the first word of the block and pushes the view to offset 4. If the
  // view is not valid, the result word is left unwritten.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 4, "bIsTransitioning")) args.setBool(0, view->bIsTransitioning());
}

// Block: view, actor.
void CGameView_driveActor_proxy(void* block) {
  // The cast gives null for an actor that is not a CActor, as well as for a null one, so
  // vDriveActor can be called with null.
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "driveActor"))
    view->vDriveActor(dynamic_cast<CActor*>(args.entity<CActorBase>(4)));
}

// Block: view, camera type.
void CGameView_setTargetCameraType_proxy(void* block) {
  COstrelArguments args(block);
  if (CGameView* view = gameViewScriptThis(args, 0, "setTargetCameraType")) view->vSetTargetCameraType(args.integer(4));
}

namespace {

// Pairs each script signature with its proxy. The signature fixes the block layout the proxy reads
// by offset, so changing, adding or reordering parameters means changing both. The name in the
// signature is the one scripts use, and it need not match the proxy's: setCameraModeFixed runs
// CGameView_setCinematCamFixed_proxy.
const SOstrelNativeExport kGameViewNatives[] = {
    {"void resetCamera()", CGameView_resetCamera_proxy},
    {"void moveActorToView(@CActor poActor, float fOffset)", CGameView_moveActorToView_proxy},
    {"void shakeCamera(float strength, float duration, float rampUpTime = 0.0, float rampDownTime = 0.0, float speed = "
     "1.0)",
     CGameView_ostrel_shakeCamera_proxy},
    {"void ostrel_setFovAngle(float fovAngle)", CGameView_ostrel_setFovAngle_proxy},
    {"void impactCamera(vector dirMag, float hitDuration, float recoveryDuration)", CGameView_impactCamera_proxy},
    {"void ostrel_setPlatformingCameraIndex(int nIndex)", CGameView_ostrel_setPlatformingCameraIndex_proxy},
    {"void ostrel_setExplorationCameraIndex(int nIndex)", CGameView_ostrel_setExplorationCameraIndex_proxy},
    {"void ostrel_setCombatCameraIndex(int nIndex)", CGameView_ostrel_setCombatCameraIndex_proxy},
    {"void setCameraModeNormal(float transitionDistance = 0.0, float transitionTime = 0.0)",
     CGameView_setCinematCamNone_proxy},
    {"void setCameraPathActor(@CCameraPathActor path, float transitionTime, float startTime, int allowQuickLook = 0)",
     CGameView_ostrel_setCameraPathActor_proxy},
    {"void setCameraTargetActor(@CActor target, bool bPointTowardsActor,float fTime = 0.0f,bool "
     "bTargetActorVertically=false,float fYOffset = 0.0f,float fPitchDeltaDegrees=0.0f,float fHeadingWindow=0.0f)",
     CGameView_ostrel_setCameraTargetActor_proxy},
    {"void setDirectionalCameraPathActor(@CCameraPathActor path, float transitionTime, float startTime, int "
     "allowQuickLook = 0)",
     CGameView_ostrel_setDirectionalCameraPathActor_proxy},
    {"void setCameraModeFixed(@CCameraPathActor path, @CActor followTarget = NULL, float transitionTime = 0.0)",
     CGameView_setCinematCamFixed_proxy},
    {"void setCameraModeOrbit(@CActor followTarget, float radius, float rps, float targetHeightPct, float offsetHeight "
     "= 0.0f, float maxTransitionDistance = -1.0f, float transitionTime = 0.0f, float initialAngle = 0.0f, float "
     "orbitTime = -1.0f, float timeFactor = 1.0f)",
     CGameView_setCinematCamOrbit_proxy},
    {"void setCinematControlOverride(bool flag)", CGameView_setCinematControlOverride_proxy},
    {"bool bIsTransitioning()", CGameView_bIsTransitioning_proxy},
    {"void driveActor(@CActor poActor)", CGameView_driveActor_proxy},
    {"void setTargetCameraType(int nType)", CGameView_setTargetCameraType_proxy},
};

}  // namespace

// Registers the fields of one override page under its own category. The same labels, such as
// "Dist", recur on each page, so with an empty prefix only the category tells them apart.
void CGameView::vOverride_TweakSetup(EGameViewOverride page, const char* category, const char* prefix, bool withTest) {
  // A reference, not a copy: the addresses registered below must be those of the shared page for a
  // tweak to reach it.
  SGameViewOverride& o = sGVar_aoGameViewOverride[page];
  const EUnitDimension none = eUnitDimensionNone;
  // Puts the prefix before the name; initDebugInfo passes an empty one, so "Dist" stays "Dist".
  auto label = [prefix](const char* name) { return FastString("%s%s", prefix, name); };
  gGVars->insertPersistentFloat(category, label("Dist"), &o.m_fDist, -0.1f, 30.0f, 0.2f, none);
  gGVars->insertPersistentFloat(category, label("DistMinimum"), &o.m_fDistMinimum, 0.0f, 30.0f, 0.1f, none);
  gGVars->insertPersistentBool(category, label("FocusOffset"), &o.m_bFocusOffset);
  gGVars->insertPersistentFloat(category, label("FocusOffsetX"), &o.m_vFocusOffset.x, -10.0f, 10.0f, 0.2f, none);
  gGVars->insertPersistentFloat(category, label("FocusOffsetY"), &o.m_vFocusOffset.y, -10.0f, 10.0f, 0.2f, none);
  gGVars->insertPersistentFloat(category, label("FocusOffsetZ"), &o.m_vFocusOffset.z, -10.0f, 10.0f, 0.2f, none);
  gGVars->insertPersistentFloat(category, label("FocusPosLag"), &o.m_fFocusPosLag, 0.0f, 30.0f, 0.1f, none);
  gGVars->insertPersistentFloat(category, label("HeadingLag"), &o.m_fHeadingLag, 0.0f, 10.0f, 0.1f, none);
  gGVars->insertPersistentFloat(category, label("HeadingOffset"), &o.m_fHeadingOffset, -181.0f, 181.0f, 5.0f, none);
  gGVars->insertPersistentFloat(category, label("Pitch"), &o.m_fPitch, -91.0f, 91.0f, 2.0f, none);
  gGVars->insertPersistentBool(category, label("Enabled"), &o.m_bEnabled);
  gGVars->insertPersistentFloat(category, label("PitchFinal"), &o.m_fPitchFinal, -90.0f, 90.0f, 1.0f, none);
  gGVars->insertPersistentFloat(category, label("HeadingSpeed"), &o.m_fHeadingSpeed, 0.0f, 1440.0f, 10.0f, none);
  gGVars->insertPersistentFloat(category, label("PivotHeight"), &o.m_fPivotHeight, 0.0f, 20.0f, 0.1f, none);
  gGVars->insertPersistentFloat(category, label("Fov"), &o.m_fFov, 0.0f, 120.0f, 1.0f, none);
  // Kept and registered, but the blend carries no flags: the hero always reads false.
  gGVars->insertPersistentBool(category, label("AutoAutoCenter"), &o.m_bAutoAutoCenter);
  gGVars->insertPersistentFloat(category, label("WallPitch"), &o.m_fWallPitch, -91.0f, 91.0f, 2.0f, none);
  gGVars->insertPersistentFloat(category, label("WallPitchFinal"), &o.m_fWallPitchFinal, -90.0f, 90.0f, 1.0f, none);
  gGVars->insertPersistentFloat(category, label("WallPivotHeight"), &o.m_fWallPivotHeight, 0.0f, 20.0f, 0.1f, none);
  // Registered with insertBool, unlike the page's other switches, which go through
  // insertPersistentBool.
  if (withTest) gGVars->insertBool(category, label("Test"), &o.m_bTest);
}

void CGameView::initDebugInfo() {
  for (int page = 0; page < eGameViewOverride_Count; ++page) {
    // Skips the page without a category, since its null would otherwise be passed on as the
    // category name.
    if (!kGameViewPageCategories[page]) continue;
    // Only these three pages get the "Test" switch.
    const bool withTest = page == eGameViewOverride_Combo6 || page == eGameViewOverride_Kill ||
                          page == eGameViewOverride_ShieldFocus;
    vOverride_TweakSetup(static_cast<EGameViewOverride>(page), kGameViewPageCategories[page], "", withTest);
  }
  const EUnitDimension none = eUnitDimensionNone;
  const char* const camera = "Camera";
  gGVars->insertBool(camera, "Draw Focus Pos", &sGVar_bDebugDrawFocusPos);
  gGVars->insertPersistentFloat(camera, "Fov Angle", &sGVarStandard_FovAngle, 20.0f, 120.0f, 0.01f, none);
  gGVars->insertPersistentFloat(camera, "Focal Length Lag Rate", &sGVarStandard_FocalLengthLagRate, 0.0f, 10.0f, 0.01f,
                                none);
  gGVars->insertPersistentFloat(camera, "Standard Distance", &sGVarStandard_Dist, 1.0f, 200.0f, 0.05f, none);
  gGVars->insertPersistentFloat(camera, "Standard Distance Lag", &sGVarStandard_DistLag, 0.0f, 30.0f, 0.01f, none);
  gGVars->insertPersistentFloat(camera, "Standard Distance Speed", &sGVarStandard_DistSpeed, 0.0f, 30.0f, 0.01f, none);
  gGVars->insertPersistentFloat(camera, "Standard Distance Minimum", &sGVarStandard_DistMinimum, 0.0f, 30.0f, 0.1f,
                                none);
  gGVars->insertPersistentFloat(camera, "Standard FocusPos Lag", &sGVarStandard_fFocusPosLag, 0.0f, 30.0f, 0.01f, none);
  gGVars->insertPersistentFloat(camera, "Standard Pitch", &sGVarStandard_Pitch, -90.0f, 90.0f, 0.1f, none);
  gGVars->insertPersistentFloat(camera, "Standard Pitch Final", &sGVarStandard_PitchFinal, -90.0f, 90.0f, 0.1f, none);
  gGVars->insertPersistentFloat(camera, "Standard Pivot Height", &sGVarStandard_PivotY, 1.0f, 10.0f, 0.05f, none);
  gGVars->insertPersistentFloat(camera, "Standard Heading Lag", &sGVarStandard_HeadingLag, 0.0f, 30.0f, 0.01f, none);
  gGVars->insertPersistentFloat(camera, "Standard Heading Speed", &sGVarStandard_HeadingSpeed, 0.0f, 1440.0f, 10.0f,
                                none);
  gGVars->insertPersistentFloat(camera, "Standard Pitch Lag", &sGVarStandard_PitchLag, 0.0f, 30.0f, 0.01f, none);
  gGVars->insertPersistentFloat(camera, "Standard Pitch Speed", &sGVarStandard_PitchSpeed, 0.0f, 360.0f, 1.0f, none);
  // The settings from here on use the plain insert calls, as "Draw Focus Pos" does, not the
  // persistent ones.
  const char* const other = "Camera - Other";
  gGVars->insertFloat(other, "Big Hurt Dist", &sGVar_BigHurtDist, 1.0f, 12.0f, 0.05f, none);
  gGVars->insertFloat(other, "Big Hurt Pitch", &sGVar_BigHurtPitchDeg, -45.0f, 45.0f, 0.05f, none);
  gGVars->insertFloat(other, "Big Hurt Pivot Height", &sGVar_BigHurtPivotY, 0.0f, 6.0f, 0.05f, none);
  gGVars->insertBool("Rendering", "Use Basic Directional Light", &sGVarUseBasicDirectionalLight);
  gGVars->insertBool("Rendering", "Use Unlit Mode", &sGVarUseUnlitMode);
}

// The class is exported first because the global's type and the native functions both refer to
// "CGameView" by name.
void CGameView::initClass() {
  OstrelVirtualMachine::exportClass("CGameView", nullptr, -1);
  // Works whether or not a main view exists yet: without one the word starts at 0, and setMainView
  // fills it in later.
  gameViewScriptReference = gMainView ? OstrelVirtualMachine::getScriptAddress(gMainView) : 0;
  // Scripts get the address of the word, not a copy, so later changes by setMainView show through.
  // The 4 is the size of that word in bytes.
  OstrelVirtualMachine::exportGlobalVariable("@CGameView gMainView", &gameViewScriptReference, nullptr, nullptr, 4);
  initDebugInfo();
  initClass_IMPL();
}

void CGameView::initClass_IMPL() { OstrelVirtualMachine::exportNativeFunctions("CGameView", kGameViewNatives); }

// Change the main view through this method: it updates the pointer and the script word together,
// while a direct write to gMainView would leave scripts with the old view. Null sets the word to
// 0, and script calls on gMainView then fail with the NULL object error.
void CGameView::setMainView(CGameView* view) {
  gMainView = view;
  gameViewScriptReference = view ? OstrelVirtualMachine::getScriptAddress(view) : 0;
}
