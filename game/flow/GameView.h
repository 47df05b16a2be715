// The game's camera views and the list of those in play.
#pragma once

#include "render/BaseView.h"

class CGameView : public CBaseView {};

const int kMaxGameViews = 2;

// The views in play, the first kept at index 0; gGameViewCount of them are set.
extern CGameView* gGameViewList[kMaxGameViews];
extern int gGameViewCount;
