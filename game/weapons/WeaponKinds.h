// What every weapon class shares at registration.
#pragma once

class CEntityClassType;
class CEntityClassTypeRegistry;

// Registers a weapon class (its parent's properties and network property base come with
// it) and exports its script class under "CWeaponBase".
void vRegisterWeaponClass(CEntityClassType& type, CEntityClassTypeRegistry* registry);
