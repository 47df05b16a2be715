// The in-game overlay: everything drawn over the 3D scene during play. It owns the
// engine-drawn element tree (the HUD model slot, the remote's pointer cursor, a chat box
// and a message element), the mission arrow with its pointer model, and the HUD wrapper
// that owns the Flash HUD. The game object drives it through its whole life; every sender
// of a HUD event goes through its wrapper.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "game/ui/hud/HudModel.h"
#include "game/ui/hud/HudRootElement.h"
#include "render/TextureStruct.h"

class CModelInstance;
class CStrList;
class HudWrapper;
class String;

// The HUD model items; the mission arrow's model is the first.
enum EHudModel : int { eHudModelItem_MissionArrow = 0, eHudModelItem_Max = 1 };

// The kinds of notice the chat box shows (the context text's unlock kind).
enum EUnlockables : int {
  eUnlockable_None = 0,
  eUnlockable_Text = 1,
  eUnlockable_ConceptArt = 2,
  eUnlockable_ConceptArtMany = 3,
  eUnlockable_SecondLine = 4,
};

// What decides whether the mission arrow is drawn, as the game reports it.
struct SMissionArrowConditions {
  bool bEnabled;
  bool bHudVisible;
  bool bCinemaActive;
  bool bPersistentData;     // the progress data exists
  bool bArrowOption;        // the player's mission-arrow option
  bool bMissionActive;
  bool bArrowShown;         // the script has not hidden it
  bool bNodeMeshReady;
};

class COverlay {
 public:
  static const int kCursorImages = 4;
  enum ECursorImage { eCursor_Active = 0, eCursor_Inactive = 1, eCursor_CrossHair = 2, eCursor_Focus = 3 };
  static const char* const kCursorTextures[kCursorImages];
  static constexpr float kDesignWidth = 640.0f;
  static constexpr float kDesignHeight = 448.0f;

  COverlay();
  ~COverlay();
  COverlay(const COverlay&) = delete;
  COverlay& operator=(const COverlay&) = delete;

  void init();
  // The model instances go, then the wrapper's container; the HUD is not visible.
  void kill();
  // Nothing for the title level; else the models (false at the first failure), the
  // cursor textures and the Flash HUD's movie.
  bool cache(String& error, CStrList& warnings);
  void releaseAssets(bool bPause);
  void onGameLoopStart();
  void onGameLoopPause();
  void onGameLoopStop();
  // After the simulation: the window, the cursor, the tree, the debug key, the Flash HUD.
  void process(float seconds);
  // After the scene: the arrow, the tree and the Flash HUD on top.
  void render();

  void setupElements();
  void setArrowDirection(const CVector& position, const CEulerAngles& orientation);
  bool bShouldRenderArrow() const;
  // Whether the arrow is drawn under these conditions: all of them must hold.
  static bool bArrowWanted(const SMissionArrowConditions& conditions);
  // Sends the context text (event 13); returns 0.
  int displayChatBox(const char* text, bool bShouldFade, float duration, int kind);
  int displayChatBox_ConceptArtUnlocked(const char* text, bool bShouldFade, float duration, int count);
  void EnableCursor(bool bEnable);
  void displayLevelUpMenu();
  void displayVexlerChallengeScreen();
  void displayMessage(int message, const char* text, float time) {}
  HudWrapper* poGetHud() const { return m_poHud; }
  // The cursor for this frame: at the pointer, shown unless a cinematic runs, the focus
  // image while the hero aims a focus throw, hidden while the pointer is off the screen.
  void processCursor(bool bCinemaActive, bool bFocusAiming);
  CHudModel& getHudModel() { return m_oRoot.m_oHudModel; }

  bool m_bEnabled;
  CHudRootElement m_oRoot;
  float m_fWinX1, m_fWinX2, m_fWinY1, m_fWinY2;
  float m_fWinWidth, m_fWinHeight;
  int m_nHudModels;
  CModelInstance* m_apoHudModels[eHudModelItem_Max];
  float m_fPointerX, m_fPointerY;
  bool m_bPointerValid;
  float m_fScaleX, m_fScaleY;
  bool m_bHudVisible;
  HudWrapper* m_poHud;
  CHudModel m_oMissionArrow;
  // The cursor's textures are cached (by cache, until the assets are released).
  bool m_bCursorCached;
  textureStruct m_aoCursorTextures[kCursorImages];
  SHudImage m_aoCursorImages[kCursorImages];

 private:
  void readWindow();
  void createHudModels();

  void pauseForMenu();
};

extern COverlay* gOverlay;
