// The replication callbacks of the actor base's synchronized properties "pos" and
// "orient". No transport exists, so only their local paths ever run: nothing is sent,
// and no viewer's history is kept to interpolate from.
#pragma once

#include "entity/net/NetEntityClassType.h"

class CEntity;

// Sending does nothing.
void CActorBase_pos_send(CEntity* entity, CSynchronizedProperty* property, void* data, SNetViewerInfo* viewer);
void CActorBase_orient_send(CEntity* entity, CSynchronizedProperty* property, void* data, SNetViewerInfo* viewer);
// Applies the first viewer's history value to an unattached actor that needs it; without
// a history, nothing. Null.
void* CActorBase_pos_interp(CEntity* entity, CSynchronizedProperty* property, float time);
void* CActorBase_orient_interp(CEntity* entity, CSynchronizedProperty* property, float time);
// The property's three floats as three half floats: 6 bytes, and 6 is returned. A
// property index outside the class's list is fatal.
int CVector_16BitPack(CEntity* entity, CSynchronizedProperty* property, void* buffer);
int CEulerAngles_16BitPack(CEntity* entity, CSynchronizedProperty* property, void* buffer);
// Three half floats into three floats at destination; 6.
int CVector_16BitUnpack(CEntity* entity, CSynchronizedProperty* property, const void* source, void* destination);
int CEulerAngles_16BitUnpack(CEntity* entity, CSynchronizedProperty* property, const void* source,
                             void* destination);
// True when the actor needs the update, is not attached and its property changed.
bool CActorBase_pos_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float time,
                                 SNetViewerInfo* viewer, float threshold, int parameter);
bool CActorBase_orient_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float time,
                                    SNetViewerInfo* viewer, float threshold, int parameter);
// Without a transport no viewer is behind: false.
bool vector_generic_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float time,
                                 SNetViewerInfo* viewer, float threshold, int rate);
// Sets the callbacks on the class's two synchronized property records.
void initActorBaseNetworkProperties(CNetEntityClassType& list, CEntityClassType& type, const CEntityProperty* pos,
                                    const CEntityProperty* orient);
