// The commander: the soldier pattern with the MP40 preset, his voice, his empty-handed
// counters, and the one answer that lets him enrage his comrades.
#include "game/enemies/Commander.h"

#include "entity/EntityClassType.h"
#include "game/enemies/EnemyBrains.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"

#include <array>
#include <new>

// Builds the commander out of CGrunt by changing data more than logic. While the program starts,
// the static initialisers copy CGrunt's empty-handed animation rows and put his own counters in.
// The constructor attaches machine, model, gun preset, brains and voice table, and setup checks
// that those same brains loaded before it runs the AI character's set-up. The weapon methods hand
// on to the soldier helpers, and the animation table is chosen again when a weapon is added.
int CCommander::fileVersion = 1;
SAICharacterTweaks CCommander::sGVar_oTweaks;
const char* const CCommander::kModelName = "characters\\enemies\\Direrereduze\\commander\\commander.dfm";

namespace {

// Must keep step with CGrunt's empty-handed count. The copy stops at the smaller of the two, so a
// longer soldier table would lose its tail, and a shorter one would leave zeroed rows that are
// still counted.
const int kEmptyRows = 66;

// The soldier's rows are constant data, ready before any table is built from them.
std::array<CGameModelInstance::SAnimationLookup, kEmptyRows> commanderEmptyTable() {
  // The ids match rows of the soldier's table. An id missing there is not added, because the loop
  // below replaces rows and appends none.
  static const CGameModelInstance::SAnimationLookup kCounters[] = {
      {18, "atk_counter_back_vrh_01"}, {19, "atk_counter_front_vrh_01"}, {20, "atk_counter_front_vrh_02"},
      {21, "atk_counter_left_vrh_01"}, {22, "atk_counter_right_vrh_01"},
  };
  std::array<CGameModelInstance::SAnimationLookup, kEmptyRows> rows{};
  for (int i = 0; i < kEmptyRows && i < CGrunt::s_nAnimationLookupCount_Empty; ++i) {
    rows[i] = CGrunt::s_aoAnimationLookup_Empty[i];
    // The whole row is replaced under the same id: a soldier row with id 20 becomes
    // "atk_counter_front_vrh_02", and rows with other ids keep the soldier's animation.
    for (const CGameModelInstance::SAnimationLookup& counter : kCounters)
      if (rows[i].eAnimation == counter.eAnimation) rows[i] = counter;
  }
  return rows;
}

// Must stay above the pointer defined from it below, since objects within one source file are
// initialised from top to bottom.
const std::array<CGameModelInstance::SAnimationLookup, kEmptyRows> kCommanderEmpty = commanderEmptyTable();

}  // namespace

const CGameModelInstance::SAnimationLookup* const CCommander::s_paoAnimationLookup_Empty = kCommanderEmpty.data();
// Hides CGrunt's count of the same name, so inside this class the unqualified name goes with his
// own table.
const int CCommander::s_nAnimationLookupCount_Empty = kEmptyRows;

SVoiceOver CCommander::s_aoVoiceOver[] = {
    {eVoiceOver_Alert, "Play_Vrh_Alert_Primary", 1.0f, HSound()},
    {eVoiceOver_AlertSecondary, "Play_Vrh_Alert", 0.5f, HSound()},
    {eVoiceOver_Die, "Play_Direrereduze_Die", 1.0f, HSound()},
    {eVoiceOver_Hurt, "Play_DirerEreduze_Hurt", 1.0f, HSound()},
    {eVoiceOver_Stun, "Play_Direrereduze_Stun", 0.5f, HSound()},
    {eVoiceOver_Weaponize, "Play_Direrereduze_Weaponize", 1.0f, HSound()},
    {eVoiceOver_Melee, "Play_Direrereduze_Exert", 1.0f, HSound()},
    {eVoiceOver_Enrage, "Play_Vrh_Enrage", 1.0f, HSound()},
};
const int CCommander::s_nVoiceOverCount = static_cast<int>(sizeof(s_aoVoiceOver) / sizeof(s_aoVoiceOver[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CCommander::CreateFunc() { return new (std::nothrow) CCommander; }

// The local static is built on the first call, and asking for CGrunt's entry builds the parent
// first, so the order of registration cannot leave the parent missing.
CEntityClassType& CCommander::registryEntry() {
  static CEntityClassType type("CCommander", &CCommander::CreateFunc, &fileVersion, 1, &CGrunt::registryEntry(),
                               sizeof(CCommander), nullptr);
  return type;
}

void CCommander::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CCommander", "CGrunt", -1);
  vSetUpTweakValues_AICharacter("Enemy_Commander", sGVar_oTweaks);
}

// ---- Construction ----------------------------------------------------------------------------------

CCommander::CCommander() {
  m_nBrainSlotAtSetup = kBrainPassive;
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(kModelName);
  m_eWeaponPreset = eWeaponPreset_MP40;
  // The same list and count are checked in setup; change both together.
  vSpawnEnemyBrains(this, kSoldierBrains, 3);
  m_paoVoiceOverSource = s_aoVoiceOver;
  m_nVoiceOverSourceCount = s_nVoiceOverCount;
}

CCommander::~CCommander() {}

int CCommander::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CCommander) - sizeof(CAICharacter));
}

void CCommander::createNetworkEntity(ENetCreateMode mode, CEntity* owner) { CAICharacter::createNetworkEntity(mode, owner); }

// Without his brains the AI character's set-up is not run at all and the behaviour flags stay as
// they were.
bool CCommander::setup(String& error, CStrList& warnings) {
  if (!bEnemyBrainsLoaded(this, kSoldierBrains, 3, "CCommander", error)) return false;
  const bool bSetUp = CAICharacter::setup(error, warnings);
  m_mBehaviour |= kBehaviourDisarmable | kBehaviourEnrageable;
  return bSetUp;
}

// ---- Weapons and tables ------------------------------------------------------------------------------

void CCommander::vWeaponSetup() { vWeaponSetup_Soldier("CMeleeDirerEreduze", "CMeleeEnraged"); }

void CCommander::vWeaponAdded() { vUseWeaponAnimationLookupArray(); }

bool CCommander::bWeaponDrop(int nSlot, CVector vecVelocity) { return bWeaponDrop_Soldier(nSlot, vecVelocity); }

void CCommander::vUseGruntAnimationLookupArray(EWeaponAnimationSet eSet) {
  if (eSet == eWeaponAnimationSet_Empty)
    m_modelInstance.vAnimation_SetLookupArray(s_paoAnimationLookup_Empty, s_nAnimationLookupCount_Empty);
  else
    CGrunt::vUseGruntAnimationLookupArray(eSet);
}
