/*
 * Registers the game's entity and script classes at start-up from three constant tables of names
 * and function pointers. InitClass_ProjectSpecific drives it: it hands the actor class registry to
 * registerProjectClasses, which walks the game table and then the small table of placeable engine
 * classes; afterwards it runs three global registrations and the script array table. The tables
 * are only read, so the effects lie in what the initClass functions do. Row order is call order,
 * so a row can't be moved without checking the ancestors of its class.
 */
#include "game/flow/InitClassProjectSpecific.h"

#include "actors/AnimatedModel.h"
#include "actors/Barrier.h"
#include "actors/BoneSimActor.h"
#include "actors/BoxTest.h"
#include "actors/CameraPathActor.h"
#include "actors/CharacterBase.h"
#include "actors/ColorCurve.h"
#include "actors/Emitter.h"
#include "actors/FixedJointActor.h"
#include "actors/Glass.h"
#include "actors/LiteBulb.h"
#include "actors/PhysicsObjectBase.h"
#include "actors/Platform.h"
#include "actors/Prop.h"
#include "actors/Spinner.h"
#include "actors/SplinePath.h"
#include "actors/Trigger.h"
#include "actors/VolFog.h"
#include "actors/WaterActorBase.h"
#include "actors/WayPoint.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Actor.h"
#include "game/actors/AnimatedActor.h"
#include "game/actors/BCCharacter.h"
#include "game/actors/BoneSimActor.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/actors/Character.h"
#include "game/actors/LinePath.h"
#include "game/actors/MovingPlatform.h"
#include "game/actors/ScriptedPath.h"
#include "game/ai/AICharacter.h"
#include "game/ai/AINode.h"
#include "game/ai/AiSplinePath.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/DirerEreduze.h"
#include "game/enemies/Grunt.h"
#include "game/enemies/Kolrath.h"
#include "game/enemies/SyrelleSkorva.h"
#include "game/enemies/ShieldTarget.h"
#include "game/enemies/TrumboltZododi.h"
#include "game/enemies/VexlerBot.h"
// The soldiers beyond the basic one, the assassin and the scripted character.
#include "game/enemies/AdvancedGrunt.h"
#include "game/enemies/BatonGrunt.h"
#include "game/enemies/Commander.h"
#include "game/enemies/ScriptedCharacter.h"
#include "game/enemies/SkorvaAssassin.h"
#include "game/enemies/StrongGrunt.h"
#include "game/flow/ScriptArray.h"
#include "game/props/AISpawner.h"
#include "game/props/AnimatedSwitch.h"
#include "game/props/BreakableConsoles.h"
#include "game/props/CinematicSkeletonModel.h"
#include "game/props/DeflectiveProp.h"
#include "game/props/DoorActor.h"
#include "game/props/FlyingCameraHero.h"
#include "game/props/FocusPlatform.h"
#include "game/props/LaserReceiver.h"
#include "game/props/LineTrap.h"
#include "game/props/MegaMap.h"
#include "game/props/MissionIndicator.h"
#include "game/props/MorthaneBomb.h"
#include "game/props/MountableActor.h"
#include "game/props/NodeMesh.h"
#include "game/props/MultiStateSwitch.h"
#include "game/props/MultiStateSwitchKinds.h"
#include "game/props/OrvantaBarrier.h"
#include "game/props/PickupGlobals.h"
#include "game/props/PickupKinds.h"
#include "game/props/ProtectiveBars.h"
#include "game/props/SonicPylon.h"
#include "game/props/SoundEmitter.h"
#include "game/props/ExplosivePhysicsObject.h"
#include "game/props/FallingPhysicsObject.h"
#include "game/props/PhysicsObject.h"
#include "game/props/Spawner.h"
#include "game/props/UlbrekVexlerTV.h"
#include "game/props/VexlerChallenge.h"
#include "game/props/WallSpeaker.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/DisarmableGuns.h"
#include "game/weapons/GunKinds.h"
#include "game/weapons/GunKolrath.h"
#include "game/weapons/GunMorthaneSub.h"
#include "game/weapons/GunSonicCannon.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/MountableActorShot.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/ShotKinds.h"
#include "game/weapons/ShotKolrath.h"
#include "game/weapons/ShotSyrelleDisc.h"
#include "game/weapons/SyrelleGrenade.h"
#include "game/weapons/TurretBase.h"
#include "game/weapons/TurretKinds.h"
#include "game/weapons/TrumboltGrenade.h"
#include "game/weapons/WeaponBase.h"
#include "platform/sound/WwiseEnvironment.h"

// Each row takes the address of a static initClass with the signature of pfnInitClass, so a
// registration of another form doesn't compile here. One slip does compile: if a class declares no
// initClass of its own, the expression finds the one it inherits, and the row runs the parent's
// registration again instead of the child's. A new class therefore needs its own initClass, its
// header above, a row below its last ancestor and a new total in the static_assert.
const SProjectClassEntry gProjectClassTable[] = {
    {"CActor", &CActor::initClass},
    {"CFlyingCameraHero", &CFlyingCameraHero::initClass},
    {"CBarrier", &CBarrier::initClass},
    {"COrvantaBarrier", &COrvantaBarrier::initClass},
    {"CBoneSimActorBase", &CBoneSimActorBase::initClass},
    {"CBoneSimActor", &CBoneSimActor::initClass},
    {"CBoxTest", &CBoxTest::initClass},
    {"CCharacterBase", &CCharacterBase::initClass},
    {"CCharacter", &CCharacter::initClass},
    {"CAnimatedActor", &CAnimatedActor::initClass},
    {"CCinematicSkeletonModel", &CCinematicSkeletonModel::initClass},
    {"CEmitter", &CEmitter::initClass},
    {"CFixedJointActor", &CFixedJointActor::initClass},
    {"CGlass", &CGlass::initClass},
    {"CLiteBulb", &CLiteBulb::initClass},
    {"CPhysicsObjectBase", &CPhysicsObjectBase::initClass},
    {"CPhysicsObject", &CPhysicsObject::initClass},
    {"CExplosivePhysicsObject", &CExplosivePhysicsObject::initClass},
    {"CFallingPhysicsObject", &CFallingPhysicsObject::initClass},
    {"CLineTrap", &CLineTrap::initClass},
    {"CSplinePath", &CSplinePath::initClass},
    {"CCameraPathActor", &CCameraPathActor::initClass},
    {"CPlatform", &CPlatform::initClass},
    {"CProp", &CProp::initClass},
    {"CDeflectiveProp", &CDeflectiveProp::initClass},
    {"CAnimatedModel", &CAnimatedModel::initClass},
    {"CSpinner", &CSpinner::initClass},
    {"CSoundEmitter", &CSoundEmitter::initClass},
    {"CTrigger", &CTrigger::initClass},
    {"CWaterActorBase", &CWaterActorBase::initClass},
    {"CWaterActor", &CWaterActor::initClass},
    {"CWayPoint", &CWayPoint::initClass},
    {"CFocusPlatform", &CFocusPlatform::initClass},
    {"CWeaponBase", &CWeaponBase::initClass},
    {"CAdvancedRifle", &CAdvancedRifle::initClass},
    {"CAssassinSword", &CAssassinSword::initClass},
    {"CBaton", &CBaton::initClass},
    {"CGaussRifle", &CGaussRifle::initClass},
    {"CSyrelleGrenade", &CSyrelleGrenade::initClass},
    {"CMeleeBerserker", &CMeleeBerserker::initClass},
    {"CMeleeHarvik", &CMeleeHarvik::initClass},
    {"CMeleeHarvikFoot", &CMeleeHarvikFoot::initClass},
    {"CMeleeEnraged", &CMeleeEnraged::initClass},
    {"CMeleeEnragedFriendly", &CMeleeEnragedFriendly::initClass},
    {"CBerserkerEnraged", &CBerserkerEnraged::initClass},
    {"CBerserkerEnragedFriendly", &CBerserkerEnragedFriendly::initClass},
    {"CMeleeTrumbolt", &CMeleeTrumbolt::initClass},
    {"CMeleeDirerEreduze", &CMeleeDirerEreduze::initClass},
    {"CMeleeStrongGrunt", &CMeleeStrongGrunt::initClass},
    {"CMeleeStrongEnraged", &CMeleeStrongEnraged::initClass},
    {"CMeleeDrevlin", &CMeleeDrevlin::initClass},
    {"CMeleeThrowBody", &CMeleeThrowBody::initClass},
    {"CMeleeVexlerBot", &CMeleeVexlerBot::initClass},
    {"CMeleeVexlerMecha", &CMeleeVexlerMecha::initClass},
    {"CGunKolrath", &CGunKolrath::initClass},
    {"CGunSyrelle", &CGunSyrelle::initClass},
    {"CGunTrumboltGrenade", &CGunTrumboltGrenade::initClass},
    {"CGunMorthaneSub", &CGunMorthaneSub::initClass},
    {"CGunSonicCannon", &CGunSonicCannon::initClass},
    {"CGunDrevlin", &CGunDrevlin::initClass},
    {"CLuger", &CLuger::initClass},
    {"CMP40", &CMP40::initClass},
    {"CThompson", &CThompson::initClass},
    {"CAreaOfEffect", &CAreaOfEffect::initClass},
    {"CAreaOfEffect_AdvancedGrunt", &CAreaOfEffect_AdvancedGrunt::initClass},
    {"CAreaOfEffect_Berserker", &CAreaOfEffect_Berserker::initClass},
    {"CAreaOfEffect_KolrathGroundPound", &CAreaOfEffect_KolrathGroundPound::initClass},
    {"CAreaOfEffect_KolrathJetBootCrush", &CAreaOfEffect_KolrathJetBootCrush::initClass},
    {"CAreaOfEffect_Syrelle", &CAreaOfEffect_Syrelle::initClass},
    {"CAreaOfEffect_SyrelleGrenade", &CAreaOfEffect_SyrelleGrenade::initClass},
    {"CAreaOfEffect_Mortar", &CAreaOfEffect_Mortar::initClass},
    {"CAreaOfEffect_TrumboltGrenade", &CAreaOfEffect_TrumboltGrenade::initClass},
    {"CAreaOfEffect_TrumboltMortar", &CAreaOfEffect_TrumboltMortar::initClass},
    {"CAreaOfEffect_MorthaneSub", &CAreaOfEffect_MorthaneSub::initClass},
    {"CAreaOfEffect_Drevlin", &CAreaOfEffect_Drevlin::initClass},
    {"CAreaOfEffect_DrevlinWounded", &CAreaOfEffect_DrevlinWounded::initClass},
    {"CAreaOfEffect_VexlerArtillery", &CAreaOfEffect_VexlerArtillery::initClass},
    {"CAreaOfEffect_VexlerCavalry", &CAreaOfEffect_VexlerCavalry::initClass},
    {"CAreaOfEffect_VexlerSpotlight", &CAreaOfEffect_VexlerSpotlight::initClass},
    {"CShotBase", &CShotBase::initClass},
    {"CShotKolrath", &CShotKolrath::initClass},
    {"CShotSyrelleDisc", &CShotSyrelleDisc::initClass},
    {"CTrumboltGrenade", &CTrumboltGrenade::initClass},
    {"CMachineTurretShot", &CMachineTurretShot::initClass},
    {"CHeatSeekingTurretShot", &CHeatSeekingTurretShot::initClass},
    {"CAdvancedRifleShot", &CAdvancedRifleShot::initClass},
    {"CGunSyrelleShot", &CGunSyrelleShot::initClass},
    {"CGunMorthaneSubShot", &CGunMorthaneSubShot::initClass},
    {"CGunSonicCannonShot", &CGunSonicCannonShot::initClass},
    {"CGunDrevlinShot", &CGunDrevlinShot::initClass},
    {"CLugerShot", &CLugerShot::initClass},
    {"CMP40Shot", &CMP40Shot::initClass},
    {"CRocketTurretShot", &CRocketTurretShot::initClass},
    {"CMountableActorShot", &CMountableActorShot::initClass},
    {"CGaussRifleShot", &CGaussRifleShot::initClass},
    {"CTurretBase", &CTurretBase::initClass},
    {"CMachineTurret", &CMachineTurret::initClass},
    {"CMortarTurret", &CMortarTurret::initClass},
    {"CLaserTurret", &CLaserTurret::initClass},
    {"CRocketTurret", &CRocketTurret::initClass},
    {"CHeatSeekingTurret", &CHeatSeekingTurret::initClass},
    {"CProjectile_Base", &CProjectile_Base::initClass},
    {"CBeamBase", &CBeamBase::initClass},
    {"CTurretLaserBeam", &CTurretLaserBeam::initClass},
    {"CBeamMorthaneSub", &CBeamMorthaneSub::initClass},
    {"CBeamDrevlin", &CBeamDrevlin::initClass},
    {"CBeamVexlerMecha", &CBeamVexlerMecha::initClass},
    {"CBeamVexlerSpotlight", &CBeamVexlerSpotlight::initClass},
    {"CPickup", &CPickup::initClass},
    {"CPickupChallenge", &CPickupChallenge::initClass},
    {"CPickupExperience", &CPickupExperience::initClass},
    {"CPickupFocus", &CPickupFocus::initClass},
    {"CPickupHealth", &CPickupHealth::initClass},
    {"CPickupRelic", &CPickupRelic::initClass},
    {"CPickupInvincible", &CPickupInvincible::initClass},
    {"CPickupInvisible", &CPickupInvisible::initClass},
    {"CPickupSonicBlast", &CPickupSonicBlast::initClass},
    {"CBCCharacter", &CBCCharacter::initClass},
    {"CHarvik", &CHarvik::initClass},
    {"CShield", &CShield::initClass},
    {"CAICharacter", &CAICharacter::initClass},
    {"CGrunt", &CGrunt::initClass},
    {"CAdvancedGrunt", &CAdvancedGrunt::initClass},
    {"CAlliedSoldier", nullptr},
    {"CBatonGrunt", &CBatonGrunt::initClass},
    {"CBerserker", &CBerserker::initClass},
    {"CPelko", nullptr},
    {"CCommander", &CCommander::initClass},
    {"CSkorvaAssassin", &CSkorvaAssassin::initClass},
    {"CKolrath", &CKolrath::initClass},
    {"CSyrelleSkorva", &CSyrelleSkorva::initClass},
    {"CTrumboltZododi", &CTrumboltZododi::initClass},
    {"CPOW", nullptr},
    {"CMorthaneSubBase", nullptr},
    {"CMorthaneSub", nullptr},
    {"CMorthaneSubPart", nullptr},
    {"CScriptedCharacter", &CScriptedCharacter::initClass},
    {"CDirerEreduze", &CDirerEreduze::initClass},
    {"CStrongGrunt", &CStrongGrunt::initClass},
    {"CDrevlin", nullptr},
    {"CDrevlinSimple", nullptr},
    {"CVexlerBot", &CVexlerBot::initClass},
    {"CVexlerMechaBase", nullptr},
    {"CVexlerMecha", nullptr},
    {"CMountableActor", &CMountableActor::initClass},
    {"CAnimatedSwitch", &CAnimatedSwitch::initClass},
    {"CMultiStateSwitch", &CMultiStateSwitch::initClass},
    {"CFloorLever", &CFloorLever::initClass},
    {"CToggleTimerButton", &CToggleTimerButton::initClass},
    {"CPressurePlate", &CPressurePlate::initClass},
    {"CArmoredCase", &CArmoredCase::initClass},
    {"CDispenser", &CDispenser::initClass},
    {"CPowerBox", &CPowerBox::initClass},
    {"CSteamValve", &CSteamValve::initClass},
    {"CMorthaneBomb", &CMorthaneBomb::initClass},
    {"CWallSpeaker", &CWallSpeaker::initClass},
    {"CLaserReceiver", &CLaserReceiver::initClass},
    {"CSonicPylon", &CSonicPylon::initClass},
    {"CProtectiveBars", &CProtectiveBars::initClass},
    {"CRelicChest", &CRelicChest::initClass},
    {"CSerumStation", &CSerumStation::initClass},
    {"CMegaMap", &CMegaMap::initClass},
    {"CUlbrekVexlerTVBase", &CUlbrekVexlerTVBase::initClass},
    {"CUlbrekVexlerTV", &CUlbrekVexlerTV::initClass},
    {"CVexlerChallenge", &CVexlerChallenge::initClass},
    {"CVexlerTarget", &CVexlerTarget::initClass},
    {"CDoorActor", &CDoorActor::initClass},
    {"CIronDoor", &CIronDoor::initClass},
    {"CLinePath", &CLinePath::initClass},
    {"CBerserkerNodeGroup", &CBerserkerNodeGroup::initClass},
    {"CSpawner", &CSpawner::initClass},
    {"CSpawnerAI", &CSpawnerAI::initClass},
    {"CScriptedPath", &CScriptedPath::initClass},
    {"CColorCurve", &CColorCurve::initClass},
    {"CColorCurveHDR", &CColorCurveHDR::initClass},
    {"CMissionIndicator", &CMissionIndicator::initClass},
    {"CNodeMesh", &CNodeMesh::initClass},
    {"CMovingPlatformPath", &CMovingPlatformPath::initClass},
    {"CMovingPlatform", &CMovingPlatform::initClass},
    {"CShieldTarget", &CShieldTarget::initClass},
    {"CWwiseEnvironment", &CWwiseEnvironment::initClass},
};
// The count comes from the array itself, so the loop in registerProjectClasses follows the table
// when rows come or go. sizeof works because the full definition is just above; the header
// declares the array without a size, so code elsewhere needs this constant to know where the table
// ends. The header's extern declarations matter for linkage too: a namespace-scope const is
// private to its source file in C++ unless an earlier declaration makes it extern.
const int kProjectClassCount = static_cast<int>(sizeof(gProjectClassTable) / sizeof(gProjectClassTable[0]));
// Stops the build when a row is added or lost unnoticed. Rows with a null function count too: 10
// of the 181 have one, so registerProjectClasses makes 171 calls from this table. The check sees
// only the number of rows, so putting a child above its parent, or replacing one row by a copy of
// another, still builds.
static_assert(sizeof(gProjectClassTable) / sizeof(gProjectClassTable[0]) == 181, "the game has 181 entity classes");

// These functions take no registry, so their addresses don't fit the rows of SProjectClassEntry
// and need a row type of their own. The loop that reads this table calls each row without a null
// test, so every row must carry a real function. CScriptArrayBase has to stay first, since the
// other three refer to it when they register.
const SProjectScriptClassEntry gProjectScriptClassTable[] = {
    {"CScriptArrayBase", &CScriptArrayBase::initClass},
    {"CScriptArrayFloat", &CScriptArrayFloat::initClass},
    {"CScriptArrayInt", &CScriptArrayInt::initClass},
    {"CScriptArrayVector", &CScriptArrayVector::initClass},
};
// Comes to 4 with the rows above. No static_assert guards this number, so a change in the number
// of rows passes the build without notice.
const int kProjectScriptClassCount =
    static_cast<int>(sizeof(gProjectScriptClassTable) / sizeof(gProjectScriptClassTable[0]));

// These three rows use the row type and the registry of the game table but stay outside its total
// of 181, so adding one here leaves the static_assert alone. They are registered after the whole
// game table, so no class of that table may have one of them as an ancestor: the parent's
// properties wouldn't be there yet to copy.
const SProjectClassEntry gPlaceableEngineClassTable[] = {
    {"CVolFog", &CVolFog::initClass},
    {"CAiSplinePath", &CAiSplinePath::initClass},
    {"CAINode", &CAINode::initClass},
};
// Comes to 3 here. The cast turns the unsigned quotient into the int that the loop counter has,
// which avoids a comparison of signed with unsigned in the loop.
const int kPlaceableEngineClassCount =
    static_cast<int>(sizeof(gPlaceableEngineClassTable) / sizeof(gPlaceableEngineClassTable[0]));

// Walks both tables from first to last with the same registry. szName isn't read here: initClass
// receives only the registry, so changing the text of a row doesn't rename the class that gets
// registered. The functions return nothing, so the loops can't react to a failed registration and
// go on with the next row.
void registerProjectClasses(CEntityClassTypeRegistry* registry) {
  // The null test is what lets a row hold a name without a registration. CAlliedSoldier, for
  // example, is passed over and the loop goes on with CBatonGrunt; without the test the call would
  // go through a null pointer. A skipped class gets nothing into the registry from this loop, so a
  // later row can't count on inheriting properties from it.
  for (int i = 0; i < kProjectClassCount; ++i)
    if (gProjectClassTable[i].pfnInitClass != nullptr) gProjectClassTable[i].pfnInitClass(registry);
  // There is no null test here, so this table can't hold a place with nullptr as the game table
  // does. The game's classes are registered by now, so a row here may have any registered one of
  // them as an ancestor.
  for (int i = 0; i < kPlaceableEngineClassCount; ++i) gPlaceableEngineClassTable[i].pfnInitClass(registry);
}

// Nothing records that the registration has run, so a second call would go through every initClass
// again. CMission has no row in the tables because it isn't an entity; its script class is
// exported by MissionGlobals::initClass, which isn't part of this sequence.
void InitClass_ProjectSpecific() {
  // The precondition of registerProjectClasses passes on to this function: gActorClassRegistry
  // must already hold CEntity and CActorBase, or the classes at the head of the table would have
  // no registered ancestor to copy properties from.
  registerProjectClasses(gActorClassRegistry);
  // This call and the next two take no registry and have no row in a table, so editing the tables
  // doesn't affect them. Each has to be added or removed here by hand.
  PickupGlobals::initClass();
  PickupGlobalFunctions::initClass();
  UlbrekVexlerTVGlobalFunctions::initClass();
  // Goes through the rows in order, which makes CScriptArrayBase the first script array class to
  // register.
  for (int i = 0; i < kProjectScriptClassCount; ++i) gProjectScriptClassTable[i].pfnInitClass();
}
