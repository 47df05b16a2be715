// The script methods of "CGameView" (exported by CGameView::initClass_IMPL).
#pragma once

// Each function takes the raw argument block of one script call and reads it by byte offset, with
// the view in the first word. They are reached through the table of native exports, whose
// signatures must agree with those offsets.
void CGameView_resetCamera_proxy(void* block);
void CGameView_moveActorToView_proxy(void* block);
void CGameView_ostrel_shakeCamera_proxy(void* block);
void CGameView_ostrel_setFovAngle_proxy(void* block);
void CGameView_impactCamera_proxy(void* block);
void CGameView_ostrel_setPlatformingCameraIndex_proxy(void* block);
void CGameView_ostrel_setExplorationCameraIndex_proxy(void* block);
void CGameView_ostrel_setCombatCameraIndex_proxy(void* block);
void CGameView_setCinematCamNone_proxy(void* block);
void CGameView_ostrel_setCameraPathActor_proxy(void* block);
void CGameView_ostrel_setCameraTargetActor_proxy(void* block);
void CGameView_ostrel_setDirectionalCameraPathActor_proxy(void* block);
void CGameView_setCinematCamFixed_proxy(void* block);
void CGameView_setCinematCamOrbit_proxy(void* block);
void CGameView_setCinematControlOverride_proxy(void* block);
// The exception in layout: the result comes first and the view second.
void CGameView_bIsTransitioning_proxy(void* block);
