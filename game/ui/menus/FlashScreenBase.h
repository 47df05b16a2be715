// The base of every menu screen: one movie that the screen container pushes into its
// container movie, and the screen's life from that push through its intro, its active
// time and its outro. It keeps handles to the movie's standard clips (root, header,
// help-text container), the help icons shown at the bottom, the callbacks every screen
// shares and the four menu input tests.
//
// A screen that opens another unloads itself, creates the other as its child and loads
// it; the child, at the end of its back outro, sends its parent eFlashEvent_ScreenReload
// as the last thing it does (the parent deletes it at once).
//
// Screens reach their container through gMenuController.
#pragma once

#include "game/ui/menus/FlashSounds.h"
#include "kits/vectorui/GFxValue.h"

#include <cstdint>

struct FlashEvent;
struct SController;
class FlashScreenContainerBase;
class GFxMovieView;

class FlashScreenBase {
 public:
  enum TScreenState : int32_t {
    eScreenState_Loading = 0,        // pushed, waiting for "screen_loaded"
    eScreenState_Loaded = 1,         // root clip known, waiting for the intro
    eScreenState_Intro = 2,
    eScreenState_Active = 3,         // takes input
    eScreenState_OutroForward = 4,   // after a choice
    eScreenState_OutroBack = 5,      // after backing out
    eScreenState_Done = 6,
  };
  enum EHelpIcon : int32_t {
    eHelpIcon_None = -1,
    eHelpIcon_1 = 0, eHelpIcon_2, eHelpIcon_3, eHelpIcon_4, eHelpIcon_5, eHelpIcon_6,
    eHelpIcon_Edit,           // "<MENU_SELECT> Edit"
    eHelpIcon_ToggleDisplay,  // "<WII_Z> Toggle Menu Display"
    eHelpIcon_7, eHelpIcon_8, eHelpIcon_9, eHelpIcon_10, eHelpIcon_11,
    eHelpIcon_Count
  };
  static constexpr int kMaxHelpIcons = 8;
  static constexpr int kAssetNameSize = 128;

  FlashScreenBase();
  // Leaves the container's screen table and lets go of the clips.
  virtual ~FlashScreenBase();
  FlashScreenBase(const FlashScreenBase&) = delete;
  FlashScreenBase& operator=(const FlashScreenBase&) = delete;

  // Pushes the screen's movie.
  virtual void vLoad();
  // Forgets the help icons and pops the movie.
  virtual void vUnLoad();
  // Each frame while the screen is on top and no dialog is open: the help icons the movie
  // shows follow the list, and the pointer moves and presses the movie's mouse.
  virtual void vHandleInput(float seconds);
  // eFlashEvent_ScreenReload from a returning child: the child goes and the screen loads
  // itself again (back to eScreenState_Loading).
  virtual void vHandleEvent(const FlashEvent& event);
  virtual void vDraw() {}
  virtual int eGetScreenType() const { return m_eScreenType; }
  // The callbacks every screen shares; a derived screen handles its own names first and
  // then calls this one. Callbacks that arrive in the wrong state change nothing.
  virtual void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                              unsigned argCount);
  // Runs when the intro starts: finds the header, its label and the help-text container.
  virtual void vInitialize();
  virtual void vRelease();
  virtual void vResetValues();
  virtual void vClearAllHelpText();
  // Lists an icon at the end (at most kMaxHelpIcons, each once).
  virtual void vRemoveHelpText(EHelpIcon icon);
  virtual void vAddHelpText(EHelpIcon icon);
  // Makes the movie's help text show the list.
  virtual void vReInitHelpText();

  // Starts the outro toward a state (4 forward or 5 back) with its sound.
  void vPlayOutro(TScreenState state);
  void vPlaySound(FlashSounds::TUISounds sound);
  bool bIsMenuAcceptJustPressed() const;
  bool bIsMenuBackJustPressed() const;
  bool bIsMenuLeftJustPressed() const;
  bool bIsMenuRightJustPressed() const;

  // What the run's log calls the screen of an id ("main menu"); "unnamed" for an id without
  // a screen.
  static const char* szScreenName(int screenType);
  // The tag the movie shows for an icon; null outside the icons.
  static const char* szHelpIconTag(int icon);
  // The container the screens talk to, or null.
  static FlashScreenContainerBase* poContainer();
  // The controller record behind the first player's controls, or null without one.
  static SController* poFirstPlayerController();
  // Clears the latched presses of the debug keyboard keys whose held state must not leak
  // into a screen.
  static void vDebounceDebugKeys();
  // A callback's number as an int, truncated toward zero; false for a value that is no
  // number or lies outside the int range.
  static bool bArgToInt(const GFxValue& value, int& out);

  TScreenState m_eScreenState;
  int32_t m_eScreenType;
  char m_szGameAssetName[kAssetNameSize];
  char m_szFlashAssetName[kAssetNameSize];
  FlashScreenBase* m_poParentScreen;  // not owned
  FlashScreenBase* m_poChildScreen;   // owned: deleted when it returns
  GFxValue m_oRootClip;
  GFxValue m_oHeader;
  GFxValue m_oHeaderLabel;
  GFxValue m_oHelpTextContainer;
  GFxValue m_oHelpText;
  EHelpIcon m_aeHelpIcons[kMaxHelpIcons];
  int32_t m_nHelpIconCount;
  uint32_t m_uHelpIconMask;
  uint32_t m_uShownHelpIconMask;

 protected:
  // What every screen's constructor does after its own fields: its movie's two names, its
  // id, and its entry in the container's screen table under that id (none for an id
  // outside the table).
  void vInitScreen(int screenType, const char* gameAssetName, const char* flashAssetName);
  void vSendToContainer(const FlashEvent& event) const;
  // Logs the player's choice on this screen: "Menu <screen> chose <text>", a text key in
  // the player's language.
  void vLogChoice(const char* text) const;
  // Asks the container to open a dialog of the id with its message and up to three
  // buttons (a null button is not shown); the answer comes back as "dialog_result".
  void vOpenDialog(int dialog, const char* message, const char* button1, const char* button2,
                   const char* button3) const;
  // Appends an item with its enabled flag to a list of the movie (its "vAddListItem").
  static void vAddListItemTo(GFxValue& list, const char* text, bool bEnabled);
  // Unloads this screen and loads the child in its place, with this screen as its parent.
  void vOpenChild(FlashScreenBase* child);
  // At the end of the back outro: sends the parent eFlashEvent_ScreenReload, which deletes
  // this screen; true then, and nothing of it may be touched afterwards. False without a
  // parent.
  bool bReturnToParent();

 private:
  void vSetIntroOrOutro(const char* label);
  void vResetHelpIcons();
};
