// The game camera: the view through which the level is seen during play. The engine view
// owns the camera's placement, lens and display lists; the game camera decides where it
// goes each frame: whom it follows and in which mode, how it blends the override pages of
// the gameplay situations, how it keeps out of walls, how it shakes, and the cinematic
// modes scripts switch on.
#pragma once

#include "core/String.h"
#include "entity/EntityHandle.h"
#include "render/BaseView.h"
#include "render/VisibilityCamera.h"

class CActorBase;
class CCameraPathActor;

// One page of camera settings. Fields at their "unset" markers stand in for nothing: the
// blend takes the default page's value for them.
struct SGameViewOverride {
  bool m_bHasFocusPos;
  CVector m_vFocusPos;
  CEulerAngles m_oFocusOffsetRot;  // radians
  bool m_bFocusOffset;
  CVector m_vFocusOffset;
  float m_fDist;           // -0.1 unset
  float m_fDistMinimum;    // -0.1 unset
  float m_fFocusPosLag;
  float m_fFov;            // degrees, -1 unset
  float m_fFocusHeading;
  float m_fHeadingOffset;  // degrees, -181 unset
  float m_fHeadingLag;
  float m_fHeadingSpeed;   // degrees per second, -1 unset
  float m_fPitch;          // degrees, -91 unset
  float m_fPitchFinal;     // degrees, -91 unset
  float m_fPivotHeight;    // -99 unset
  float m_fWallPitch;
  float m_fWallPitchFinal;
  float m_fWallPivotHeight;
  bool m_bEnabled;
  bool m_bAutoAutoCenter;
  bool m_bTest;

  SGameViewOverride() { vInitialize(); }
  // Every field at its unset marker.
  void vInitialize();
  // Every field but the focus-position flag to zero and false.
  void vZero();

  bool isDistSet() const { return m_fDist >= 0.0f; }
  bool isDistMinimumSet() const { return m_fDistMinimum > 0.0f; }
  bool isFocusPosLagSet() const { return m_bHasFocusPos && m_fFocusPosLag > 0.0f; }
  bool isFovSet() const { return m_fFov > 0.0f; }
  bool isHeadingOffsetSet() const { return m_fHeadingOffset >= -180.0f && m_fHeadingOffset <= 180.0f; }
  bool isHeadingLagSet() const { return m_fHeadingLag > 0.0f; }
  bool isHeadingSpeedSet() const { return m_fHeadingSpeed > 0.0f; }
  static bool isPitchSet(float degrees) { return degrees >= -90.0f && degrees <= 90.0f; }
  static bool isHeightSet(float height) { return height > -99.0f; }
  bool isFocusOffsetSet() const { return m_bFocusOffset && m_vFocusOffset.isOk(); }
};

// The override pages, one per gameplay situation.
enum EGameViewOverride {
  eGameViewOverride_None = -1,
  eGameViewOverride_Combat1 = 0,
  eGameViewOverride_Combat2,
  eGameViewOverride_Combat3,
  eGameViewOverride_Combo6,
  eGameViewOverride_Exploration1,
  eGameViewOverride_Exploration2,
  eGameViewOverride_Exploration3,
  eGameViewOverride_Platforming1,
  eGameViewOverride_Platforming2,
  eGameViewOverride_Platforming3,
  eGameViewOverride_Kill,
  eGameViewOverride_PoleSwing,
  eGameViewOverride_ShieldClimb,
  eGameViewOverride_ShieldFocus,
  eGameViewOverride_Unused14,
  eGameViewOverride_Weaponize,
  eGameViewOverride_Zipline,
  eGameViewOverride_TightRope,
  eGameViewOverride_RailSlide,
  eGameViewOverride_Mounted,
  eGameViewOverride_Default,
  eGameViewOverride_Count
};

enum EViewMode {
  eViewMode_Standard1 = 1,  // stored as 2
  eViewMode_Standard = 2,
  eViewMode_Vehicle = 3,
  eViewMode_Controlled = 4,
  eViewMode_FirstPerson = 5,
  eViewMode_FreeFlying = 10,
  eViewMode_Tag = 11
};

enum ECinematicMode { eCinematicMode_None = 0, eCinematicMode_Path = 6, eCinematicMode_Fixed = 7, eCinematicMode_Orbit = 9 };

// The standard camera's settings ("Camera" tweaks).
extern bool sGVar_bDebugDrawFocusPos;
extern float sGVarStandard_FovAngle;
extern float sGVarStandard_FocalLengthLagRate;
extern float sGVarStandard_Dist;
extern float sGVarStandard_PitchFinal;
extern float sGVarStandard_PivotY;
extern float sGVarStandard_HeadingLag;
extern float sGVarStandard_HeadingSpeed;
extern float sGVarStandard_Pitch;
extern float sGVarStandard_FocalLength;
extern float sGVarStandard_PivotX;
extern bool sGVarCurrent_bAutoAutoCenter;
extern bool sGVarUseBasicDirectionalLight;
extern bool sGVarUseUnlitMode;
extern float sGVarImpactBlurAmount;
extern bool g_bOrthoSnapCamera;
extern float g_fShieldFocusPitchOffset;  // degrees; the hero's
// The ball camera's settings: its distance (times 5), pitch range (degrees), turn rates
// (radians a second at full stick) and the stick's response curves (1 linear).
extern float sGVarControlledCamDistance;
extern float sGVarControlledCamMinPitch;
extern float sGVarControlledCamMaxPitch;
extern float sGVarControlledCamPitchDelta;
extern float sGVarControlledCamHeadingDelta;
extern float sGVarControlledCamPitchCurve;
extern float sGVarControlledCamHeadingCurve;
const float kShakeValue = 0.2f;

class CGameView : public CBaseView {
 public:
  // One shaker: a ramped, sinusoidal offset added to the camera position.
  class CShaker {
   public:
    float m_fStrength;
    float m_fUnused;
    float m_fDuration;
    float m_fTimeLeft;
    float m_fRampUp;
    float m_fRampDown;
    float m_fSpeed;
    CVector m_vOffset;

    CShaker() { clear(); }
    void clear();
    // Slow motion (a cheat time factor below 1) clears the shake.
    void process(float dt, float timeFactor);
  };

  // The override pages, shared by every view.
  static SGameViewOverride sGVar_aoGameViewOverride[eGameViewOverride_Count];

  CGameView();
  ~CGameView() override { m_szTagName.empty(); }

  // Registers the script class, the global "gMainView", the tweaks and the natives.
  static void initClass();
  static void initClass_IMPL();
  // Makes the view the main camera, for the game and for the scripts' "gMainView".
  static void setMainView(CGameView* view);
  // The override pages and the camera's tweak variables.
  static void initDebugInfo();
  static void vOverride_TweakSetup(EGameViewOverride page, const char* category, const char* prefix, bool withTest);

  void reset() override;
  void reset(CActor* target) override;
  // The followed actor's player drives the actor given instead (a boat, a ball, a flying
  // camera or a character), and the view follows it; nothing for a null actor.
  void vDriveActor(CActor* actor);
  // The followed character's camera: 0 the standard one, 1 through his eyes.
  void vSetTargetCameraType(int type);
  // True while the camera looks out of the actor's own eyes (first person, no cinematic
  // mode over it): its body would fill the view from inside.
  bool bSeesThroughEyesOf(const CActorBase* actor) const;

  // ---- The frame ----
  void process(float dt);
  void setViewMode(int mode);
  void setSpecialViewMode(int mode);
  void resetCamera() { m_nResetRequest = 1; }
  void StartTransition(float duration, bool hard);
  void resetToStandard(float transitionTime, bool hard);
  void attachToActorTag(CActorBase* actor, float transitionTime, bool hard, const char* tag);
  // Every heading the camera holds, and the followed character's heading request, to the
  // heading: the standard camera goes on from it.
  void vForcePlayerHeading(float heading);
  void applyStreamingCinemat(const CVector& position, const CEulerAngles& angles) override;

  // ---- Override pages ----
  void vOverride_Set(int page) { m_eCurrentOverride = page; }
  void vOverride_SetToDefault(int page) { m_eDefaultOverride = page; }
  // The page's name as the debug text shows it ("Combat1" to "Mounted", "Default"); null
  // for the unused page 14 and for numbers outside the pages.
  static const char* szOverrideName(int page);
  void vOverride_SetFocusPos(bool has, const CVector& pos);
  void vOverride_SetPitch(float degrees);
  bool bOverride_GetFocusPos(CVector& out) const;
  bool bOverride_GetFocusOffset(CVector& out) const;
  bool bOverride_GetFocusHeadingOffset(float& out) const;
  bool bOverride_GetFocusPitch(float& out) const;
  bool bOverride_GetFocusHeadingSpeed(float& out) const;
  void vUpdateOverrideWeights(int page, float step);
  void vNormalizeWeights();
  void vCalculateCurrentOverride();

  // ---- Cinematic modes, look-at, shakes ----
  void setCinematCamNone(float transitionDistance, float transitionTime);
  void setCinematCamPathActor(CCameraPathActor* path, float transitionTime, float startTime, float unused,
                              bool allowQuickLook);
  void setCinematCamFixed(CCameraPathActor* path, CActorBase* followTarget, float transitionTime);
  void setCinematCamOrbit(CActorBase* followTarget, float radius, float rps, float targetHeightPct, float offsetHeight,
                          float initialAngle, float orbitTime);
  void setCinematControlOverride(bool flag) { m_bCinematControlOverride = flag; }
  bool bIsTransitioning() const { return m_fTransitionElapsed <= m_fTransitionDuration && m_fTransitionDuration > 0.0f; }
  // The camera keeps the actor to look at with its options; the hero gets the actor, the
  // face-on flag, the time and the heading window (his turn rate) to turn his camera
  // heading toward it. A null target clears both.
  void setCamTargetActor(CActorBase* target, bool pointTowards, float time, bool targetVertically, float yOffset,
                         float pitchDeltaDegrees, float headingWindow);
  void shakeCamera(float strength, float duration, float rampUp, float rampDown);
  void shakeDueToScript(float strength, float duration, float rampUp, float rampDown, float speed);
  void impactCamera(const CVector& dirMag, float hitDuration, float recoveryDuration);
  void moveActorToView(CActorBase* actor, float offset);
  // Between the screen and the world through the visibility camera: the projection
  // refreshed first (screen to world always, world to screen when the camera moved).
  CVector vecScreenToWorld(float x, float y, float z);
  CVector vecWorldToScreen(const CVector& world);
  // The visibility camera at the view's placement; with the projection from the window,
  // lens and wide-screen setting too.
  void updateVisCamera(bool withProjection);
  // "Fov Angle" takes values 20 to 120 only.
  static bool setFovAngle(float degrees);
  // Page indices 1 to 3 only.
  bool setPageIndex(int which, int index);

  // ---- Display ----
  void addToDisplayList(CDisplayList& list) override;
  void addDebugToDisplayList(CDisplayList& list) override;
  void renderDisplayList(CDisplayList& list) override;
  bool cache(CStrList&, CStrList&) { return true; }
  void setupSpecialTextures() {}

  // ---- State (the fields scripts, the hero and the tests see) ----
  SGameViewOverride m_oCurrentOverride;
  float m_afOverrideWeights[eGameViewOverride_Count];
  CEntityHandle<CActorBase> m_hLookAtActor;
  float m_fLookAtPitch = 0.0f;
  float m_fLookAtBlend = 0.0f;
  float m_fLookAtYOffset = 0.0f;
  float m_fLookAtPitchDelta = 0.0f;  // degrees
  bool m_bLookAtPointTowards = true;
  bool m_bLookAtVertically = false;
  bool m_bModeLocked = false;
  CEntityHandle<CActorBase> m_hViewTarget;
  int m_nExplorationIndex = 1;
  int m_nPlatformingIndex = 1;
  int m_nCombatIndex = 1;
  float m_fWallBlend = 0.0f;
  CVector m_vWallContact = CVector(0.0f, 0.0f, 0.0f);
  CEntityHandle<CActorBase> m_hLastTarget;
  CEntityHandle<CActorBase> m_hTagActor;
  DynamicString m_szTagName;
  int m_eViewMode = eViewMode_Standard;
  int m_nCinematicMode = eCinematicMode_None;
  int m_eSpecialViewMode = 0;
  CVector m_vFocusPosition = CVector(0.0f, 0.0f, 0.0f);
  float m_fCurrentDistance = 25.0f;
  float m_fCurrentFinalPitch = 0.0f;
  CEulerAngles m_oReferenceOrientation = CEulerAngles(0.0f, 0.0f, 0.0f);
  CVector m_vPivot = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vTargetPivot = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oLaggedAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oTargetAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oSpeedLimitedAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fTargetDistance = 25.0f;
  float m_fTargetFocalLength = 23.0f;
  float m_fTargetFinalPitch = 0.0f;
  float m_fFovFocalLength = 23.0f;
  float m_fFieldOfView = 60.0f;  // degrees
  float m_fTransitionElapsed = 0.0f;
  float m_fTransitionDuration = 0.0f;
  CVector m_vTransitionPosition = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oTransitionAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fTransitionFocalLength = 23.0f;
  int m_nResetRequest = 1;
  float m_fResetTimer = 0.0f;
  CEntityHandle<CActorBase> m_hPathActor;
  float m_fPathSpeed = 1.0f;
  float m_fPathTime = 0.0f;
  bool m_bAllowQuickLook = false;
  float m_fOrbitRadius = 0.0f;
  float m_fOrbitRps = 0.0f;
  float m_fOrbitHeight = 0.0f;
  float m_fOrbitHeightOffset = 0.0f;
  float m_fOrbitAngle = 0.0f;
  float m_fOrbitTime = -1.0f;
  CVector m_vImpact = CVector(0.0f, 0.0f, 0.0f);
  float m_fImpactHit = 0.0f;
  float m_fImpactRecovery = 0.0f;
  float m_fImpactTimeLeft = 0.0f;
  CShaker m_oGameShaker;
  CShaker m_oScriptShaker;
  bool m_bCinematControlOverride = false;
  bool m_bVisCameraDirty = true;
  CVisibilityCamera m_oVisCamera;
  int m_eDefaultOverride = eGameViewOverride_Exploration1;
  int m_eCurrentOverride = eGameViewOverride_None;
  // Times the camera jumped between rooms that are not adjacent.
  int m_nCameraCuts = 0;
  // The view modes and the cinematic modes the camera has run, a bit per mode, for the
  // closing report.
  unsigned m_nViewModesRun = 0;
  unsigned m_nCinematicModesRun = 0;
  // How near the camera came to the capsule of the character it follows outside first
  // person (-1 while it followed none), and in how many frames it stood in his body, where
  // the picture shows nothing but the inside of it.
  float m_fNearestToHero = -1.0f;
  int m_nInsideHeroFrames = 0;
  // Debug settings: draw the world unlit, or lit by the basic directional rig.
  bool m_bDebugUnlit = false;
  bool m_bDebugBasicLight = false;

 private:
  void snapshot(float duration);
  void recordDistanceToTarget();
  void beginCinematicTransition(float transitionTime);
  // Chooses the view mode by the kind of actor followed; false when the camera knows no
  // kind of it (nothing else runs that frame).
  bool chooseViewModeFromTarget();
  void processCamStandard(float dt);
  void processCamControlled(float dt);
  void processCamFirstPerson(float dt);
  void processCamFreeFlyingCamera(float dt);
  void processCamTag();
  // The focal length toward the one of the field of view at the lag rate (a snap: at once).
  void lagFocalLength(float dt);
  void processCamCinematPathActor(float dt);
  void processCamCinematFixed(float dt);
  void processCamCinematOrbit(float dt);
  void processCameraShake(float dt);
  void processTransition(float dt);
  // 1 without a wall between the focus and the camera; else the hit fraction.
  float fCheckForHittingWall();
  void pushCamera();
  bool sweepToCamera(float& fraction, CVector& start, CVector& contact);
  // Advances the cinematic path time and folds it by the path's loop type.
  bool advancePathTime(float dt, bool anyLoopWraps);
  CCameraPathActor* getPath() const;
  void lookAtFocus();
};

const int kMaxGameViews = 2;

// The views in play, the first kept at index 0; gGameViewCount of them are set.
extern CGameView* gGameViewList[kMaxGameViews];
extern int gGameViewCount;
// The main camera: the view the game, the hero and the scripts use.
extern CGameView* gMainView;
// The game's cameras, alive for the whole run: the views the game object lists in
// gGameViewList, and an inset view that nothing draws.
extern CGameView gameViewList[kMaxGameViews];
extern CGameView theInsetView;
