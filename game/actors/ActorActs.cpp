#include "game/actors/ActorActs.h"

#include "core/CString.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/OutStream.h"

#include <cstring>

namespace {

const char* const kActNames[eActCount] = {"attacked", "fired",   "blew",    "moved", "spawned", "triggered",
                                         "showed",   "sounded", "blocked", "held",  "hit",     "collected"};

constexpr unsigned bit(EActorAct act) { return 1u << act; }

// What a placed thing that is neither fighter, weapon nor mover is for is what its class
// notes of itself: a switch thrown, a bulb lit, a speaker heard, a barrier in someone's way,
// a weld holding, a pane shattered, a spawner's spawn.
constexpr unsigned kOwnActs = bit(eActBlew) | bit(eActSpawned) | bit(eActTriggered) | bit(eActShowed) |
                              bit(eActSounded) | bit(eActBlocked) | bit(eActHeld);

// Each kind's own job, by class: a class takes the entry of its nearest ancestor listed (its
// own first). Firing is never a job by itself: a gun is for hitting, its shots' hits are its
// own, and a fighter's job is an attack of its that struck (a blow, a shot, a beam or a
// blast). Motion is the job only of what is there to move or to be moved: platforms and
// spinners, what rides a path, what falls, vehicles, the camera hero, models that play.
struct SJob {
  const char* szKind;
  unsigned mActs;
};
const SJob kJobs[] = {
    {"CActor", kOwnActs},
    // Fighters: the hero, the enemies, their allies and the bosses.
    {"CBCCharacter", bit(eActAttacked)},
    {"CMorthaneSubBase", bit(eActAttacked)},
    {"CVexlerMechaBase", bit(eActAttacked)},
    // Fighters that do not fight: the scripted character walks the route it is given, the
    // laser boss's figure walks where the villain must be seen, the allied soldier runs where
    // the script sends him and fires bursts for the picture, the prisoner is freed.
    {"CScriptedCharacter", bit(eActMoved)},
    {"CDrevlinSimple", bit(eActMoved)},
    {"CAlliedSoldier", bit(eActMoved) | bit(eActShowed)},
    {"CPOW", bit(eActTriggered)},
    // Weapons, shots, beams, turrets, the mountable gun and the line trap strike; the shield
    // strikes when thrown and turns blows, shots and beams aside when held.
    {"CWeaponBase", bit(eActHit)},
    {"CShotBase", bit(eActHit)},
    {"CProjectile_Base", bit(eActHit)},
    {"CTurretBase", bit(eActHit)},
    {"CMountableActor", bit(eActHit)},
    {"CLineTrap", bit(eActHit)},
    {"CShield", bit(eActHit) | bit(eActBlocked)},
    // The robot's spotlight never strikes: it shines.
    {"CBeamVexlerSpotlight", bit(eActShowed)},
    // Areas and explosives blow.
    {"CAreaOfEffect", bit(eActBlew)},
    {"CExplosivePhysicsObject", bit(eActBlew)},
    // A pickup is there to be collected.
    {"CPickup", bit(eActCollected)},
    // Movers.
    {"CPlatform", bit(eActMoved)},
    {"CMovingPlatform", bit(eActMoved)},
    {"CSpinner", bit(eActMoved)},
    {"CCameraPathActor", bit(eActMoved)},
    // What falls is there to fall, and to hurt what is around the floor below it as it breaks.
    {"CFallingPhysicsObject", bit(eActMoved) | bit(eActHit)},
    {"CVehicle", bit(eActMoved)},
    {"CFlyingCameraHero", bit(eActMoved) | bit(eActTriggered)},
    {"CAnimatedModel", bit(eActMoved)},
    {"CBoneSimActorBase", bit(eActMoved)},
    {"CBoxTest", bit(eActMoved)},
    {"CCinematicSkeletonModel", bit(eActMoved)},
    {"CWaterActorBase", bit(eActMoved) | bit(eActHeld)},
};

// One entry a class that has had an actor act; the registry holds a few hundred classes, and
// an entry is looked for once an actor, at its first act.
struct SClassActed {
  const CEntityClassType* poType;
  int nActed;
};
const int kMaxClasses = 512;
SClassActed s_aClassActed[kMaxClasses];
int s_nClassActed = 0;

}  // namespace

bool SActorActs::bAny() const {
  for (int count : m_anCount)
    if (count != 0) return true;
  return false;
}

void SActorActs::vAppendText(String& text) const {
  for (int act = 0; act < eActCount; ++act)
    if (m_anCount[act] != 0) text += FastString(" %s %d", kActNames[act], m_anCount[act]);
}

unsigned nActorJobActs(const CEntityClassType* type) {
  for (; type != nullptr; type = type->getParent())
    for (const SJob& job : kJobs)
      if (std::strcmp(job.szKind, type->getName()) == 0) return job.mActs;
  return kOwnActs;
}

void vAppendJobText(unsigned mActs, String& text) {
  const char* separator = "";
  for (int act = 0; act < eActCount; ++act) {
    if ((mActs & (1u << act)) == 0) continue;
    text += FastString("%s%s", separator, kActNames[act]);
    separator = " or ";
  }
}

int nActorClassActed(const CEntityClassType* type) {
  for (int i = 0; i < s_nClassActed; ++i)
    if (s_aClassActed[i].poType == type) return s_aClassActed[i].nActed;
  return 0;
}

void vActorClassNoteActed(const CEntityClassType* type) {
  for (int i = 0; i < s_nClassActed; ++i) {
    if (s_aClassActed[i].poType != type) continue;
    ++s_aClassActed[i].nActed;
    return;
  }
  // The table has room for every class the registry can hold.
  if (s_nClassActed == kMaxClasses) return;
  s_aClassActed[s_nClassActed++] = {type, 1};
}

void vReportActorClassTallies() {
  const CEntityClassTypeRegistry& registry = theActorClassRegistry();
  for (int i = 0; i < registry.getCount(); ++i) {
    const CEntityClassType* type = registry.findByIndex(i);
    // Every class the registry can create, made in this run or not: a class never made is as
    // idle as one whose actors did nothing.
    if (!type || !type->getFactory()) continue;
    DynamicString job;
    vAppendJobText(nActorJobActs(type), job);
    gOutStreamDebug.printf("Class %s created %d acted %d job %s\n", type->getName(), type->getCreatedCount(),
                           nActorClassActed(type), static_cast<const char*>(job));
  }
}
