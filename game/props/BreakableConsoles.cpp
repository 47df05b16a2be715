/*
 * Defines three breakable consoles as thin layers over the multi-state switch: a power box, a
 * steam valve and a serum station. They share one registration template and one factory template,
 * so they differ mainly in their models, effects and sounds. Registration gives each class its
 * remote-call property and its script method; the factory then presets a new instance, and setup()
 * fills in any fixed effects before handing over to setupDestructible(). The power box also shakes
 * the camera when it enters its dead state, using static values that all power boxes share.
 */
#include "game/props/BreakableConsoles.h"

#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/GameView.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CPowerBox::fileVersion = 1;
int CSteamValve::fileVersion = 1;
int CSerumStation::fileVersion = 1;
// While the strength is 0, as it starts out, setupStateDead() skips the shake whatever the other
// four values are.
float CPowerBox::s_fCameraShakeStrength = 0.0f;
float CPowerBox::s_fCameraShakeDuration = 0.0f;
float CPowerBox::s_fCameraShakeRampUp = 0.0f;
float CPowerBox::s_fCameraShakeRampDown = 0.0f;
float CPowerBox::s_fCameraShakeSpeed = 0.0f;

namespace {

const char* const kPowerBoxGlowA = "Objects\\PowerBox\\GlowA.lxa";
const char* const kPowerBoxGlowB = "Objects\\PowerBox\\GlowB.lxa";
const char* const kRadarGlowA = "Objects\\radar_console\\GlowA.lxa";
const char* const kPowerBoxExplode = "Objects\\PowerBox\\PowerBoxExplode.lxa";
const char* const kPowerBoxDeathSound = "Play_PowerBox_Death";
const char* const kValveBreak = "Objects\\valve\\valvebreak.lxa";

// Script calls to "die" arrive here, with the console taken from argument 0. If no console comes
// back, the call does nothing.
template <class T>
void Console_die_proxy(void* block) {
  COstrelArguments args(block);
  if (T* console = args.thisEntity<T>(0, T::registryEntry().getName(), "die")) console->die();
}

// Each console registers after the switch with its one property, the remote call of its
// "die" (tag "<class>_CRPC_die", no data), and exports its one method, "die". True the
// first time the class registers.
template <class T>
bool registerConsole(CEntityClassTypeRegistry* registry, const char* dieCallTag, uintptr_t dieCallOffset) {
  const bool bFirst = T::registryEntry().registerClass(registry);
  // The property is added only on the first registration, so a repeated call does not add it to
  // the shared type entry twice. The script exports below sit outside this test and run on every
  // call.
  if (bFirst) {
    typedef CEntityProperty P;
    T::registryEntry()
        .add(P::kTypeRemoteCall, "None", dieCallTag, dieCallOffset, true, 0)
        ->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  }
  const char* const name = T::registryEntry().getName();
  OstrelVirtualMachine::exportClass(name, "CMultiStateSwitch", -1);
  // Being static inside a template, this table exists once per console class, each with its own
  // proxy, and it outlives the call.
  static const SOstrelNativeExport natives[] = {{"void die()", Console_die_proxy<T>}};
  OstrelVirtualMachine::exportNativeFunctions(name, natives);
  return bFirst;
}

// The factory's values: destroyed by damage, active in its first position, once.
template <class T>
T* makeConsole(const char* model) {
  T* console = new T;
  console->modelFileName = model;
  console->activationType = CMultiStateSwitch::eActivationDamage;
  console->m_nInitialState = 1;
  console->oneShot = true;
  return console;
}

}  // namespace

// The entry is a function-local static, built on first use. Building it calls the switch's
// registryEntry(), so the parent entry exists first, whatever order the source files initialise
// in. The unqualified fileVersion resolves to the named class's own member.
#define CONSOLE_REGISTRY(Class)                                                                              \
  CEntityClassType& Class::registryEntry() {                                                                 \
    static CEntityClassType type(#Class, &Class::create, &fileVersion, 1, &CMultiStateSwitch::registryEntry(), \
                                 sizeof(Class), nullptr);                                                    \
    return type;                                                                                             \
  }

CONSOLE_REGISTRY(CPowerBox)
CONSOLE_REGISTRY(CSteamValve)
CONSOLE_REGISTRY(CSerumStation)

#undef CONSOLE_REGISTRY

// ---- Power box ------------------------------------------------------------------------------

CEntity* CPowerBox::create() { return makeConsole<CPowerBox>("objects\\power_box_a\\power_box_a.dfm"); }

void CPowerBox::vSetupTweaks() {
  // Without the variable table nothing is registered, and the shake values stay as they are.
  if (!gGVars) return;
  const char* const page = "PowerBox";
  // The table receives the addresses of the statics themselves, which stay valid for the whole
  // run.
  gGVars->insertPersistentFloat(page, "Camera Shake - Strength", &s_fCameraShakeStrength, 0.0f, 10.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Camera Shake - Duration", &s_fCameraShakeDuration, 0.0f, 30.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Camera Shake - Ramp Up", &s_fCameraShakeRampUp, 0.0f, 5.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Camera Shake - Ramp Down", &s_fCameraShakeRampDown, 0.0f, 5.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Camera Shake - Speed", &s_fCameraShakeSpeed, 0.0f, 20.0f, 0.01f,
                                eUnitDimensionNone);
}

void CPowerBox::initClass(CEntityClassTypeRegistry* registry) {
  registerConsole<CPowerBox>(registry, "CPowerBox_CRPC_die", ENTITY_MEMBER_OFFSET(CPowerBox, CPowerBox_CRPC_die));
  vSetupTweaks();
}


bool CPowerBox::setup(String& error, CStrList& warnings) {
  // The model path picks the look, so modelFileName must be set before setup() runs. The factory's
  // "objects\\power_box_a\\power_box_a.dfm" does not match and gets the two PowerBox glows; a path
  // containing "radar_console" gets the radar glow for state 1.
  const bool bRadar = simplePatternMatch("*radar_console*", modelFileName, false);
  m_szEffectState1 = bRadar ? kRadarGlowA : kPowerBoxGlowA;
  m_szEffectState2 = bRadar ? "" : kPowerBoxGlowB;
  m_szEffectDeath = kPowerBoxExplode;
  m_szSoundDeath = kPowerBoxDeathSound;
  return setupDestructible(error, warnings);
}

void CPowerBox::setupStateDead() {
  // A box restored dead with its death event already sent has shaken the camera before.
  if (!bDeathEventSent && s_fCameraShakeStrength > 0.0f && gMainView)
    gMainView->shakeDueToScript(s_fCameraShakeStrength, s_fCameraShakeDuration, s_fCameraShakeRampUp,
                                s_fCameraShakeRampDown, s_fCameraShakeSpeed);
  // Runs whether or not the camera shook. The flag is tested above before this call, so the test
  // sees its value from before the base class does its own work.
  CMultiStateSwitch::setupStateDead();
}

// ---- Steam valve ----------------------------------------------------------------------------

CEntity* CSteamValve::create() {
  CSteamValve* valve = makeConsole<CSteamValve>("objects\\valve\\valve.dfm");
  valve->m_szEffectDeath = kValveBreak;
  return valve;
}

void CSteamValve::initClass(CEntityClassTypeRegistry* registry) {
  registerConsole<CSteamValve>(registry, "CSteamValve_CRPC_die", ENTITY_MEMBER_OFFSET(CSteamValve, CSteamValve_CRPC_die));
}


// Sets the death effect again although create() already did, so any other value given to the field
// in between is replaced.
bool CSteamValve::setup(String& error, CStrList& warnings) {
  m_szEffectDeath = kValveBreak;
  return setupDestructible(error, warnings);
}

// ---- Serum station --------------------------------------------------------------------------

CEntity* CSerumStation::create() { return makeConsole<CSerumStation>("objects\\serum_stat\\serum_stat.dfm"); }

void CSerumStation::initClass(CEntityClassTypeRegistry* registry) {
  registerConsole<CSerumStation>(registry, "CSerumStation_CRPC_die",
                                 ENTITY_MEMBER_OFFSET(CSerumStation, CSerumStation_CRPC_die));
}


// Assigns no effects or sounds of its own, so setupDestructible() works with whatever the fields
// already hold.
bool CSerumStation::setup(String& error, CStrList& warnings) {
  return setupDestructible(error, warnings);
}
