/*
 * Makes pickups available to scripts: one part exports the kinds as an enumeration, the other a
 * native function that throws them from an actor. A script call arrives as a block of raw
 * arguments, which the proxy unpacks and passes on. The function turns the actor's orientation
 * plus the script's degree offsets into a velocity in radians and hands a one-entry drop to
 * CPickup, which does the spawning.
 */
#include "game/props/PickupGlobals.h"

#include "core/Fatal.h"
#include "core/math/Matrix.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

namespace {

const float kPickupDegreesToRadians = 0.0174532924f;

// Block: actor, kind, quantity, heading offset, pitch, speed, spread, suck at once.
void PickupGlobalFunctions_vSpawnPickups_proxy(void* block) {
  // The offsets must follow the parameter order of the declaration in initClass, four bytes to
  // each argument. A new or reordered parameter has to be changed in both places.
  COstrelArguments args(block);
  PickupGlobalFunctions::vSpawnPickups(args.entity<CActor>(0), static_cast<EPickup>(args.integer(4)), args.integer(8),
                                       args.number(12), args.number(16), args.number(20), args.number(24),
                                       args.flag(28));
}

}  // namespace

const char* const PickupGlobals::kPickupNames[c_nPickupDefs] = {
    "c_ePickup_Challenge", "c_ePickup_Experience", "c_ePickup_Focus",      "c_ePickup_Health",
    "c_ePickup_Relic",     "c_ePickup_Invincible", "c_ePickup_SonicBlast", "c_ePickup_Invisible"};

void PickupGlobals::initClass() {
  OstrelVirtualMachine::exportEnum("EPickup");
  // The exported value is the array index, so kPickupNames must stay in EPickup order: index 3
  // gives c_ePickup_Health, which is 3. The kind None (-1) is not exported.
  for (int i = 0; i < c_nPickupDefs; ++i) OstrelVirtualMachine::exportEnumValue("EPickup", kPickupNames[i], i);
}

void PickupGlobalFunctions::initClass() {
  static const SOstrelNativeExport natives[] = {
      {"void vSpawnPickups(@CActor poActor, EPickup ePickup, int nQuantity = 1, float fHeadingOffsetDegrees = 0.0f, "
       "float fPitchDegrees = 0.0f, float fSpeed = 0.0f, float fHeadingSpreadDegrees = 360.0f, "
       "bool bSuckImmediately = false)",
       PickupGlobalFunctions_vSpawnPickups_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(nullptr, natives);
}

void PickupGlobalFunctions::vSpawnPickups(CActor* poActor, EPickup ePickup, int nQuantity, float fHeadingOffsetDegrees,
                                          float fPitchDegrees, float fSpeed, float fHeadingSpreadDegrees,
                                          bool bSuckImmediately) {
  if (!poActor) {
    REDTEXT("general", "CPickup::vSpawnPickups: poActor NULL\n");
    return;
  }
  const SPickupAllocation allocation = {ePickup, nQuantity};
  const CEulerAngles& o = poActor->getOrientation();
  // The offsets add to the actor's own pitch and heading, so 0 and 0 throw straight along its
  // facing; 90 degrees adds about 1.571 radians.
  const CVector direction = orient2Delta(CEulerAngles(o.pitch + fPitchDegrees * kPickupDegreesToRadians,
                                                      o.heading + fHeadingOffsetDegrees * kPickupDegreesToRadians, 0.0f));
  CPickup::vCreateMultipleTypes(&allocation, 1, fHeadingSpreadDegrees * kPickupDegreesToRadians,
                                poActor->getBoundsCenter(), direction * fSpeed, bSuckImmediately);
}
