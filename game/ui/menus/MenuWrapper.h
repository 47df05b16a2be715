// The game's single handle on the menu system: it prepares a screen by id, starts and
// stops the menus, lets them run and draw, and switches the vector-UI kit between its
// front-end and in-game memory budgets. It owns the screen container and the menu fonts
// and drives the UI text database and the translator.
//
// Every rebuild of the kit releases what lives in the kit's memory first (fonts,
// translator, the container's movie and screens) and makes fonts and translator again
// afterwards.
#pragma once

class FlashFonts;
class FlashScreenContainerBase;

class MenuWrapper {
 public:
  // The two kit budgets (first and second arena); a budget is known by its total.
  static constexpr unsigned kFrontEndArena1 = 0x700000;
  static constexpr unsigned kFrontEndArena2 = 0x700000;
  static constexpr unsigned kInGameArena1 = 0x480000;
  static constexpr unsigned kInGameArena2 = 0x280000;

  // The screen ids the game prepares.
  enum EMenuScreen {
    eMenuScreen_Title = 0,
    eMenuScreen_MainMenu = 1,
    eMenuScreen_Pause = 3,
    eMenuScreen_VexlerChallenge = 4,
    eMenuScreen_Loading = 15,
    eMenuScreen_LevelUp = 16,
    eMenuScreen_AfterActionReview = 21,
    eMenuScreen_CharacterViewer = 24,
  };

  // The game's container and fonts.
  MenuWrapper();
  // Takes the two (owned from now on); for other containers.
  MenuWrapper(FlashScreenContainerBase* container, FlashFonts* fonts);
  // The program's instance is not emptied at exit: kill has done it.
  ~MenuWrapper() = default;
  MenuWrapper(const MenuWrapper&) = delete;
  MenuWrapper& operator=(const MenuWrapper&) = delete;

  // Start-up: the container's vInitialize (a container and fonts are made again after a
  // kill, so that a second start of the game has its menus).
  void setupMenus();
  // Shut-down: the UI texts unloaded, fonts deleted, translator released, container deleted.
  void kill();
  // "ui.txt", the fonts, the container's assets and the translator.
  void CacheFrontEndMenus() { cacheMenus(true); }
  void CacheInGameMenus() { cacheMenus(false); }
  void ReleaseInGame();
  // Switch the kit to a budget; with bForce it is rebuilt even when the budget is right.
  void setupFrontEndMenus(bool bForce);
  void setupInGameMenus(bool bForce);

  // The screen the next activation opens; true whatever the id.
  bool prepScreen(int screenId);
  bool prepTitleMenu() { return prepScreen(eMenuScreen_Title); }
  bool prepMainMenu() { return prepScreen(eMenuScreen_MainMenu); }
  bool prepAfterActionReviewScreen() { return prepScreen(eMenuScreen_AfterActionReview); }
  bool prepLevelUpMenu() { return prepScreen(eMenuScreen_LevelUp); }
  bool prepVexlerChallengeScreen() { return prepScreen(eMenuScreen_VexlerChallenge); }
  bool prepPauseMenu() { return prepScreen(eMenuScreen_Pause); }
  bool prepCharacterViewerScreen() { return prepScreen(eMenuScreen_CharacterViewer); }
  bool prepLoadingScreen() { return prepScreen(eMenuScreen_Loading); }

  // The pause menu always starts from a rebuilt, empty in-game kit.
  void activateMenuSystem();
  void exitMenuSystem();
  bool isMenuActive() const;
  bool getRenderGameBehindMenu() const;
  bool getSimGameBehindMenu() const;
  void render();
  // A whole frame of the menus (the loading thread).
  void renderScreen();
  // One frame of the menus; the menu action a screen asked for (0: none).
  int processInput(float seconds);
  void renderRuntimeMenu() {}
  void processInputTags(float) {}

  FlashFonts* m_poFonts;                   // owned
  FlashScreenContainerBase* m_poContainer;  // owned

 private:
  // Releases the kit's objects, rebuilds the kit (resize, or kill and init with bForce),
  // then makes fonts and translator again and initialises the container.
  void rebuildKit(unsigned size1, unsigned size2, bool bForce);
  void releaseKitObjects();
  void cacheMenus(bool bFrontEnd);
};

extern MenuWrapper ourMenuWrapper;
extern MenuWrapper* gMenuController;
