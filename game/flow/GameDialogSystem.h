// The in-game dialog boxes: the game's own modal message panels, drawn over everything
// else. While a box is open the game loop pauses and the menus take no input. So far
// this holds what the menus and the save system ask of it: whether a box is open, and the
// pool of boxes with their texts and options; their opening, input and drawing join it
// when the dialog boxes are built.
#pragma once

typedef int EDialogPriority;
typedef void (*GameDialogCallback)(int value);

struct CGameDialogBoxOption {
  GameDialogCallback m_pCallback;
  int m_nValue;
  char m_szText[64];
};

class CGameDialogBox {
 public:
  static const int kMaxOptions = 3;
  enum EState { eState_New = 0, eState_Waiting = 1, eState_Closing = 5 };

  // Every member but the owner to its start value.
  void reset();
  // Closes the box: in this form it is free again at once.
  void close();
  // Only in state new: waits t seconds before it may open.
  void setActivateDelayTime(float t);
  void setTitle(const char* text);
  void setBody(const char* text);
  void setPriority(EDialogPriority priority) { m_ePriority = priority; }
  // A fourth option is refused with a warning.
  void addDialogOption(const char* text, GameDialogCallback callback, int value);

  float m_fActivateDelay = 0.0f;
  int m_eState = eState_New;
  char m_szTitle[64] = {};
  char m_szBody[256] = {};
  bool m_bInUse = false;
  EDialogPriority m_ePriority = 0;
  int m_nOptionCount = 0;
  void* m_pOwner = nullptr;
  CGameDialogBoxOption* m_pSelectedOption = nullptr;
  CGameDialogBoxOption m_aoOptions[kMaxOptions] = {};
};

class CGameDialogSystem {
 public:
  static const int kMaxDialogs = 16;

  // The first free box of the pool, reset and filled; null with a warning when all are in
  // use.
  CGameDialogBox* pCreateDialogBox(const char* title, const char* body, EDialogPriority priority, void* owner);

  // A box is open from when it is handed out until it has finished closing.
  bool bIsActive() const { return m_nOpenCount > 0; }

  int m_nOpenCount = 0;  // boxes handed out and not yet finished
  CGameDialogBox m_aoBoxes[kMaxDialogs];
};

extern CGameDialogSystem gDialogSystem;
extern CGameDialogSystem* gpDialogSystem;
