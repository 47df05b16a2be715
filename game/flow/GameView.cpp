#include "game/flow/GameView.h"

CGameView* gGameViewList[kMaxGameViews] = {nullptr, nullptr};
int gGameViewCount = 0;
