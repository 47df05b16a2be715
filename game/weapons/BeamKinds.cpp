/*
 * Registers five beam classes as children of CBeamBase and gives them the effects and switches in
 * which they differ; rays, damage and drawing stay in the base. Constructors store effect names,
 * and the process overrides wrap CBeamBase::process: what must count for this frame goes before
 * the call, what needs the frame's result goes after it. In the robot's beam m_bMiniGame chooses
 * between normal and contest effects, and setup returns it to normal.
 */
#include "game/weapons/BeamKinds.h"

#include "core/String.h"
#include "framework/GameBase.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/enemies/VexlerMecha.h"
#include "game/hero/Harvik.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

namespace {

const char kVexlerMuzzleVFX[] = "Weapon\\Muzzle\\Laser\\VexlerLaserMuzzle.lxa";
const char kVexlerDeflectVFX[] = "Hits\\Block\\Block_Baton_Grunt.lxa";

// Each T gets its own static entry, built on the first call, so registration does not depend on
// the order of static initialisation between source files. The name counts only on that first
// call.
template <class T>
CEntityClassType& beamKindEntry(const char* name) {
  static CEntityClassType type(name, &T::CreateFunc, &T::fileVersion, 1, &CBeamBase::registryEntry(), sizeof(T),
                               nullptr);
  return type;
}

template <class T>
void registerBeamKind(CEntityClassTypeRegistry* registry, const char* name) {
  T::registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass(name, "CBeamBase", -1);
}

}  // namespace

// #Name turns the class name into the registered string, so the registry and the script export
// cannot disagree. A new beam needs a line below as well as the declaration macro in its class.
#define BEAM_KIND_DEFINITION(Name)                                                                              \
  int Name::fileVersion = 1;                                                                                   \
  CEntityClassType& Name::registryEntry() { return beamKindEntry<Name>(#Name); }                               \
  void Name::initClass(CEntityClassTypeRegistry* registry) { registerBeamKind<Name>(registry, #Name); }

BEAM_KIND_DEFINITION(CTurretLaserBeam)
BEAM_KIND_DEFINITION(CBeamMorthaneSub)
BEAM_KIND_DEFINITION(CBeamDrevlin)
BEAM_KIND_DEFINITION(CBeamVexlerMecha)
BEAM_KIND_DEFINITION(CBeamVexlerSpotlight)

#undef BEAM_KIND_DEFINITION

// ---- The laser turret's beam ----------------------------------------------------------------

CTurretLaserBeam::CTurretLaserBeam() {
  m_vfxStart.setEffectName("Weapon\\Muzzle\\Laser\\Constant1.lxa");
  m_vfxEnd.setEffectName("Weapon\\Hits\\Laser\\LaserHit_Constant.lxa");
}

void CTurretLaserBeam::process(float dt) {
  // It may be enabled after its turret ran this frame: be drawn from this frame on.
  if ((getActorFlags() & kFlagListedForRendering) == 0) {
    // The list change is raised only when the flag was clear, so a beam already listed does not
    // ask for it every frame.
    setActorFlags(getActorFlags() | kFlagListedForRendering);
    if (gGameBase != nullptr) gGameBase->m_bActorListChanged = true;
  }
  CBeamBase::process(dt);
}

// ---- The bosses' beams ------------------------------------------------------------------------

CBeamMorthaneSub::CBeamMorthaneSub() { m_vfxEnd.setEffectName("Weapon\\Hits\\Laser\\LaserHitRed_Constant.lxa"); }

CBeamDrevlin::CBeamDrevlin() { m_vfxEnd.setEffectName("Weapon\\Hits\\Electric\\ElectrictHit_2.lxa"); }

const char* const CBeamVexlerMecha::c_szVexlerMiniGameVFX = "Weapon\\Muzzle\\Laser\\VexlerLaserTug.lxa";

CBeamVexlerMecha::CBeamVexlerMecha() {
  m_vfxStart.setEffectName(kVexlerMuzzleVFX);
  m_vfxEnd.setEffectName("Weapon\\Hits\\Laser\\VexlerLaserHit.lxa");
  m_vfxDeflect.setEffectName(kVexlerDeflectVFX);
  m_bOrientEndEffect = true;
}

// A contest replaces the start effect's name and clears the deflect effect's, so both are restored
// here; otherwise a beam set up again would keep the tug effect. The end effect is never renamed
// by process and needs no restoring.
bool CBeamVexlerMecha::setup(String& error, CStrList& warnings) {
  m_vfxStart.setEffectName(kVexlerMuzzleVFX);
  m_vfxDeflect.setEffectName(kVexlerDeflectVFX);
  m_bMiniGame = false;
  if (!gFx.cacheEffect(c_szVexlerMiniGameVFX, error, warnings)) return false;
  return CBeamBase::setup(error, warnings);
}

// The contest names are set before the base frame so that it already runs with them. Clearing
// m_bMiniGame alone does not bring the muzzle effect back, because nothing in this method restores
// it.
void CBeamVexlerMecha::process(float dt) {
  if (m_bMiniGame) {
    m_vfxStart.setEffectName(c_szVexlerMiniGameVFX);
    m_vfxDeflect.setEffectName(nullptr);
  }
  CBeamBase::process(dt);
  if (!m_bMiniGame || m_bDead) return;
  // The contest: the robot keeps the beam between the hero's shield and its part, and the
  // tug effect stands as far along it as the hero has pushed.
  if (CVexlerMecha* mecha = dynamic_cast<CVexlerMecha*>(poGetOwner())) mecha->vSetMiniGameBeamStartEndPoints(true);
  const CHarvik* hero = dynamic_cast<const CHarvik*>(gHeroList[0]);
  // The ends are read after the robot has placed them, or the effect would trail the beam.
  // Progress 0.25 on a beam of 8 ft puts it 2 ft from the start; without a hero it stays at the
  // start.
  m_vfxStart.setPos(CActor::vecLerp(m_vecStart, m_vecEnd, hero ? hero->fGetMiniGameProgress() : 0.0f));
}

CBeamVexlerSpotlight::CBeamVexlerSpotlight() { m_bCollide = false; }

void CBeamVexlerSpotlight::process(float dt) {
  // Refilled before the base frame, so whatever that frame takes off never adds up.
  m_fLife = kSpotlightLife;
  CBeamBase::process(dt);
  // It never strikes: its job is to shine between the ends its owner sets.
  if (m_fLength > 0.0f && m_fAlpha > 0.0f) vNoteAct(eActShowed);
}
