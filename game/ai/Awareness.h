// The perception of one AI character: sight, hearing and touch. It tracks one thing at a
// time, a live actor or a remembered position, and derives its level from that: Passive
// (nothing), Alert (a position) or Active (an actor). Any game code can broadcast a sound
// to every registered awareness. The tunable values live on four tweak pages, one per kind
// of perceiver.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityHandle.h"

class CActor;
class CStrList;
class String;

// The awareness levels; the script enumeration "EAwareness".
enum EAwareness { c_eAwareness_Passive = 0, c_eAwareness_Alert = 1, c_eAwareness_Active = 2 };

// The tweak page an awareness reads.
enum EAwarenessTweakPage {
  c_eAwarenessTweakPage_AI = 0,
  c_eAwarenessTweakPage_Berserker = 1,
  c_eAwarenessTweakPage_Trumbolt = 2,
  c_eAwarenessTweakPage_POW = 3,
  c_eAwarenessTweakPage_Count = 4
};

// The candidates scanned each frame.
enum EAwarenessSearchType {
  c_eAwarenessSearchType_Actors = 0,      // the game's actor list
  c_eAwarenessSearchType_Characters = 1,  // the game's character list
  c_eAwarenessSearchType_Heroes = 2,      // the hero list
  c_eAwarenessSearchType_List = 3         // what the search callback put in the search list
};

// Exports "EAwareness" to the script machine.
class AwarenessGlobals {
 public:
  static void initClass();
};

// The tweak page names, the sound names the broadcasting code passes, and their radii.
struct CAwarenessDefs {
  static const char* const c_szTweakPage_AI;         // "Awareness_AI"
  static const char* const c_szTweakPage_Berserker;  // "Awareness_Berserker"
  static const char* const c_szTweakPage_Trumbolt;   // "Awareness_Trumbolt"
  static const char* const c_szTweakPage_POW;        // "Awareness_POW"
  static const char* const c_szTweakPage_Debug;      // "Awareness_Debug"
  static const char* const c_szBone_CharacterSoundBroadcast;  // "d_head"

  static const char* const c_szSound_Explosion;         // "Explosion"
  static const char* const c_szSound_MeleeHit;          // "MeleeHit"
  static const char* const c_szSound_PhysicsObjectDie;  // "PhysicsObjectDie"
  static const char* const c_szSound_PhysicsObjectHit;  // "PhysicsObjectHit"
  static const char* const c_szSound_ShotHit;           // "ShotHit"
  static const char* const c_szSound_ShotSpawn;         // "ShotSpawn"

  // Persistent on "Awareness_AI", each 50 in [0, 100].
  static float sGVar_fSoundRadiusExplosion;
  static float sGVar_fSoundRadiusMeleeHit;
  static float sGVar_fSoundRadiusPhysicsObjectDie;
  static float sGVar_fSoundRadiusPhysicsObjectHit;
  static float sGVar_fSoundRadiusShotHit;
  static float sGVar_fSoundRadiusShotSpawn;

  // Registers the six sound radii.
  static void vSetupTweaks();
};

class CAwareness {
 public:
  enum ESense { eSense_None = -1, eSense_Hearing = 0, eSense_Sight = 1, eSense_Touch = 2 };
  static constexpr int AWARENESS_MAX_REGISTERED_INSTANCES = 50;
  static constexpr int AWARENESS_MAX_ENTRIES = 1;
  // Room in the search list a search callback fills.
  static constexpr int kSearchListCapacity = 1;

  // Whether the owner may track the candidate, beyond its class.
  typedef bool (*TrackableCallback)(CActor* poOwner, CActor* poCandidate);
  typedef CVector (*PositionCallback)(CActor* poActor);
  typedef float (*RadiusCallback)(CActor* poActor);
  // Called each frame after the scan.
  typedef void (*ProcessHook)(CAwareness* poAwareness, float dt);
  // Chooses the candidates: may fill the list (up to capacity, the count out) and answers
  // which set to scan.
  typedef EAwarenessSearchType (*SearchCallback)(CAwareness* poAwareness, CActor** apoList, int nCapacity,
                                                 int* pnCount);

  // One page's values: angles in degrees, distances in feet, times in seconds.
  struct STweaks {
    float fAlertTime = 5.0f;
    int nSightAxis = 3;  // +X, +Y, +Z, -X, -Y, -Z
    bool bSightConeEnable = true;
    bool bSightRaycastEnable = true;
    bool bSightUseBoneOrient = true;
    float afSightHeading[3] = {30.0f, 90.0f, 180.0f};  // per level
    float fSightPitchOffset = 0.0f;
    float afSightPitch[3] = {30.0f, 90.0f, 180.0f};
    float afSightDistance[3] = {50.0f, 75.0f, 100.0f};
    bool bTouchEnable = true;
    float afTouchRadius[3] = {2.0f, 4.0f, 6.0f};
    bool bHearingEnable = true;
    float afHearingRadius[3] = {20.0f, 40.0f, 60.0f};
  };
  static STweaks sGVar_aoTweaks[c_eAwarenessTweakPage_Count];

  // The "Awareness_Debug" page's values; nothing reads them.
  struct SDebugTweaks {
    bool bDebug = false;
    float fSightBoundLineRadius = 0.1f;
    float fSightPositionLineRadius = 0.3f;
    float fSightRaycastLineRadius = 0.2f;
    float fSoundDuration = 2.0f;
    float fSoundSphereRadiusMin = 0.5f;
    float fTextScale = 1.0f;
    int nTextX = 0;
    int nTextY = 0;
    int nTextLineSpacing = 50;
  };
  static SDebugTweaks sGVar_oDebug;

  // The tracking entry.
  struct SAwarenessInfo {
    bool bActive = false;
    CEntityHandle<CActor> hActor;  // empty for a remembered position or a gone actor
    ESense eSense = eSense_None;
    CVector vecPosition = CVector(0.0f, 0.0f, 0.0f);
    float fTimeLeft = 0.0f;
    float fTimeElapsed = 0.0f;
  };

  // init with nothing: no owner, page 0, unregistered.
  CAwareness();
  // Unregisters.
  virtual ~CAwareness();
  CAwareness(const CAwareness&) = delete;
  CAwareness& operator=(const CAwareness&) = delete;

  // Stores everything (the texts are not copied). A page above 3 warns and takes page 0.
  // With bRegister the awareness is registered, otherwise unregistered. Absent callbacks
  // mean: any actor of the class is trackable, positions are bounds centres, radius 0, no
  // hook, the hero list is scanned. A null trackable class lets every class through.
  void init(CActor* poOwner, int eTweakPage, bool bRegister, const char* szTrackableClass, const char* szSightBone,
            TrackableCallback pfTrackable, PositionCallback pfSightTargetPos, PositionCallback pfTouchPos,
            RadiusCallback pfTouchRadius, PositionCallback pfHearingPos, ProcessHook pfProcess,
            SearchCallback pfSearch);
  // Passive, nothing tracked, sight on; false (the error says why) without an owner.
  bool setup(String& error, CStrList& warnings);
  // The frame: scan, hook, timers, level.
  void process(float dt);

  // Registers (moving it to the end when already there); the 51st is refused with a
  // warning and hears nothing.
  void vRegister();
  void vUnregister();

  // Tests one candidate by touch and sight; trackAs (when given) is the actor tracked.
  bool bAttemptTracking(CActor* poCandidate, CActor* poTrackAs);
  bool bTrackActor(CActor* poActor, ESense eSense);
  bool bTrackPosition(const CVector& position, ESense eSense);
  // bTrackActor, then the level at once.
  bool bForceTrack(CActor* poActor, ESense eSense);
  // Drops a remembered position; a live tracked actor stays.
  void vClearAllTracking();

  bool bTracking(const CActor* poActor) const;
  CActor* poGetActor(int nEntry) const;
  bool bGetMostRecentPos(CVector& position) const;
  ESense eGetSenseTriggered(const CActor* poActor) const;
  float fGetTimeElapsed(const CActor* poActor) const;
  EAwareness eGetAwareness() const { return m_eAwareness; }
  CActor* poGetOwner() const { return m_hActor_Owner.ptr(); }
  int nGetTweakPage() const { return m_eTweakPage; }
  const STweaks& oGetTweaks() const { return sGVar_aoTweaks[m_eTweakPage]; }
  const SAwarenessInfo& oGetEntry() const { return m_oEntry; }

  // The sight ray from the eye to the actor's sight target; true when the page does not
  // ask for it.
  bool bLineOfSight(CActor* poActor);
  // Whether the actor counts: of the trackable class and approved by the callback.
  bool bTrackable(CActor* poActor) const;
  // Told every frame by the AI character whether the hero is in a paired animation (not
  // with a door); kept for the character's own use.
  void vSetHeroInPairedAnimation(bool bPaired) { m_bHeroInPairedAnimation = bPaired; }
  bool bHeroInPairedAnimation() const { return m_bHeroInPairedAnimation; }

  // Every registered listener whose page enables hearing and whose squared distance from
  // its hearing position to the sound is at most (its hearing radius)² + radius² tracks
  // the source by hearing, or remembers the position when there is none. A negative
  // radius is refused with a warning. The name is only a label.
  static void vSoundBroadcast(const char* szName, const CVector& position, float fRadius, CActor* poSource);

  static int nGetAwarenessInstances() { return s_nAwarenessInstances; }
  static CAwareness* poGetAwareness(int nAwareness);
  static CAwareness* poGetAwareness(const CActor* poActor);

  // Registers the four pages, the debug page and the sound radii.
  static void vSetupTweaks();
  // Registers one page; a page outside 0-3 or a null or empty name is fatal.
  static void vSetupTweakPage(int nTweakPage, const char* szTweakPage);

 private:
  EAwareness eComputeAwareness() const;
  bool bRegistered() const;
  bool bTouching(CActor* poCandidate) const;
  bool bSeeing(CActor* poCandidate);
  CVector vecGetEye() const;
  CVector vecGetSightTargetPos(CActor* poActor) const;
  CVector vecGetTouchPos(CActor* poActor) const;
  float fGetTouchRadius(CActor* poActor) const;
  CVector vecGetHearingPos(CActor* poActor) const;
  void vLoseEntry();
  void vScan();
  bool bHears(const CVector& position, float fRadius);

  static CAwareness* s_apoAwareness[AWARENESS_MAX_REGISTERED_INSTANCES];
  static int s_nAwarenessInstances;

  // What every frame's process reads and writes, first and side by side: a crowd's
  // awarenesses then cost two cache lines each rather than three.
  CEntityHandle<CActor> m_hActor_Owner;
  int m_eTweakPage = 0;
  EAwareness m_eAwareness = c_eAwareness_Passive;
  ProcessHook m_pfProcess = nullptr;
  SearchCallback m_pfSearch = nullptr;
  SAwarenessInfo m_oEntry;
  bool m_bHeroInPairedAnimation = false;
  bool m_bSightOn = false;
  const char* m_szSightBone = nullptr;
  PositionCallback m_pfSightTargetPos = nullptr;
  RadiusCallback m_pfTouchRadius = nullptr;
  PositionCallback m_pfTouchPos = nullptr;
  PositionCallback m_pfHearingPos = nullptr;
  const char* m_szTrackableClass = nullptr;
  TrackableCallback m_pfTrackable = nullptr;
};
