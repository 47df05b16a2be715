// The in-game dialog boxes: the game's own modal message panels, drawn over everything
// else. While a box is open the game loop pauses and the menus take no input. So far
// this holds what the menus ask of it (whether a box is open); the boxes, their pool and
// their drawing join it when the dialog boxes are built.
#pragma once

class CGameDialogSystem {
 public:
  // A box is open from when it is handed out until it has finished closing.
  bool bIsActive() const { return m_nOpenCount > 0; }

  int m_nOpenCount = 0;  // boxes handed out and not yet finished
};

extern CGameDialogSystem gDialogSystem;
extern CGameDialogSystem* gpDialogSystem;
