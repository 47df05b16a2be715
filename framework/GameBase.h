// The engine's game object: the base of the game's CGame, reached through gGameBase.
//
// Exactly one exists. It brings the engine's systems up and down in a fixed order, owns
// the loaded level (its name, set file, sections, cinematics and actor groups), the lists
// of the level's actors, the collision-notification queue and the level scripts' hooks.
// Everything runs on the main thread.
#pragma once

#include "collision/CollisionNotify.h"
#include "core/Array.h"
#include "core/Language.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/Entity.h"
#include "framework/actors/ActorGroup.h"

#include <cstdint>

class CActor;
class CActorBase;
class CCinemat;
class CDevMenuNode;
class CDialogDatabaseEntry;
class CRoom;
struct SControlInstance;
class CInStream;
class COutStream;
class OstrelProgram;

// The kinds of controller a player may use; scripts see them as "EGameControl".
enum EGameControl : int { eMouseAndKeyboard = 0, eGamepad = 1 };

class CGameBase {
 public:
  static const int kMaxSetActors = 7000;
  static const int kMaxNearCharacters = 128;
  static const int kMaxWaterActors = 800;
  static const int kMaxWindActors = 64;
  static const int kMaxLevelSections = 16;
  static const int kLevelSectionNameSize = 64;
  static const int kMaxCinemats = 48;
  static const int kMaxActiveCinemats = 5;
  static const int kMaxActorNameLength = 32;  // in the level file; 31 are kept
  static const int kLevelVersion = 19;
  static const int kOldestLevelVersion = 9;
  static const int kMaxCollisionNotifies = 512;
  static const int kDamageHistorySize = 400;
  static const int kDebugSwitchCount = 20;
  // The debug switch that draws the title-safe area over the frame.
  static const int kDebugSwitchSafeArea = 2;

  // Every member at its initial value, a step of 1/30 s, gGameBase set, the level to load
  // and the section names empty, the debug switches off.
  CGameBase();
  // Clears gGameBase and destroys the actor groups.
  virtual ~CGameBase();
  CGameBase(const CGameBase&) = delete;
  CGameBase& operator=(const CGameBase&) = delete;

  // ---- Start-up and shut-down ----
  // Brings the engine systems up in their order; true.
  virtual bool init();
  // Unloads everything, then takes the systems down in their order.
  virtual void kill();
  virtual void run() {}
  virtual bool bGamePaused() { return m_bGamePaused; }
  // The level, the level set, the caches nobody holds and the user script programs.
  virtual void unloadEverything();
  // Drops the cached assets no level holds any more.
  virtual void resetCaches();
  // Caches the assets the level set, the light textures and the views need; all run, true
  // only when all succeeded.
  virtual bool cache(CStrList& errors, CStrList& warnings);
  virtual void releaseAssets() {}
  virtual bool setWantsOutdoorShadowMaps() { return m_bWantsOutdoorShadowMaps; }
  virtual void createSpecialTextures() {}

  // ---- Levels ----
  // Deletes the level's actors, groups, cinematics and level script; nothing is left of
  // the level afterwards.
  virtual void unloadLevel();
  virtual void unloadAllMissions() {}
  virtual void loadLevelBegin(const char* name) {}
  // Reads the level file "world\<name>" with its sections. False with the reason in error;
  // a level that fails at any point is unloaded again, so nothing is half-loaded.
  virtual bool loadLevel(const char* name, String& error);
  virtual void loadLevelEnd() {}
  // Reads one level or section file; on failure the level is unloaded.
  virtual bool loadLevelFromStream(CInStream& stream, String& error);
  // Fatal: missions are not supported.
  virtual bool loadMission(const char* name, String& error);
  // The level set of m_szSetFilename; a set already loaded under that name is only reset.
  virtual bool loadSet(String& error, CStrList& warnings);
  // "common", its localised package, the level's localised package, the level's package.
  virtual void loadLevelPackages();
  // "global", then the level's own program.
  virtual bool loadLevelScript(String& error);
  // One program from "world\<name>.ostrel"; true when it is already loaded.
  virtual bool loadScript(const char* name, String& error);
  // Runs "void setupLevel()" to its end, then starts "void main()" of "global".
  virtual bool scriptInitializeLevel(String& error);
  // A new program of the name (the one loaded before is unloaded first); the level's
  // program has "global" as its parent.
  virtual OstrelProgram* createProgram(const char* name, String& error);
  // For the level's program: a global for every actor ("<class> <name>"), every room,
  // portal light and breaker of the level's set ("CRoom <name>", "CPortalLight <name>",
  // "CBreaker <name>") and every actor group ("CActorGroup <name>"). Fatal when the set in
  // memory is not the level's.
  virtual bool exportGlobalsForScript(OstrelProgram* program, String& error, bool bFlag);
  // Calls the level script's "void activateWarpRoom()" when it has one.
  virtual void activateWarpRoom();
  virtual void unloadLevelScript();
  // Readies a loaded level: packages, set, scripts, every actor's set-up and caching. On
  // failure the level stays loaded with the reasons in errors; unloadLevel releases it.
  virtual bool getReady(CStrList& errors, CStrList& warnings, bool bRestart);
  virtual bool setupActors(CStrList& errors, CStrList& warnings);
  virtual bool setupCinemats(CStrList& errors, CStrList& warnings);
  virtual void updateLevelIndicator(const char* text) {}
  virtual void readIni() {}
  virtual void writeIni() {}
  // Where a windowed build keeps its window; the console has none to report.
  virtual void getStoredMainWindowPosSizeSettings(int& x, int& y, int& width, int& height) {}
  virtual void saveUserProfile() {}
  virtual void loadUserProfile() {}
  virtual const CDialogDatabaseEntry* poFindFlashDialogDatabaseEntry(const char* tag) { return nullptr; }
  // The entry of the user interface's dialogue lines with that tag, or null.
  virtual const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* tag) {
    return poFindFlashDialogDatabaseEntry(tag);
  }

  // ---- The frame ----
  // The game's frame: simBeginFrame, simStepPrePhysics, the physics step,
  // simStepPostPhysics, simEndFrame; the game layer then draws, calls
  // simStuffThatCannotRunParallelWithRendering and ends with computeFrameTime.
  virtual void simulate() = 0;
  virtual void simBeginFrame() {}
  virtual void simStepPrePhysics() {}
  // After physics: the active set is rebuilt from what the step moved.
  virtual void simStepPostPhysics();
  virtual void simEndFrame() {}
  // Work that must not overlap drawing; nothing is queued for it yet.
  virtual void simStuffThatCannotRunParallelWithRendering() {}
  virtual void gameLoop() = 0;
  virtual void gameLoopBegin() {}
  virtual void gameLoopEnd() {}
  // Once per level run before its first frame: the level's set-up script, the active set,
  // an empty notification queue and no kept script error. False with the script's error,
  // the game loop then not running.
  virtual bool gameLoopStart(bool bFlag, String& error);
  // The controls idle since now; menu controls off.
  virtual void gameLoopGo(bool bFlag1, bool bFlag2);
  virtual void gameLoopPause(bool bFlag1, bool bFlag2) {}
  // After a level run's last frame: physics stops, the disc may be read again.
  virtual void gameLoopStop(bool bFlag);
  // Where gameLoopProcess may report how a level run ends.
  enum EGameLoopResult { eGameLoopGoOn = 0, eGameLoopRestart = 1, eGameLoopStop = 3 };
  // One frame; false ends the loop, with the reason written to result when given.
  virtual bool gameLoopProcess(EGameLoopResult*) { return false; }
  // One script tick of m_fDt; a failing thread is killed (its error is kept by
  // reportScriptException) and the frame goes on.
  void processScript();
  virtual void processProfiling() {}
  virtual void processRequestProfile() {}
  virtual void profilerMenu() {}
  // Resets the obstacle-avoidance system and empties the navigation mesh's paths.
  virtual void setupAI();
  // Advances the obstacle-avoidance system by the frame step.
  virtual void processAI();
  virtual void resetAI() { setupAI(); }
  virtual void debugAI() {}
  // Developer menu pages; the base adds none.
  virtual void buildDefaultMenuPage(CDevMenuNode* node) {}
  virtual void addDebugVars(CDevMenuNode* node) {}
  // The debug switches and automation off.
  virtual void resetCheats();

  // ---- The level's actors ----
  // Called before an actor is removed from the game; the actor groups forget it.
  virtual void aboutToRemoveActor(CActor* actor);
  // Every actor of the level list into the set list and the spatial tree.
  virtual void buildSetActorList();
  // Only one hero: false when another actor is the hero already. Null clears it.
  virtual bool setHero(CActor* actor, int index);
  // The hero, the characters nearest to it, then the other actors in range by priority.
  // Without a hero the previous list stays.
  virtual void buildActorProcessList();
  virtual void processActorProcessList();

  // ---- Controls, presentation and the rest of the interface ----
  // The base game has no controllers of its own: the game layer installs and maps them.
  virtual void installController(int player) {}
  virtual void defaultControls() {}
  virtual void debounceControls(bool bAll) {}
  virtual void resetControls() {}
  virtual int getPlayerPhysicalControllerPort(int player) { return 0; }
  virtual void setPlayerPhysicalControllerPort(int player, int port) {}
  // The kind of controller a player uses: the gamepad.
  virtual int getPlayerControllerType(int player) { return eGamepad; }
  virtual int setPlayerControllerType(int player, EGameControl type) { return 0; }
  virtual int getLogicalControlCount() { return 0; }
  virtual const char* getLogicalControlDisplayName(int control) { return "Unknown"; }
  virtual const char* getLogicalControlParserTag(int control) { return "Unknown"; }
  // True when the program may be reset or powered off now.
  virtual bool canReset() { return true; }
  // The physical axis, button or key that the game maps a logical control of a controller
  // to; -1 when it maps none.
  virtual int getAxisMappingForLogicalControl(const char* control, int controller) { return -1; }
  virtual int getButtonMappingForLogicalControl(const char* control, int controller) { return -1; }
  virtual int getKeyMappingForLogicalControl(const char* control, int controller) { return -1; }
  virtual SControlInstance* getControlInstance(int player) { return nullptr; }
  virtual int translateNatalIntoControllerInput(int input) { return 0; }
  // Called once a disc problem is over, and after the HOME-button menu returns.
  virtual void postDiskErrorFunction() {}
  virtual void postHBMFunction() {}
  virtual void setVideoExitInputDelay(float seconds) { m_fVideoExitInputDelay = seconds; }

  // ---- Videos, cinematics and screen overlays ----
  static constexpr int kMaxQueuedVideos = 8;
  static constexpr int kQueuedVideoNameSize = 64;
  // Queues the movie of that name (folder and extension dropped, placed in "video"; cut
  // to the entry's 63 characters). A ninth is fatal (kQueueVideoTooMany): the script
  // native checks for room first, so a script gets its error instead.
  virtual void queueVideo(const char* name);
  // Plays the queue in order, the music, ambience and sound stopped around each movie
  // (and left stopped when bKeepSoundStopped), then empties it.
  virtual void playQueuedVideos(bool bKeepSoundStopped);
  // Plays one movie full-screen until it ends, a button ends it, a fatal error was raised
  // or the game quits; a movie that does not open is skipped. Blocks the main thread.
  virtual void playVideo(const char* name);
  virtual void queueCredits() { queueVideo("credits"); }
  int getQueuedVideoCount() const { return m_nQueuedVideoCount; }
  const char* getQueuedVideo(int index) const { return m_aszQueuedVideos[index]; }
  // Starts, stops and advances the level's cinematics by name (false with the reason).
  bool playCinemat(const char* name, String& error);
  bool stopCinemat(const char* name, String& error);
  void processCinemats(float dt);
  int getActiveCinematCount() const { return m_nActiveCinematCount; }
  CCinemat* getActiveCinemat(int index) const { return m_apActiveCinematics[index]; }
  // True when a running cinematic has started its clock and has a skip subroutine.
  virtual bool canSkipCinematic();
  // Skips every started running cinematic and empties the running list.
  virtual bool skipCinematic();
  // Mode 0: off, hero damage, enemy attacks and hero controls allowed; else all three off.
  virtual void setLetterboxMode(int mode);
  // Moves the bars toward the mode over 0.35 s of visual time and draws them.
  virtual void renderLetterbox();
  // Shows a subtitle's text for its duration in seconds; the base shows nothing.
  virtual void setSubtitle(const char* text, float duration) {}
  // The title-safe area: 95% of the window's width and 84% of its height, centred.
  int getSafeAreaSizeX() const;
  int getSafeAreaSizeY() const;
  int getSafeAreaBorderX() const;
  int getSafeAreaBorderY() const;
  // Brightens or darkens the whole screen by gameBrightness; the device states are kept.
  void renderBrightness();
  void renderScreenSaver();
  // The letterbox bars' full and current height in pixels for a window, as drawn.
  static int letterboxBarHeight(float amount, float width, float height, bool bWide);
  virtual void setMovieCaptureEnable(bool bEnable) { m_bMovieCapture = bEnable; }
  virtual void setAllowHeroDamageEnable(bool bEnable) { m_bAllowHeroDamage = bEnable; }
  virtual void setAllowEnemyAttackEnable(bool bEnable) { m_bAllowEnemyAttack = bEnable; }
  virtual void setAllowHeroControlsEnable(bool bEnable) { m_bAllowHeroControls = bEnable; }
  virtual bool consoleHasInputFocus() { return false; }
  virtual void setTrashEnable(bool bEnable) {}
  virtual void setOverlayEnable(bool bEnable) {}
  virtual void renderPerformanceMeters() {}
  virtual void renderMessages() {}
  virtual void renderScreenFade() {}
  // An opaque red outline three pixels wide around the title-safe area.
  virtual void renderSafeArea();
  virtual bool supportsLanguage(ELanguage language, EPlatform platform) { return true; }
  // A room's part was shown or hidden; the base has nothing to update.
  virtual void notifySetGeometryPartStatusChanged(CRoom* room, bool bShown, bool bChanged) {}
  virtual void populateLocalAchievement(int achievement, bool bUnlocked) {}

  // The package loaders of every asset kind that exists, in their order.
  virtual void registerPackageLoadHandlers();

  // Brings up the low-level systems in their order, the render device last. False when
  // the render device cannot be brought up.
  virtual bool initLowLevelSystems();
  // The controllers, once the rest of the game is up.
  virtual void initLowLevelControls();
  // Stops the controllers, then everything initLowLevelSystems brought up, in reverse; the
  // string pool stays.
  virtual void killLowLevelSystems();

  // ---- Collision notifications ----
  // Copies the record into the queue; a record without recipient, with a normal that is
  // neither zero nor of unit length, or past the queue's 512 is dropped.
  virtual void queueCollisionNotify(const SCollisionNotify& notify);
  // Every recipient receives its valid records in one call; the queue is empty afterwards.
  virtual void processCollisionNotify();
  virtual void resetCollisionNotifyQueue();
  // Invalidates the actor's queued records; true when there was one.
  virtual bool removeActorFromCollisionNotifyQueue(CActor* actor);

  // ---- Automation: a command file drives the run and a log records it ----
  // True when "autorun.txt" is on the disc, checks out, and a recovery file (if any) leaves
  // lines to run; the recovery file then counts one more line consumed.
  bool enterAutorunMode();
  // True when "autorun.txt" is on the disc: checked before enterAutorunMode where a run
  // must be refused without the recovery file counting a line.
  bool isAutorunFileOnDisc() const;
  // One step, once per frame: -1 error (stopped), 0 nothing further (or the end of the
  // file, stopped), 1 waiting, 2 load gLevelToLoad, 3 unload the level, 4 a called script
  // function still runs, 8 exit the game.
  int processAutorunFile();
  // Runs one parsed command; its result as for a step.
  int executeAutorunCommand(const char* name, CStrList& tags, CStrList& values);
  void exitAutorunMode();
  bool isInAutorunMode() const { return m_nAutorunLine >= 0; }
  // Appends one entry (up to 4,096 characters) to "autorun.log" in the output folder.
  void updateAutorunLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A command's refusal of what the command file gives it: logged, kept as the reason the
  // command file failed, and -1 (the step's error result).
  int refuseAutorunCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Why the command file failed, naming it and the line ("" when it did not): a file that
  // does not check out (enterAutorunMode false) or a command it refused (a step's -1).
  const char* getAutorunFault() const { return m_szAutorunFault; }
  // Splits name(tag=value, tag="value", ...) into the name (64 bytes) and two lists of
  // equal length; false on a syntax error. The line carries no comment and no outer blanks.
  static bool parseBatchCommandLine(const char* line, char* name, CStrList& tags, CStrList& values);

  // ---- Diagnostics: memory reports and developer marker files ----
  virtual void getMemoryUsageReport(COutStream& stream, bool bDetail);
  virtual void createMemoryUsageHeader() {}
  // Writes the detailed report to "level_mem_<platform>_<level>[_<suffix>].txt" in the
  // output folder; false when the file does not open.
  virtual bool dumpMemoryReports(const char* suffix);
  virtual void getActorMemoryUsageReport(COutStream& stream, bool bDetail);
  virtual void getCinematMemoryUsageReport(COutStream& stream, bool bDetail);
  // Bytes of the first bank not available to the heap, now and at start-up.
  virtual void getFixedMemoryOverhead(int bank, int* current, int* atStartup) const;
  virtual bool checkUseStagingArea();
  virtual void checkDebugPrintPerformanceStatistics();
  // Builds the file-lookup chain from the developer marker files; before any data is read.
  void initFileSystem();

  // ---- Actor lists (not virtual) ----
  // Gives a nameless actor a unique name and appends it to the level list.
  void addActorToList(CActor* actor);
  void removeActorFromList(CActor* actor);
  // Appends the actor to the level list as it is named.
  void listActor(CActor* actor);
  // An actor leaving a list: when it is the last of the level list or the recycler, that
  // list's last pointer moves to its predecessor (null when it was the only one).
  void updatePointerToLastActorInList(const CActorBase* actor);
  // The base cut to 30 characters and the next free number, the whole under 32 characters.
  void makeUniqueActorName(char* out, const char* base);
  // A unique name from the class name without its leading "C".
  void giveActorUniqueName(CActor* actor);
  // Names whose actors were renamed outside the lists: the next lookup by name rebuilds
  // its index.
  void actorNamesChanged();
  // A dynamic actor leaves the level for the recycler; others are refused.
  void addActorToTransientRecycler(CActor* actor);
  // The first recycled actor of exactly that class (not a derived one), back in the level
  // list; null when none.
  CActor* getActorFromTransientRecycler(const char* className);
  // A recycled copy of the template, or a new one, warped into place and in no list.
  CActor* spawnDynamicActor(CActor* actorTemplate, CVector position, CEulerAngles angles);
  bool despawnDynamicActor(CActor* actor);
  // The actor of that name, letter case ignored, through the name index; null when none.
  CActor* findActorByName(const char* name);
  // Adds every actor whose name matches the wildcard pattern; the number added.
  int findActorsByWildcard(CActorGroup* group, const char* pattern);
  int findActorGroupByName(const char* name) const;
  int getActorGroupCount() const { return m_actorGroups.n(); }
  CActorGroup& getActorGroup(int index) { return m_actorGroups[index]; }
  // Enables or disables the actor when that changes its state (null and deleted actors
  // are ignored); enabling an enabled actor only records the frame.
  void enableActor(CActor* actor, bool bEnable);
  void enableActorsInLevelSection(const char* sectionName, bool bEnable);
  void buildActiveSetActorList();
  void buildCharacterList();
  // The character, wind or water list the actor's kind belongs to, at its end.
  void joinKindList(CActor* actor);
  void removeHero(CActor* actor);
  bool isHero(const CActor* actor) const;
  // False when the actor was hit by that attack within the last 400 hits recorded.
  bool actorDamagedByAttack(CActor* actor, int attackId);
  void resetActorAttackHistory();
  // An actor being destroyed: every list and queue of the game base forgets it, so that
  // nothing later reaches it.
  void forgetActor(const CActorBase* actor);
  // Takes the actor out of the set list, where present.
  void removeActorFromSetList(const CActorBase* actor);

  // Keeps the first script error since the flag was last cleared; later ones are ignored
  // until the game's stage before physics has turned the kept one into a fatal error.
  void reportScriptException(String& text);

  int getActorCount() const;
  int getProcessCount() const { return m_nProcessCount; }
  int getNearCharacterCount() const { return m_nNearCharacterCount; }
  CActor* getNearCharacter(int index) const { return m_aNearCharacters[index].m_poCharacter; }
  int getCharacterCount() const { return m_nCharacterCount; }
  CActor* getCharacter(int index) const { return m_apCharacters[index]; }
  int getWindActorCount() const { return m_nWindActorCount; }
  // The wind at the point: the first wind actor of the set that answers, else the global
  // wind; false without any.
  bool getWindVel(const CVector& position, CVector* velocity);
  CActor* getProcessActor(int index) const { return m_apProcessList[index]; }
  int getRenderActorCount() const { return m_nRenderActorCount; }
  CActor* getRenderActor(int index) const { return m_apRenderActors[index]; }
  int getCinematCount() const { return m_nCinematCount; }
  CCinemat* getCinemat(int index) const { return m_apCinemats[index]; }
  const char* getLevelName() const { return m_szLevelName; }
  const char* getSetFilename() const { return m_szSetFilename; }
  int getSectionCount() const { return m_nSectionCount; }
  // How many of the level's packages were found by the last loadLevelPackages.
  int getLevelPackagesLoaded() const { return m_nLevelPackagesLoaded; }

  // ---- Level identity ----
  char m_szLevelName[64];
  char m_szLevelDescription[64];
  char m_szSetFilename[64];
  bool m_bWantsOutdoorShadowMaps = false;
  int m_nSectionCount = 0;

  // ---- Frame time ----
  // The frame clock (getTime) counts 1,179,648 ticks a second.
  static const int kFrameClockRate = 1179648;
  // The step is 1/30 s, the clock read now.
  void initFrameTime();
  // Waits, spinning on the clock, until 1/maxRate s has passed since the last wait ended,
  // then sets the step from the time measured: deltaT clipped at clipDeltaT (2186 while
  // a movie is captured), the float steps from it, the material clock advanced. A clock
  // that goes back restarts the wait from its new reading; one that jumps ahead gives the
  // clipped step.
  virtual void computeFrameTime(float maxRate);
  int m_nLastClock = 0;
  float m_fDt;  // the simulation step, seconds
  float m_fRealFrameTime;
  float m_fVisualDt;

  // ---- Automation ----
  int m_nAutorunLine = -1;
  int m_nAutorunState = 0;
  float m_autorunArg = -2147483648.0f;
  int m_bAutorunActive = 0;
  int m_nAutorunThreadHandle = 0;  // the called script thread (a float would lose large handles)
  char m_szAutorunFault[512] = "";
  int m_anDebugSwitches[kDebugSwitchCount];
  // The hide-HUD cheat: while set the overlay draws nothing; resetCheats clears it.
  bool m_bCheatHideHud = false;

  // ---- Actor lists ----
  CActor* m_pFirstActor = nullptr;
  CActor* m_pLastActor = nullptr;
  CActor* m_pFirstRecycled = nullptr;
  CActor* m_pLastRecycled = nullptr;
  bool m_bActorListChanged = false;
  int m_nSetActorCount = 0;
  CActor* m_apSetActors[kMaxSetActors];

  // ---- Presentation and tunables ----
  float m_fVideoExitInputDelay = 0.0f;
  int m_nQueuedVideoCount = 0;
  char m_aszQueuedVideos[kMaxQueuedVideos][kQueuedVideoNameSize];
  float m_fKillHeight = -999.9f;
  float m_fGravity = 32.0f;
  float m_fChipFadeTime = 8.0f;
  float m_afTimeAccumulators[2] = {0.0f, 0.0f};
  bool m_bGameLoopRunning = false;
  int m_nLetterboxMode = 0;
  int m_nSubtitleMode = 0;
  float m_fLetterboxAmount = 0.0f;
  bool m_bAllowHeroDamage = true;
  bool m_bAllowEnemyAttack = true;
  bool m_bAllowHeroControls = true;
  bool m_bMovieCapture = false;
  bool m_bRestartInPlace = false;
  // Frames still to be cleared to the background colour after they are drawn: a level's
  // first frames show nothing half-streamed.
  int m_nFrameClearCount = 0;
  // The debug keys and cheats act only while this is on.
  bool m_bDebugKeys = false;
  // The free camera flies the main view, the game paused.
  bool m_bSlewMode = false;
  // The heroes take no damage.
  bool m_bGodMode = false;
  // The profiling tweak that marks frames slower than their budget.
  bool m_bFrameRateSpikeMode = false;
  int m_anRenderTextures[8];

  static char levelSections[kMaxLevelSections][kLevelSectionNameSize];

 protected:
  bool m_bGamePaused = false;
  bool m_bScriptExceptionReported = false;
  FastString m_szScriptException;

 private:
  struct SNearCharacter {
    CActor* m_poCharacter;
    float m_fDistanceSquared;
  };

  // Keeps the reason, on one line, as the fault at the command file's line (0: the file's whole).
  void noteAutorunFault(int line, const char* reason);
  // The command file fails at its line: the reason logged as "autorun.txt(line) : reason",
  // kept as the fault, and automation stopped; false.
  bool failAutorunFile(int line, const char* reason);
  // Checks every line of the open command file on entry; false (failed) when one does not
  // check out or no line holds a command. nLines: the lines read.
  bool checkAutorunLines(class CInStream& commands, int& nLines);

  // Level-file items (the level loader's steps).
  struct SLevelBlocks;
  // fileName (null for text without a file) names the file in the refusals of its whole.
  bool readLevelFile(CInStream& stream, const char* fileName, String& error);
  bool checkLevelFileEnd(const class CReader& reader, const SLevelBlocks& inside, const char* fileName,
                         String& error) const;
  bool readLevelProperty(class CReader& reader, const String& tag, SLevelBlocks& inside, String& error);
  bool readLevelBlockStart(class CReader& reader, const String& tag, SLevelBlocks& inside, String& error);
  bool readLevelBlockEnd(class CReader& reader, const String& tag, SLevelBlocks& inside, String& error);
  // file: the level file's index in m_levelFileNames.
  bool readActorListLine(class CReader& reader, const String& tag, int file, String& error);
  bool readSectionLine(class CReader& reader, const String& tag, String& error);
  bool readActorGroupLine(class CReader& reader, const String& tag, String& error);
  bool readCinematListLine(class CReader& reader, String& error);
  // The entity's event bindings (an actor's, a cinematic event's) that name a function no
  // script has, each a warning naming the binding, the function and where the level's files
  // wrote it.
  // owner is the warning's prefix ("Event 'Lever': "; empty for an actor, whose warnings
  // are prefixed with its name).
  void warnOfMissingEventFunctions(const CEntity& entity, const char* owner, CStrList& warnings) const;
  // The cinematic's events and its skip subroutine that name a function no script has.
  void warnOfMissingCinematFunctions(const CCinemat& cinemat, CStrList& warnings) const;
  // " (in <file>, line <n>)" for what the level's files wrote last for the owner's property
  // (the property null: a cinematic's skip subroutine); empty when they wrote none.
  void describeLevelEventPlace(const void* owner, const CEntityProperty* property, String& where) const;
  // " (in <file>, line <n>)" for the actor-list line that listed the actor; empty for an
  // actor no level file listed.
  void describeLevelActorPlace(const CActor* actor, String& where) const;
  // " (in <file>, line <n>)" of a file of m_levelFileNames (" (in <file>)" for line 0).
  void describeLevelFilePlace(int file, int line, String& where) const;
  // Turns the event lines one block noted into the places of the file being read.
  void keepLevelEventPlaces(int file);
  // Runs the script thread again and again while it idles, then kills it; the last
  // result (negative on failure, with the message in error).
  int runScriptThreadToEnd(int slot, String& error);
  void destroyActorGroups();
  void deleteCinemats();
  // Ends every running cinematic (errors dropped) and empties the running list.
  void endActiveCinemats();
  void removeActiveCinemat(int index);

  // The name index, rebuilt when stale (fatal past 7000 actors).
  void refreshNameIndex();
  void markNameIndexStale() { m_nNameIndexCount = -1; }
  int findNameIndexLowerBound(const char* name, int length) const;
  void removeFromProcessList(const CActorBase* actor);
  void removeFromRenderList(const CActorBase* actor);
  void removeFromCharacterLists(const CActorBase* actor);
  // No character near, every entry at distance 1e30.
  void emptyNearCharacters();
  // Appends the character to the near table, or, when the table is full, puts it in place
  // of the farthest entry from firstReplaceable on that is farther (stopping that one's
  // processing); otherwise it is not listed.
  void listNearCharacter(CActor* character, float fDistanceSquared, int firstReplaceable);

  Array<CActorGroup> m_actorGroups;
  // Where the level's files wrote each event binding of an actor or a cinematic event, and
  // each cinematic's skip subroutine, for the warning that names a binding whose function
  // no script has: noted as the files are read, kept until the level goes (a restart in
  // place reads no file and warns no more).
  struct SLevelEventPlace {
    const void* poOwner;  // the entity, or the cinematic; compared only, never followed
    const CEntityProperty* poProperty;  // null: the cinematic's skip subroutine
    int nFile;  // in m_levelFileNames
    int nLine;
  };
  Array<SLevelEventPlace> m_levelEventPlaces;
  // The level's files, as its messages name them.
  CStrList m_levelFileNames;
  // Where the level's files listed each actor, for a refusal found only once the level is
  // read (the scripts' export table full); kept until the level goes.
  struct SLevelActorPlace {
    const CActor* poActor;  // compared only, never followed
    int nFile;              // in m_levelFileNames
    int nLine;
  };
  Array<SLevelActorPlace> m_levelActorPlaces;
  // The actors of the level's list as its files are read, against the lists' size.
  int m_nListedActorCount = 0;
  Array<SEventPropertyLine> m_blockEventLines;  // one block's, before they become places
  int m_nNameIndexCount = -1;
  CActor* m_apNameIndex[kMaxSetActors];
  int m_nRenderActorCount = 0;
  CActor* m_apRenderActors[kMaxSetActors];
  int m_nCharacterCount = 0;
  CActor* m_apCharacters[kMaxSetActors];
  int m_nNearCharacterCount = 0;
  SNearCharacter m_aNearCharacters[kMaxNearCharacters];
  int m_nWaterActorCount = 0;
  CActor* m_apWaterActors[kMaxWaterActors];
  int m_nWindActorCount = 0;
  CActor* m_apWindActors[kMaxWindActors];
  int m_nProcessCount = 0;
  CActor* m_apProcessList[kMaxSetActors];
  int m_nProcessCursor = -1;
  int m_nLevelPackagesLoaded = 0;  // the entry being processed, -1 outside processing
  int m_nCinematCount = 0;
  CCinemat* m_apCinemats[kMaxCinemats];
  int m_nActiveCinematCount = 0;
  CCinemat* m_apActiveCinematics[kMaxActiveCinemats];
};

extern CGameBase* gGameBase;
// The name of a level that automation or the game asked to load next.
extern char gLevelToLoad[256];
// Developer marker files and what they switch.
extern const char* const kStagingYes;
extern const char* const kHideStatsYes;
extern bool gUsePods;
extern bool gDebugPrintPerformanceStatistics;

// The hero: one entry, and whether it is set.
extern CActor* gHeroList[1];
extern int gHeroCount;
// The script word of the hero list's first entry, bound to the script global "gLocalHero";
// setHero and removeHero keep it in step.
extern uint32_t gLocalHeroScriptWord;
// The actor being processed, inside processActorProcessList only.
extern CActor* gSimActor;

// Frame time, in 1/65,536 s unless named otherwise.
extern int deltaT;
extern int prevDeltaT;
extern const int clipDeltaT;  // the largest step accepted: 1/16 s
extern float videoDeltaT;     // seconds
extern bool gLockTo30Hz;
// The player's brightness setting (1.0 neutral), set by the game's options.
extern float gameBrightness;
// The message of a video queued past the queue's 8.
extern const char* const kQueueVideoTooMany;

// gGameBase's findActorByName.
CActor* findActorByName(const char* name);
// Skips an asset file's build dependency list at the stream's position; a truncated list
// is fatal.
void skipAssetBuildDependencyList(CInStream& stream);
// The same, false with the message instead of stopping.
bool skipAssetBuildDependencyList(CInStream& stream, String& error);
// Set to drop the top level of every large texture as it loads; 0 at start.
extern uint8_t gForceSkipFirstMIP;
