// The replication of a character: its blend channels' animations, its position and its
// orientation, each with a velocity to dead-reckon from, and its movement request. The
// replication layer never starts in this game (no transport exists), so nothing calls these
// on its own; they are what a transport would call, and the payloads are fixed here.
//
// Payloads, big-endian:
// - model net data: a 16-bit mask of the changed channels (bit i for channel i), then per
//   set bit the animation index and the frame (truncated) as 16 bits each;
// - position data: six half floats (position x, y, z, velocity x, y, z), 12 bytes;
// - orientation data: a mask byte of the six values (pitch, heading, bank wrapped to +-pi,
//   angular velocity x, y, z) at least 0.001 in size, then each of them / 0.001 truncated
//   as a signed 16-bit integer.
#pragma once

#include "core/math/Vector.h"
#include "entity/net/NetEntityClassType.h"
#include "game/actors/Character.h"

class CEntityClassType;

// The class's synchronised property records, filled by its registration.
extern CNetEntityClassType NetCCharacter_networkPropertyList;

// Adds "Model net data", "PositionData", "OrientData" and "movement request data" to the
// class type as synchronised properties, with their records and functions.
void initCharacterNetworkProperties(CEntityClassType& type);

const int kModelNetDataMaxSize = 2 * (1 + 2 * CGameModelInstance::kChannelCount);
const int kPositionDataSize = 12;
const int kOrientDataMaxSize = 1 + 2 * 6;

int CCharacter_modelNetData_pack(CEntity* entity, CSynchronizedProperty* property, void* buffer);
// Into nine SModelNetRecord at destination.
int CCharacter_modelNetData_unpack(CEntity* entity, CSynchronizedProperty* property, const void* source,
                                   void* destination);
void CCharacter_modelNetData_send(CEntity* entity, CSynchronizedProperty* property, void* data, SNetViewerInfo* viewer);
// Starts each changed record's animation on its channel at its frame.
void CCharacter_modelNetData_recv(CEntity* entity, CSynchronizedProperty* property, void* data, bool bFlag);
// Advances the model and drops its root motion; null.
void* CCharacter_modelNetData_interp(CEntity* entity, CSynchronizedProperty* property, float dt);
bool CCharacter_modelNetData_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float dt,
                                          SNetViewerInfo* viewer, float threshold, int parameter);

int CCharacter_PositionData_pack(CEntity* entity, CSynchronizedProperty* property, void* buffer);
// Into a CNetVar_PositionData at destination.
int CCharacter_PositionData_unpack(CEntity* entity, CSynchronizedProperty* property, const void* source,
                                   void* destination);
void CCharacter_PositionData_send(CEntity* entity, CSynchronizedProperty* property, void* data, SNetViewerInfo* viewer);
void CCharacter_PositionData_recv(CEntity* entity, CSynchronizedProperty* property, void* data, bool bFlag);
void* CCharacter_PositionData_interp(CEntity* entity, CSynchronizedProperty* property, float dt);
bool CCharacter_PositionData_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float dt,
                                          SNetViewerInfo* viewer, float threshold, int parameter);

int CCharacter_OrientData_pack(CEntity* entity, CSynchronizedProperty* property, void* buffer);
// Into a CNetVar_OrientData at destination.
int CCharacter_OrientData_unpack(CEntity* entity, CSynchronizedProperty* property, const void* source,
                                 void* destination);
void CCharacter_OrientData_send(CEntity* entity, CSynchronizedProperty* property, void* data, SNetViewerInfo* viewer);
void CCharacter_OrientData_recv(CEntity* entity, CSynchronizedProperty* property, void* data, bool bFlag);
void* CCharacter_OrientData_interp(CEntity* entity, CSynchronizedProperty* property, float dt);
bool CCharacter_OrientData_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float dt,
                                        SNetViewerInfo* viewer, float threshold, int parameter);

// Copies the received vector (three floats) into the movement request.
void CCharacter_movementRequest_recv(CEntity* entity, CSynchronizedProperty* property, void* data, bool bFlag);

// One frame of following the received position: where dead reckoning puts the character
// (received position + received velocity x time since receipt) against where it is. Past
// 5 feet the character jumps the whole way (teleport); otherwise it moves the received
// velocity x dt plus the error x gain.
struct SNetPositionStep {
  CVector teleport;  // zero unless it jumps
  CVector disp;
};
SNetPositionStep reckonNetPosition(const CCharacter::CNetVar_PositionData& received, const CVector& position,
                                   float timeSinceReceipt, float dt, float gain);
// The error gain: min(0.0025 |received velocity|^2, 0.5) for the main character, 0.1 for
// every other character.
float netPositionGain(bool bMainCharacter, const CVector& receivedVelocity);
