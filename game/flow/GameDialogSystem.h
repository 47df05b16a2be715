// The in-game dialog boxes: the game's own modal message panels, drawn with bitmap fonts
// over everything else (the menus included): a black panel with a title, a wrapped body
// and up to three options the player moves through with the menu controls and accepts.
// While a box is up the game loop is paused and the vector-UI kit takes no input.
//
// Boxes carry a priority: when a more important box is requested while another shows, the
// shown one closes, the new one opens, and the first comes back afterwards. A box belongs
// to the system: the client keeps the pointer while it shows, learns the choice through
// the option callback and closes it (close) when it has what it needs. The pool has 16
// boxes; pCreateDialogBox answers null when all are handed out, and the client must try
// again later (next frame).
//
// Main thread only: process once per frame after the display list is built, render late
// in the frame's drawing, after the menus.
#pragma once

#include "render/TextureStruct.h"

#include <cstdint>

class CBitFont;
class CStrList;
class String;

// Larger values are more important; a negative priority is never shown.
typedef int32_t EDialogPriority;

// How one kind of text is drawn.
class CDialogFontSettings {
 public:
  enum EAlign { eAlignLeft = 0, eAlignCentre = 1, eAlignRight = 2 };

  // Draws the text on x by the alignment at y; the line step (line height and gap). With
  // applyScale the settings' scale is put on the font for the call. No font: a warning,
  // nothing drawn, 0.
  int renderText(const char* text, int x, int y, bool applyScale);
  // Puts the settings' scale on the font (when above -1) and keeps the font's own to put
  // back; restore puts it back. Nothing without a font.
  void apply();
  void restore();

  CBitFont* m_pFont;
  float m_fScale;            // applied only when above -1
  uint32_t m_nColor;         // ARGB
  uint32_t m_nOutlineColor;  // 0 draws no outline
  int m_eAlign;
  float m_fSavedScale;
  int m_nSavedLineHeight;
};

class CGameDialogBoxOption {
 public:
  static constexpr int kTextSize = 64;

  void (*m_pCallback)(int value);  // null: accepting the option does nothing
  int m_nValue;                    // passed to the callback
  char m_szText[kTextSize];        // UTF-8
};

class CGameDialogBox {
 public:
  enum EState {
    eStateNew = 0,        // handed out and not shown yet (free when not in use)
    eStateOpening = 1,    // growing for 0.25 s
    eStateActive = 2,     // shown; input after 1.1 s
    eStateClosing = 3,    // shrinking for 0.25 s
    eStateSuspended = 4,  // closed for a more important box; opens again when it is chosen
    eStateWaiting = 5,    // an activation delay runs; not chosen meanwhile
  };
  enum EFontSetting { eFontTitle = 0, eFontBody = 1, eFontOption = 2, eFontSelectedOption = 3, kFontSettings = 4 };
  static constexpr int kTitleSize = 64;
  static constexpr int kBodySize = 256;
  static constexpr int kMaxOptions = 3;

  CGameDialogBox() : m_bInUse(false), m_pOwner(nullptr) { reset(); }

  // Every member to its start; the owner, the font settings and whether the box is handed
  // out stay, so that a client may refill the box it holds (the system frees a box itself
  // when it has finished).
  void reset();
  // Starts closing when the box is in use and not closing already.
  void close();
  // A box not shown yet waits the seconds before it may open; ignored in any other state.
  void setActivateDelayTime(float seconds);
  // The text in UTF-8, cut to the field (at a character's start).
  void setTitle(const char* title);
  void setBody(const char* body);
  void setPriority(EDialogPriority priority) { m_ePriority = priority; }
  // Adds an option (the first one added is selected); a fourth is refused with a warning.
  void addDialogOption(const char* text, void (*callback)(int value), int value);
  // One frame of the box's state; false only when it has finished closing.
  bool bProcess(float dt);
  // The menu controls of the first player: up and down move the selection round the
  // options, accept calls the selected option's callback.
  void processInput();
  // The panel, the title, the wrapped body and the options with their icons.
  void renderDefaultActive();
  // Starts showing the box from the beginning: growing, input held back.
  void open();
  int getSelectedIndex() const { return m_pSelectedOption ? static_cast<int>(m_pSelectedOption - m_aoOptions) : -1; }

  float m_fActivateDelay;
  float m_fTimer;
  float m_fLeft, m_fTop;       // fractions of the window, from the size when drawn
  float m_fWidth, m_fHeight;   // fractions of the window
  float m_fOpenAmount;         // 0 to 1
  float m_fInputDelay;         // seconds while input is ignored
  float m_fSpinAngle;          // the selected option's icon, radians
  int m_eState;
  char m_szTitle[kTitleSize];  // UTF-8
  char m_szBody[kBodySize];    // UTF-8
  bool m_bPreempted;
  bool m_bInUse;
  EDialogPriority m_ePriority;
  int m_nOptionCount;
  void* m_pOwner;  // the client's object
  CGameDialogBoxOption* m_pSelectedOption;
  CGameDialogBoxOption m_aoOptions[kMaxOptions];
  CDialogFontSettings m_aoFontSettings[kFontSettings];

 private:
  // The panel at the open amount, filled black (the device's colour kept).
  void renderPanel(float amount, int* x, int* y, int* width, int* height);
  friend class CGameDialogSystem;
};

class CGameDialogSystem {
 public:
  static constexpr int kMaxDialogs = 16;
  enum EIcon { eIconStar = 3, eIconBullet = 4, kIconCount = 5 };

  CGameDialogSystem();

  // The icons' names and the default font settings (the game's title and menu fonts).
  void init();
  // Caches the named icons when the render device exists; false when one failed.
  bool cache(String& error, CStrList& warnings);
  // Releases the named icons when the render device exists and forgets their names.
  void kill();
  // A box from the pool, in state new and in use, with the default font settings, the
  // texts, priority and owner; null (with a warning) when all 16 are handed out.
  CGameDialogBox* pCreateDialogBox(const char* title, const char* body, EDialogPriority priority, void* owner);
  // One frame: waiting boxes count down, the most important box is chosen, shown or
  // pre-empted, and the game is paused while any box remains.
  void process(float dt);
  // Draws the box being shown.
  void render();
  // Pauses the game loop (remembering whether it already was) and switches the
  // vector-UI kit's input off; false lets both go as they were.
  void pauseGameLoop(bool pause);
  // A box is open from when it is handed out until it has finished closing.
  bool bIsActive() const { return m_nOpenCount > 0; }

  struct SIcon {
    textureStruct oTexture;
    int nWidth, nHeight;
  };

  CDialogFontSettings m_aoDefaultFontSettings[CGameDialogBox::kFontSettings];
  bool m_bSavedInputFlag;
  bool m_bWasPaused;
  int m_nOpenCount;  // boxes handed out and not yet finished
  CGameDialogBox m_aoBoxes[kMaxDialogs];
  CGameDialogBox* m_pActiveBox;
  SIcon m_aTextureStruct[kIconCount];

 private:
  // The box in use, not waiting and of priority 0 or more with the highest priority (the
  // later in the pool on equal priority); null when there is none.
  CGameDialogBox* pickCandidate();
  void showActiveBox();
};

extern CGameDialogSystem gDialogSystem;
extern CGameDialogSystem* gpDialogSystem;
