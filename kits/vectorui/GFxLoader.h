// The loader: reads movie files through the program's file opener and keeps the states
// every movie it loads works with (log, render configuration, translator, fonts).
#pragma once

#include "kits/vectorui/GFile.h"

class GFxMovieDef;
class CVuiStateBag;

class GFxLoader : public GNewOverrideBase {
 public:
  // How CreateMovie loads: this kit always reads the whole file before it returns.
  enum LoadConstants { LoadAll = 0, LoadWaitCompletion = 1, LoadWaitFrame1 = 2, LoadKeepBindData = 4 };

  GFxLoader(GFxFileOpenerBase* fileOpener, GFxZlibSupportBase* zlib, GFxJpegSupportBase* jpeg);
  // Releases the states: movies still alive keep working without them (they draw,
  // translate and log nothing more).
  ~GFxLoader();
  GFxLoader(const GFxLoader&) = delete;
  GFxLoader& operator=(const GFxLoader&) = delete;

  // False when the kit's heap had no room for the loader's states.
  bool IsValid() const { return m_poStates != nullptr; }
  void SetState(GFxState::StateType type, GFxState* state);
  GFxState* GetState(GFxState::StateType type) const;

  // Reads, checks and returns the movie in the file (one reference, the caller's); null
  // when it cannot be opened or is not a good movie, with one log line naming the file
  // and the reason.
  GFxMovieDef* CreateMovie(const char* path, unsigned loadConstants = LoadAll);

 private:
  CVuiStateBag* m_poStates;
};
