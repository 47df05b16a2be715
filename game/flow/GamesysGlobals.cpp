/*
 * Publishes the C++ damage types to scripts as the enumeration "EDamageType", by walking a table
 * of names and values.
 */
#include "game/flow/GamesysGlobals.h"

#include "game/flow/DamageInfo.h"
#include "script/OstrelVirtualMachine.h"

void GamesysGlobals::initClass() {
  // Each name is written out beside its enumerator, so the numbers follow EDamageType when it is
  // renumbered, but a new type reaches scripts only once it is added here.
  static const struct {
    const char* szName;
    EDamageType eValue;
  } kDamageTypes[] = {
      {"eDeathGeneric", eDeathGeneric},
      {"eDeathCrushed", eDeathCrushed},
      {"eDeathFallApart", eDeathFallApart},
      {"eDeathElectrocute", eDeathElectrocute},
      {"eDamageNone", eDamageNone},
      {"eDamageGeneric", eDamageGeneric},
      {"eDamageBullet", eDamageBullet},
      {"eDamageFire", eDamageFire},
      {"eDamageExplosion", eDamageExplosion},
      {"eDamageBlunt", eDamageBlunt},
      {"eDamageWater", eDamageWater},
      {"eDamageCrush", eDamageCrush},
      {"eDamageSilent", eDamageSilent},
      {"eDamageElectrocute", eDamageElectrocute},
      {"eDamageStun", eDamageStun},
      {"eDamageKnockdown", eDamageKnockdown},
      {"eDamageKnockdownKill", eDamageKnockdownKill},
      {"eDamageHeavy", eDamageHeavy},
      {"eDamageFall", eDamageFall},
      {"eDamageGroundGame", eDamageGroundGame},
      {"eDamageDisarm", eDamageDisarm},
      {"eDamageLaser", eDamageLaser},
      {"eDamagePoison", eDamagePoison},
  };
  // The enumeration is declared before the loop because each value is added to it by name.
  OstrelVirtualMachine::exportEnum("EDamageType");
  for (const auto& type : kDamageTypes)
    OstrelVirtualMachine::exportEnumValue("EDamageType", type.szName, static_cast<int>(type.eValue));
}
