// The fifteen area-of-effect classes: their class records, the page and effects each
// picks, and the refinements of the grunt's, the brute's, the mortars', the armoured
// enemy's, the submarine's and the robot's spotlight areas.
#include "game/weapons/AreaOfEffectKinds.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/GameModelInstance.h"
#include "game/ai/AICharacter.h"
#include "game/flow/PersistentData.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

namespace {

// Registers an area class under "CAreaOfEffect".
void vRegisterAreaOfEffectKind(CEntityClassType& type, CEntityClassTypeRegistry* registry, const char* name,
                               size_t size) {
  // Registration with the engine's registry needs only the type entry, because that entry already
  // carries its parent. The script export on the next line takes the parent by name instead, so
  // the literal there must agree with the parent passed in each registryEntry().
  type.registerClass(registry);
  // The script side takes the object size as an int, hence the narrowing cast from size_t. The
  // name is a separate argument from the type entry, so nothing checks that the two belong to the
  // same class.
  OstrelVirtualMachine::exportClass(name, "CAreaOfEffect", static_cast<int>(size));
}

}  // namespace

// ---- CAreaOfEffect_AdvancedGrunt ----

int CAreaOfEffect_AdvancedGrunt::fileVersion = 1;

// Makes a bare object: the constructor picks the page and the effect names, while setup() is a
// separate step that must succeed before the area is used.
CEntity* CAreaOfEffect_AdvancedGrunt::CreateFunc() { return new CAreaOfEffect_AdvancedGrunt; }

// The entry is a function-local static, so it is built on the first call and shared by later ones.
// Evaluating its arguments calls the base class's registryEntry(), which guarantees that the
// parent entry exists first, whatever order the classes are registered in.
CEntityClassType& CAreaOfEffect_AdvancedGrunt::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_AdvancedGrunt", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_AdvancedGrunt), nullptr);
  return type;
}

// The string and the sizeof must both name this class. They are typed by hand here and again in
// registryEntry(), so a renamed class needs every copy changed together, and callers of poCreate
// that pass the name as text as well.
void CAreaOfEffect_AdvancedGrunt::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_AdvancedGrunt",
                            sizeof(CAreaOfEffect_AdvancedGrunt));
}

// The page and the effects are set in the constructor because setup() caches the effects and reads
// the page afterwards. A recycled area goes through setup() again but not through this
// constructor, so these choices hold for the object's whole life.
CAreaOfEffect_AdvancedGrunt::CAreaOfEffect_AdvancedGrunt() {
  vSetTweakPage(eAreaOfEffectTweakPage_AdvancedGrunt);
  // The names are kept as pointers and not copied, so they must be string literals or other text
  // that outlives the area.
  vSetEffects("Explosion\\ArcCombust.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- CAreaOfEffect_Berserker ----

int CAreaOfEffect_Berserker::fileVersion = 1;

CEntity* CAreaOfEffect_Berserker::CreateFunc() { return new CAreaOfEffect_Berserker; }

CEntityClassType& CAreaOfEffect_Berserker::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_Berserker", &CreateFunc, &fileVersion, 1, &CAreaOfEffect::registryEntry(),
                               sizeof(CAreaOfEffect_Berserker), nullptr);
  return type;
}

void CAreaOfEffect_Berserker::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_Berserker", sizeof(CAreaOfEffect_Berserker));
}

// No explosion or marker effect is named. What sets this class apart is its tweak page and the
// alert it raises when its damage begins.
CAreaOfEffect_Berserker::CAreaOfEffect_Berserker() {
  vSetTweakPage(eAreaOfEffectTweakPage_Berserker);
  vSetEffects(nullptr, nullptr, false);
}

// ---- CAreaOfEffect_KolrathGroundPound ----

int CAreaOfEffect_KolrathGroundPound::fileVersion = 1;

CEntity* CAreaOfEffect_KolrathGroundPound::CreateFunc() { return new CAreaOfEffect_KolrathGroundPound; }

CEntityClassType& CAreaOfEffect_KolrathGroundPound::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_KolrathGroundPound", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_KolrathGroundPound), nullptr);
  return type;
}

void CAreaOfEffect_KolrathGroundPound::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_KolrathGroundPound",
                            sizeof(CAreaOfEffect_KolrathGroundPound));
}

// Differs from the base by its tweak page alone; both effect names stay null and the area does not
// snap to the ground.
CAreaOfEffect_KolrathGroundPound::CAreaOfEffect_KolrathGroundPound() {
  vSetTweakPage(eAreaOfEffectTweakPage_KolrathGroundPound);
  vSetEffects(nullptr, nullptr, false);
}

// ---- CAreaOfEffect_KolrathJetBootCrush ----

int CAreaOfEffect_KolrathJetBootCrush::fileVersion = 1;

CEntity* CAreaOfEffect_KolrathJetBootCrush::CreateFunc() { return new CAreaOfEffect_KolrathJetBootCrush; }

CEntityClassType& CAreaOfEffect_KolrathJetBootCrush::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_KolrathJetBootCrush", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_KolrathJetBootCrush), nullptr);
  return type;
}

void CAreaOfEffect_KolrathJetBootCrush::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_KolrathJetBootCrush",
                            sizeof(CAreaOfEffect_KolrathJetBootCrush));
}

// Has a page of its own, apart from the ground pound's, so the two attacks can be tuned separately
// although both leave their effects null.
CAreaOfEffect_KolrathJetBootCrush::CAreaOfEffect_KolrathJetBootCrush() {
  vSetTweakPage(eAreaOfEffectTweakPage_KolrathJetBootCrush);
  vSetEffects(nullptr, nullptr, false);
}

// ---- CAreaOfEffect_Syrelle ----

int CAreaOfEffect_Syrelle::fileVersion = 1;

CEntity* CAreaOfEffect_Syrelle::CreateFunc() { return new CAreaOfEffect_Syrelle; }

CEntityClassType& CAreaOfEffect_Syrelle::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_Syrelle", &CreateFunc, &fileVersion, 1, &CAreaOfEffect::registryEntry(),
                               sizeof(CAreaOfEffect_Syrelle), nullptr);
  return type;
}

void CAreaOfEffect_Syrelle::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_Syrelle", sizeof(CAreaOfEffect_Syrelle));
}

// Names an explosion but no marker. The explosion comes from another character's asset folder, so
// moving or renaming that asset affects this class too.
CAreaOfEffect_Syrelle::CAreaOfEffect_Syrelle() {
  vSetTweakPage(eAreaOfEffectTweakPage_Syrelle);
  vSetEffects("Characters\\Skorva\\MortarBomb.lxa", nullptr, false);
}

// ---- CAreaOfEffect_SyrelleGrenade ----

int CAreaOfEffect_SyrelleGrenade::fileVersion = 1;

CEntity* CAreaOfEffect_SyrelleGrenade::CreateFunc() { return new CAreaOfEffect_SyrelleGrenade; }

CEntityClassType& CAreaOfEffect_SyrelleGrenade::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_SyrelleGrenade", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_SyrelleGrenade), nullptr);
  return type;
}

void CAreaOfEffect_SyrelleGrenade::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_SyrelleGrenade",
                            sizeof(CAreaOfEffect_SyrelleGrenade));
}

// Uses the same explosion as CAreaOfEffect_TrumboltGrenade, but names a marker as well, which that
// class leaves null.
CAreaOfEffect_SyrelleGrenade::CAreaOfEffect_SyrelleGrenade() {
  vSetTweakPage(eAreaOfEffectTweakPage_SyrelleGrenade);
  vSetEffects("Explosion\\Explosion_Small.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- CAreaOfEffect_Mortar ----

int CAreaOfEffect_Mortar::fileVersion = 1;

CEntity* CAreaOfEffect_Mortar::CreateFunc() { return new CAreaOfEffect_Mortar; }

CEntityClassType& CAreaOfEffect_Mortar::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_Mortar", &CreateFunc, &fileVersion, 1, &CAreaOfEffect::registryEntry(),
                               sizeof(CAreaOfEffect_Mortar), nullptr);
  return type;
}

void CAreaOfEffect_Mortar::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_Mortar", sizeof(CAreaOfEffect_Mortar));
}

// The same explosion and marker pair is named by the Trumbolt mortar, the submarine and the Vexler
// artillery, so a change to either asset shows in all four classes.
CAreaOfEffect_Mortar::CAreaOfEffect_Mortar() {
  vSetTweakPage(eAreaOfEffectTweakPage_Mortar);
  vSetEffects("Weapon\\Hits\\Mortar\\Mortar_Explode.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- CAreaOfEffect_TrumboltGrenade ----

int CAreaOfEffect_TrumboltGrenade::fileVersion = 1;

CEntity* CAreaOfEffect_TrumboltGrenade::CreateFunc() { return new CAreaOfEffect_TrumboltGrenade; }

CEntityClassType& CAreaOfEffect_TrumboltGrenade::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_TrumboltGrenade", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_TrumboltGrenade), nullptr);
  return type;
}

void CAreaOfEffect_TrumboltGrenade::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_TrumboltGrenade",
                            sizeof(CAreaOfEffect_TrumboltGrenade));
}

// Null for the marker leaves the telegraph without an effect name; the countdown is a matter for
// the tweak page.
CAreaOfEffect_TrumboltGrenade::CAreaOfEffect_TrumboltGrenade() {
  vSetTweakPage(eAreaOfEffectTweakPage_TrumboltGrenade);
  vSetEffects("Explosion\\Explosion_Small.lxa", nullptr, false);
}

// ---- CAreaOfEffect_TrumboltMortar ----

int CAreaOfEffect_TrumboltMortar::fileVersion = 1;

CEntity* CAreaOfEffect_TrumboltMortar::CreateFunc() { return new CAreaOfEffect_TrumboltMortar; }

CEntityClassType& CAreaOfEffect_TrumboltMortar::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_TrumboltMortar", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_TrumboltMortar), nullptr);
  return type;
}

void CAreaOfEffect_TrumboltMortar::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_TrumboltMortar",
                            sizeof(CAreaOfEffect_TrumboltMortar));
}

// The one class here that passes true for the ground snap: its marker and explosion sit at the
// ground point below the area instead of at the area's own position.
CAreaOfEffect_TrumboltMortar::CAreaOfEffect_TrumboltMortar() {
  vSetTweakPage(eAreaOfEffectTweakPage_TrumboltMortar);
  vSetEffects("Weapon\\Hits\\Mortar\\Mortar_Explode.lxa", "Weapon\\Status\\MortarCursor.lxa", true);
}

// ---- CAreaOfEffect_MorthaneSub ----

int CAreaOfEffect_MorthaneSub::fileVersion = 1;

CEntity* CAreaOfEffect_MorthaneSub::CreateFunc() { return new CAreaOfEffect_MorthaneSub; }

CEntityClassType& CAreaOfEffect_MorthaneSub::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_MorthaneSub", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_MorthaneSub), nullptr);
  return type;
}

// Adds two variables to the area's own tweak page, so they appear beside the shared ones and their
// names must not clash with those. They are static members: a change reaches every submarine area
// at once, including one whose telegraph is already running.
void CAreaOfEffect_MorthaneSub::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_MorthaneSub", sizeof(CAreaOfEffect_MorthaneSub));
  const char* page = s_aszAreaOfEffectTweakPage[eAreaOfEffectTweakPage_MorthaneSub];
  // The 0 to 1 range keeps the interpolated point between the marker and the hero: 0 leaves the
  // marker where it is, 1 puts it on the hero in one frame.
  gGVars->insertPersistentFloat(page, "TelegraphMoveLerp", &sGVar_fTelegraphMoveLerp, 0.0f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "TelegraphMoveTime", &sGVar_fTelegraphMoveTime, 0.0f, 10.0f, 0.1f,
                                eUnitDimensionNone);
}

// These starting values only keep the members defined; vStateSetup_Telegraph() writes both again
// whenever a telegraph begins.
CAreaOfEffect_MorthaneSub::CAreaOfEffect_MorthaneSub() : CAreaOfEffect(), m_fMoveTimer(0.0f), m_bMuzzleFired(false) {
  vSetTweakPage(eAreaOfEffectTweakPage_MorthaneSub);
  vSetEffects("Weapon\\Hits\\Mortar\\Mortar_Explode.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- CAreaOfEffect_Drevlin ----

int CAreaOfEffect_Drevlin::fileVersion = 1;

CEntity* CAreaOfEffect_Drevlin::CreateFunc() { return new CAreaOfEffect_Drevlin; }

CEntityClassType& CAreaOfEffect_Drevlin::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_Drevlin", &CreateFunc, &fileVersion, 1, &CAreaOfEffect::registryEntry(),
                               sizeof(CAreaOfEffect_Drevlin), nullptr);
  return type;
}

void CAreaOfEffect_Drevlin::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_Drevlin", sizeof(CAreaOfEffect_Drevlin));
}

// As with the two Kolrath areas, only the tweak page is chosen and no effects are named.
CAreaOfEffect_Drevlin::CAreaOfEffect_Drevlin() {
  vSetTweakPage(eAreaOfEffectTweakPage_Drevlin);
  vSetEffects(nullptr, nullptr, false);
}

// ---- CAreaOfEffect_DrevlinWounded ----

int CAreaOfEffect_DrevlinWounded::fileVersion = 1;

CEntity* CAreaOfEffect_DrevlinWounded::CreateFunc() { return new CAreaOfEffect_DrevlinWounded; }

CEntityClassType& CAreaOfEffect_DrevlinWounded::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_DrevlinWounded", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_DrevlinWounded), nullptr);
  return type;
}

void CAreaOfEffect_DrevlinWounded::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_DrevlinWounded",
                            sizeof(CAreaOfEffect_DrevlinWounded));
}

// A second Drevlin page lets the wounded variant carry its own radius, damage and timing without
// touching the first.
CAreaOfEffect_DrevlinWounded::CAreaOfEffect_DrevlinWounded() {
  vSetTweakPage(eAreaOfEffectTweakPage_DrevlinWounded);
  vSetEffects(nullptr, nullptr, false);
}

// ---- CAreaOfEffect_VexlerArtillery ----

int CAreaOfEffect_VexlerArtillery::fileVersion = 1;

CEntity* CAreaOfEffect_VexlerArtillery::CreateFunc() { return new CAreaOfEffect_VexlerArtillery; }

CEntityClassType& CAreaOfEffect_VexlerArtillery::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_VexlerArtillery", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_VexlerArtillery), nullptr);
  return type;
}

void CAreaOfEffect_VexlerArtillery::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_VexlerArtillery",
                            sizeof(CAreaOfEffect_VexlerArtillery));
}

// Matches CAreaOfEffect_Mortar in effects and snap; the separate class exists for its own page,
// and it does not take over that class's hero warning.
CAreaOfEffect_VexlerArtillery::CAreaOfEffect_VexlerArtillery() {
  vSetTweakPage(eAreaOfEffectTweakPage_VexlerArtillery);
  vSetEffects("Weapon\\Hits\\Mortar\\Mortar_Explode.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- CAreaOfEffect_VexlerCavalry ----

int CAreaOfEffect_VexlerCavalry::fileVersion = 1;

CEntity* CAreaOfEffect_VexlerCavalry::CreateFunc() { return new CAreaOfEffect_VexlerCavalry; }

CEntityClassType& CAreaOfEffect_VexlerCavalry::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_VexlerCavalry", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_VexlerCavalry), nullptr);
  return type;
}

void CAreaOfEffect_VexlerCavalry::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_VexlerCavalry",
                            sizeof(CAreaOfEffect_VexlerCavalry));
}

// Shares its crater explosion and its marker with the spotlight area below.
CAreaOfEffect_VexlerCavalry::CAreaOfEffect_VexlerCavalry() {
  vSetTweakPage(eAreaOfEffectTweakPage_VexlerCavalry);
  vSetEffects("Objects\\ExplodeCrater\\ExplodeCraterVexler.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- CAreaOfEffect_VexlerSpotlight ----

int CAreaOfEffect_VexlerSpotlight::fileVersion = 1;

CEntity* CAreaOfEffect_VexlerSpotlight::CreateFunc() { return new CAreaOfEffect_VexlerSpotlight; }

CEntityClassType& CAreaOfEffect_VexlerSpotlight::registryEntry() {
  static CEntityClassType type("CAreaOfEffect_VexlerSpotlight", &CreateFunc, &fileVersion, 1,
                               &CAreaOfEffect::registryEntry(), sizeof(CAreaOfEffect_VexlerSpotlight), nullptr);
  return type;
}

// Besides the usual registration, this exposes the three damage values that fGetAOEDamage()
// chooses from. Since the strength is read at set-up, a changed value applies to areas set up
// afterwards, not to one already running.
void CAreaOfEffect_VexlerSpotlight::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterAreaOfEffectKind(registryEntry(), registry, "CAreaOfEffect_VexlerSpotlight",
                            sizeof(CAreaOfEffect_VexlerSpotlight));
  // These three live on a page of their own, apart from the area's page.
  const char* page = "VexlerSpotlight";
  gGVars->insertPersistentFloat(page, "Damage_Easy", &sGVar_fDamage_Easy, 0.0f, 10000.0f, 100.0f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Damage_Normal", &sGVar_fDamage_Normal, 0.0f, 10000.0f, 100.0f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Damage_Hard", &sGVar_fDamage_Hard, 0.0f, 10000.0f, 100.0f, eUnitDimensionNone);
}

// The page still matters although the damage is chosen by difficulty: it supplies the radii, times
// and camera shake, and its own damage value serves as the fallback in fGetAOEDamage().
CAreaOfEffect_VexlerSpotlight::CAreaOfEffect_VexlerSpotlight() {
  vSetTweakPage(eAreaOfEffectTweakPage_VexlerSpotlight);
  vSetEffects("Objects\\ExplodeCrater\\ExplodeCraterVexler.lxa", "Weapon\\Status\\MortarCursor.lxa", false);
}

// ---- Explosion alerts and hero warnings ------------------------------------------------------

void CAreaOfEffect_AdvancedGrunt::vStateSetup_Damage() {
  // The base call starts the explosion effect and the camera shake. The alert follows here, in the
  // state's set-up, so enemies are alerted once per blast and not on every damage frame.
  CAreaOfEffect::vStateSetup_Damage();
  vAlertExplosion();
}

void CAreaOfEffect_AdvancedGrunt::vStateSetup_Telegraph() {
  // Must run before the timer is overwritten, because the base starts the countdown with the
  // page's telegraph time. With a page time of 2 seconds and a loop of 3.5, the marker lasts 3.5.
  // If the owner is gone or is not a CAICharacter, the cast gives null and the 2 seconds stand.
  CAreaOfEffect::vStateSetup_Telegraph();
  // The marker lasts exactly as long as the grunt's ground-game loop.
  if (const CAICharacter* owner = dynamic_cast<const CAICharacter*>(m_hOwner.ptr()))
    m_fTimer = owner->fGetTweak_GroundGame_LoopTime();
}

// The warning is repeated on each telegraph frame, so it follows a hero who walks in or out. It
// comes before the base call because that call counts down and may end the telegraph. As an
// example, a current radius of 2 feet and an end radius of 10 warn the hero within 12 feet.
void CAreaOfEffect_AdvancedGrunt::vStateProcess_Telegraph(float dt) {
  vWarnHeroInside();
  CAreaOfEffect::vStateProcess_Telegraph(dt);
}

// This class names no explosion effect, yet its blast is still heard by enemies, because the alert
// does not depend on an effect.
void CAreaOfEffect_Berserker::vStateSetup_Damage() {
  CAreaOfEffect::vStateSetup_Damage();
  vAlertExplosion();
}

// Adds the hero warning to the base's telegraph frame, again ahead of the countdown.
void CAreaOfEffect_Mortar::vStateProcess_Telegraph(float dt) {
  vWarnHeroInside();
  CAreaOfEffect::vStateProcess_Telegraph(dt);
}

// Alerts enemies to the blast; unlike the grunt's and the mortars' areas, this one gives the hero
// no warning during its telegraph.
void CAreaOfEffect_TrumboltGrenade::vStateSetup_Damage() {
  CAreaOfEffect::vStateSetup_Damage();
  vAlertExplosion();
}

// Together with the telegraph override below, this mortar does both: it warns the hero beforehand
// and alerts enemies when it goes off.
void CAreaOfEffect_TrumboltMortar::vStateSetup_Damage() {
  CAreaOfEffect::vStateSetup_Damage();
  vAlertExplosion();
}

void CAreaOfEffect_TrumboltMortar::vStateProcess_Telegraph(float dt) {
  vWarnHeroInside();
  CAreaOfEffect::vStateProcess_Telegraph(dt);
}

// ---- The submarine's creeping mortar ---------------------------------------------------------

const char* const CAreaOfEffect_MorthaneSub::c_szVFX_Muzzle = "Weapon\\Muzzle\\sub_mortor\\subMortMuzz.lxa";
// Must match a tag on the submarine's model. When the model lacks it, the lookup fails and the
// muzzle effect is skipped without affecting the strike.
const char* const CAreaOfEffect_MorthaneSub::c_szTag_Muzzle = "turret_muzzle";
// Fraction of the remaining distance to the hero that the marker covers in each frame, so its
// steps shrink as it closes in.
float CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveLerp = 0.5f;
// Seconds the marker chases the hero. After that it stays put and the muzzle effect is due.
float CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveTime = 3.0f;

namespace {
// How far the marker looks for the submarine whose muzzle fires the shell.
const float kAreaSubmarineSearchRadius = 9999.0f;
}  // namespace

// The muzzle effect is not one of the two names handed to vSetEffects(), so the base does not know
// of it and it has to be cached here. If either step fails, the whole set-up fails and the area is
// not used.
bool CAreaOfEffect_MorthaneSub::setup(String& error, CStrList& warnings) {
  if (!CAreaOfEffect::setup(error, warnings)) return false;
  return gFx.cacheEffect(c_szVFX_Muzzle, error, warnings);
}

// A recycled area still holds the timer and flag of its last strike. Without this reset it would
// not chase the hero again and would play no muzzle effect.
void CAreaOfEffect_MorthaneSub::vStateSetup_Telegraph() {
  CAreaOfEffect::vStateSetup_Telegraph();
  m_fMoveTimer = 0.0f;
  m_bMuzzleFired = false;
}

// Runs in two phases. While the move timer is below the limit, the area creeps toward the hero; on
// the first frame at or past it, the submarine's muzzle effect plays once, and the area then holds
// its place until the countdown ends. With the default 3 seconds and frames of 0.5, five frames
// move the marker and the sixth plays the effect. A telegraph shorter than the move time ends
// before that effect is reached.
void CAreaOfEffect_MorthaneSub::vStateProcess_Telegraph(float dt) {
  m_fMoveTimer += dt;
  // The comparison is strict, so a move time of 0 skips the chase and plays the muzzle effect on
  // the first telegraph frame.
  if (m_fMoveTimer < sGVar_fTelegraphMoveTime) {
    // Without a hero the area stays where it is, but the move timer has already advanced, so the
    // muzzle effect keeps its schedule.
    if (const CActor* hero = gHeroList[0]) {
      const CVector position = getWorldPosition();
      // The goal takes the hero's x and z but keeps the area's own height, so a jumping or
      // climbing hero does not lift the marker.
      const CVector goal(hero->getWorldPosition().x, position.y, hero->getWorldPosition().z);
      // With the marker at x = 0, a hero standing at x = 8 and a lerp of 0.5, successive frames
      // place it at 4, 6 and 7.
      const CVector point = vecLerp(position, goal, sGVar_fTelegraphMoveLerp);
      // Moves the area itself and not just its marker, so the blast lands where the chase stopped.
      setPos(&point, nullptr);
      // The running effect keeps its own position and has to be moved along with the area. A
      // handle of 0 means there is no marker effect to move.
      if (m_nVFX != 0) gFx.setEffectPosition(m_nVFX, point);
    }
  } else if (!m_bMuzzleFired) {
    // Set before the search, so a missing submarine or tag is not looked for again on later
    // frames: there is one attempt per telegraph.
    m_bMuzzleFired = true;
    // Room for a single result. If several submarines are in range, the effect plays at the one
    // the search returns, which need not be the area's owner.
    CActorBase* found[1] = {nullptr};
    const int count = gPortalSet.findActorsInVicinity(getWorldPosition(), kAreaSubmarineSearchRadius, found, 1,
                                                      "CMorthaneSub", 0xFFFFFFFFu);
    // The count is checked before the entry is used, and both the cast and the model lookup may
    // give null. Any null along this chain just leaves the effect out.
    CActor* submarine = count > 0 ? dynamic_cast<CActor*>(found[0]) : nullptr;
    const CGameModelInstance* model = submarine != nullptr ? submarine->poGetGameModelInstance() : nullptr;
    CVector point;
    CEulerAngles angles;
    // Position and orientation must both be found: the checks stop at the first failure, and the
    // effect is played only when both outputs have been filled in.
    if (model != nullptr && model->bTag_GetWorldPos(c_szTag_Muzzle, point) &&
        model->bTag_GetWorldOrient(c_szTag_Muzzle, angles))
      vVFXPlayAndForget(c_szVFX_Muzzle, point, angles);
  }
  // Comes last because the base counts down and may start the damage; the explosion then appears
  // at the point reached in this frame. It also means that, if the page makes the telegraph follow
  // its owner, the base's placement overrides the chase above.
  CAreaOfEffect::vStateProcess_Telegraph(dt);
}

// ---- The robot's spotlight strike ------------------------------------------------------------

float CAreaOfEffect_VexlerSpotlight::sGVar_fDamage_Easy = 800.0f;
// Starting values for the three difficulties, each adjustable on the "VexlerSpotlight" page.
float CAreaOfEffect_VexlerSpotlight::sGVar_fDamage_Normal = 1000.0f;
float CAreaOfEffect_VexlerSpotlight::sGVar_fDamage_Hard = 1200.0f;

// Replaces the page's single damage value with one chosen by difficulty: at difficulty 1 with the
// defaults, the record gets 1000. The difficulty is read when the area is set up, so a later
// change does not alter an area that is already set up.
float CAreaOfEffect_VexlerSpotlight::fGetAOEDamage() {
  // When no persistent data exists, -1 matches none of the cases and leads to the default branch,
  // so the missing object needs no separate handling.
  const int difficulty = gPersistentData != nullptr ? gPersistentData->nGetDifficulty() : -1;
  switch (difficulty) {
    case 0:
      return sGVar_fDamage_Easy;
    case 1:
      return sGVar_fDamage_Normal;
    case 2:
      return sGVar_fDamage_Hard;
    default:
      // Reached for a difficulty outside 0 to 2 as well as for missing persistent data. The area
      // still gets a usable strength, the page's "Damage", so the problem shows as a message and
      // not as a failed strike.
      REDTEXT("general", "CAreaOfEffect_VexlerSpotlight::fGetAOEDamage() Unknown Difficulty");
      return CAreaOfEffect::fGetAOEDamage();
  }
}
