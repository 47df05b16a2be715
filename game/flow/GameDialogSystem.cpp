#include "game/flow/GameDialogSystem.h"

CGameDialogSystem gDialogSystem;
CGameDialogSystem* gpDialogSystem = &gDialogSystem;
