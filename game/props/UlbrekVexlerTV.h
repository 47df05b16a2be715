// The villain's screen hanging in some levels: its face turns after the hero within the
// limits of the "UlbrekVexlerTV" tweak page, level scripts make every live screen play a
// named animation, and one hit from anything smashes it for good (its "may process" flag
// cleared, the broken part shown), raising its death event.
//
// Saved state: one byte, true when destroyed, before the actor's own record. A screen
// saved destroyed is smashed again silently on its first frame after the load.
#pragma once

#include "anim/DeformableModelPoser.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "platform/sound/HSound.h"
#include "script/EventCommand.h"

struct dxGeom;

// The abstract base the screens are registered under (no properties of its own).
class CUlbrekVexlerTVBase : public CActor, public IDeformableModelPoser {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CUlbrekVexlerTV : public CUlbrekVexlerTVBase {
 public:
  static CEntity* create() { return new CUlbrekVexlerTV; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CUlbrekVexlerTVBase), its properties and its tweak page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void vSetupTweaks();
  static int fileVersion;

  static const char* const kIdleAnimation;

  // The face's limits in degrees and the fraction of the remaining difference it closes
  // each frame.
  static float s_fPitchMin;
  static float s_fPitchTotal;
  static float s_fHeadingMin;
  static float s_fHeadingTotal;
  static float s_fLerp;

  CUlbrekVexlerTV();
  ~CUlbrekVexlerTV() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Queries of purposes 0, 2, 4, 5 and 7 against the bounding box; no hit otherwise.
  bool collideWithMe(CCollisionInfo& info) override;
  // Any hit smashes a live screen; always taken.
  bool getHurt(SDamageInfo& damage) override;
  // "smashed" or "watching".
  bool bReportState(String& state) const override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  CGameModelInstance* poGetGameModelInstance() override { return &m_oModelInstance; }
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModelInstance; }

  bool bDestroyed() const { return (getActorFlags() & kFlagMayProcess) == 0; }
  // Plays the skeleton's animation of that index on channel 0, blended in.
  void vPlayAnimationIndex(int index);

  CEventCommand m_oEventCommand_Death;
  bool m_bCreateGeom;

 private:
  void vPlayIdle();
  // The face turned toward the first hero, within the tweaked limits.
  void vAim();
  // Broken part shown, face hidden, no longer processed or a shield target.
  void vShowDestroyed();
  void vDestroyGeom();

  CGameModelInstance m_oModelInstance;
  HSound m_hDeathSound;
  bool m_bDieFromLoadState;
  dxGeom* m_poGeom;
};

// The script's way to every screen at once.
class UlbrekVexlerTVGlobalFunctions {
 public:
  // Exports "vVexlerTVPlayAnimation" and "vVexlerTVPlayIdleAnimation".
  static void initClass();
};

// The first live screen in the actor list looks the animation up; when its skeleton has
// it, that screen and every later live one play it. Otherwise nothing plays anywhere.
void vVexlerTVPlayAnimation(const char* szAnimation);
void vVexlerTVPlayIdleAnimation();
