// What the animated props share: their saved fields (little-endian, one by one, bools one
// byte), the cleaning of their script event names, the validity of an event command, the
// collision boxes of their model parts and the material swap that shows their state.
#pragma once

#include <cstdint>

class CActor;
class CActorBase;
class CCollisionInfo;
class CDeformableModelInstance;
class CEventCommand;
class CInStream;
class COutStream;
class String;
struct dxGeom;

void propWriteInt32(COutStream& stream, int32_t value);
void propWriteFloat(COutStream& stream, float value);
void propWriteBool(COutStream& stream, bool value);
// False on a short read; the value is then left alone.
bool propReadInt32(CInStream& stream, int32_t& value);
bool propReadFloat(CInStream& stream, float& value);
bool propReadBool(CInStream& stream, bool& value);
// Sets "<className>::loadState - error reading <field>" and answers false.
bool propLoadFail(String& error, const char* className, const char* field);

// The command's function name trimmed of white space and trailing ';', at most 511
// characters.
void cleanPropEventName(CEventCommand& command);
// The command names a function: unbound with a name, or bound to a script or native one.
bool isPropEventValid(const CEventCommand& command);

// The part's name as a terminated text (model part names fill their field).
void propPartName(const CDeformableModelInstance& model, int part, char* out, int size);
// Shows or hides every part whose name matches the wildcard pattern (case ignored).
void showPropParts(CDeformableModelInstance& model, const char* pattern, bool bShow);
// A box geom over the part's box in the physics space, owned by the actor and placed at
// the box centre with the actor's orientation; null without a physics space.
dxGeom* createPropPartGeom(CDeformableModelInstance& model, int part, CActor* actor, unsigned long category,
                           unsigned long collide);
// Places a part's geom at its box centre (turned and moved by the actor's placement) with
// the given world orientation.
void placePropPartGeom(dxGeom* geom, CDeformableModelInstance& model, int part, const CActor& actor,
                       const float* rotation);

// Places the first count geoms (null slots skipped) at their parts' box centres: with the
// actor's orientation, or with bBoneAlign that of the bone each part is skinned to.
void updatePropPartGeoms(dxGeom* const* geoms, int count, CDeformableModelInstance& model, const CActor& actor,
                         bool bBoneAlign);

// Replaces each material of the palette whose name holds "\<from>" (case ignored) by the
// material "<its directory><to>".
void swapPropMaterials(CDeformableModelInstance& model, const char* from, const char* to);

// Replaces the last material of the palette whose name holds "\<from>" (case ignored) by
// the material "<its directory><to>"; nothing when none does.
void swapLastPropMaterial(CDeformableModelInstance& model, const char* from, const char* to);

// A query against the prop's skinned model: melee (2) and shot (5) queries mark the hit
// as one on a prop's model (result context 1) for the weapons; the query's own context is
// 0 afterwards in every case.
bool collidePropModel(CActorBase& actor, CCollisionInfo& info, CDeformableModelInstance& model);

// The bit of a damage type in a switch's `damageTypes` mask (bullet 1, fire 2, explosion 4,
// blunt 8, laser 16); 0 for a type without one. The two-state switch knows the first four.
unsigned int propDamageTriggerFlag(int damageType);
