// The vector-UI glue for one test: a disc of the test's own, the glue started with small
// arenas (kill at the end whatever the test did), the asset cache emptied, and the kit
// tests' log (in place of the game's silent one) and external interface.
#pragma once

#include "core/StrList.h"
#include "core/String.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GFxHost.h"
#include "kits/vectorui/GFxLoader.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "tests/kits/vectorui/VuiKitFixture.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/VectorMovieWriterText.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

class CScaleformTestKit {
 public:
  static const unsigned kTestArena1 = 0x100000;
  static const unsigned kTestArena2 = 0x80000;

  void beginKitTest() {
    m_bRecordsKept = OSHostRecordsKept();
    OSHostKeepRecords(true);
    GFxHostClearRecords();
    GFxHostClearSystemReports();
    CScaleformGFx::setAllowInput(true);
  }

  void endKitTest() {
    releaseMovies();
    CScaleformGFx::kill();
    CScaleformGFx::unloadAssetCache();
    CScaleformGFx::setAllowInput(true);
    EXPECT_EQ(GFxHostSystemReports(), std::vector<std::string>()) << "the kit reported what was left";
    GFxHostClearRecords();
    OSHostKeepRecords(m_bRecordsKept);
  }

  // Starts the glue with the test's log on its loader.
  void startKit(unsigned size1 = kTestArena1, unsigned size2 = kTestArena2) {
    ASSERT_TRUE(CScaleformGFx::init(size1, size2));
    m_poLog = new CVuiTestLog;
    loader->SetState(GFxState::State_Log, m_poLog);
    m_poInterface = new CVuiTestInterface;
  }

  void releaseMovies() {
    for (GFxMovieView* view : m_vecViews) {
      if (gScaleform) gScaleform->removeFromInput(view);
      view->Release();
    }
    for (GFxMovieDef* movie : m_vecMovies) movie->Release();
    m_vecViews.clear();
    m_vecMovies.clear();
    if (m_poInterface) m_poInterface->Release();
    if (m_poLog) m_poLog->Release();
    m_poInterface = nullptr;
    m_poLog = nullptr;
  }

  // A movie description written to the disc as a ".gfx" file, with its pictures beside it.
  void writeMovie(const std::string& path, const std::string& description) {
    Bytes bytes;
    std::vector<std::pair<std::string, Bytes>> pictures;
    makeVectorMovieFiles(description, bytes, pictures);
    m_oDisc.write(path, bytes);
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    for (const auto& picture : pictures) m_oDisc.write(folder + picture.first, picture.second);
  }

  // The movie through the glue (released by the fixture), or null.
  GFxMovieDef* load(const char* name) {
    DynamicString error;
    CStrList warnings;
    GFxMovieDef* movie = CScaleformGFx::load(name, 2, error, warnings);
    if (movie) m_vecMovies.push_back(movie);
    else m_szLoadError = static_cast<const char*>(error);
    return movie;
  }

  // A view of the movie, with the test's external interface.
  GFxMovieView* start(const char* name) {
    GFxMovieDef* movie = load(name);
    if (movie == nullptr) return nullptr;
    GFxMovieView* view = movie->CreateInstance();
    if (view == nullptr) return nullptr;
    view->SetExternalInterface(m_poInterface);
    m_vecViews.push_back(view);
    return view;
  }

  bool m_bRecordsKept = false;
  CTempDisc m_oDisc;
  CVuiTestLog* m_poLog = nullptr;
  CVuiTestInterface* m_poInterface = nullptr;
  std::vector<GFxMovieDef*> m_vecMovies;
  std::vector<GFxMovieView*> m_vecViews;
  std::string m_szLoadError;
};

class CScaleformTest : public ::testing::Test, public CScaleformTestKit {
 protected:
  void SetUp() override { beginKitTest(); }
  void TearDown() override { endKitTest(); }
};
