// Paths for the path tests: the script machine (the paths export their methods and call
// their events through it), a game object to own the actors, and helpers that build a
// path from key positions and read or write its level text.
#pragma once

#include "actors/CameraPathActor.h"
#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "tests/TestGameBase.h"
#include "tests/script/OstrelTestMachine.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class PathTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    CEntity::initClass(gActorClassRegistry);
    CActorBase::initClass(gActorClassRegistry);
    CActor::initClass(gActorClassRegistry);
    CSplinePath::initClass(gActorClassRegistry);
    CCameraPathActor::initClass(gActorClassRegistry);
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    OstrelTestMachine::TearDown();
  }

  // A camera path placed at `at`, keys at the positions (in the path's space) with the
  // given mode and durations, set up.
  CCameraPathActor* makePath(const std::vector<CVector>& positions, int mode = CSplinePath::eTangentsMode_Smooth,
                             float duration = 1.0f, int loopType = 0, const CVector& at = kZeroVector,
                             float heading = 0.0f) {
    CCameraPathActor* path = new CCameraPathActor;
    path->setName("Path");
    path->setWorldPosition(at);
    path->setOrientation(CEulerAngles(0.0f, heading, 0.0f));
    path->loopType = loopType;
    path->setKeyCount(static_cast<int>(positions.size()));
    for (int i = 0; i < path->getKeyCount(); ++i) {
      path->getKey(i)->position = positions[i];
      path->getKey(i)->tangentMode = mode;
      path->getKey(i)->duration = duration;
    }
    m_poGame->addActorToList(path);
    path->setupUngracefully();
    return path;
  }
  // Level text can place a key outside the world (far, or no number at all), alone or with
  // the path's own place: set-up refuses the path naming the key, and re-centring never
  // moves the path there.
  template <class TPath>
  void expectKeysOutsideTheWorldRefused(const char* className) {
    const struct {
      CVector at;
      CVector key;
      const char* szWorld;
    } cases[] = {
        {kZeroVector, CVector(0, 0, 1e30f), "0,0,1e+30"},
        {CVector(30000, 0, 0), CVector(5000, 0, 0), "35000,0,0"},
        {kZeroVector, CVector(std::nanf(""), 0, 0), "nan,nan,nan"},
    };
    for (const auto& c : cases) {
      const std::string expected = std::string(className) + "::setup - Path key 1 lies outside the world at " + c.szWorld;
      SCOPED_TRACE(expected);
      TPath* path = new TPath;
      path->setName("Path");
      path->setWorldPosition(c.at);
      path->setKeyCount(2);
      path->getKey(1)->position = c.key;
      m_poGame->addActorToList(path);
      DynamicString error;
      CStrList warnings;
      EXPECT_FALSE(path->setupGracefully(error, warnings));
      EXPECT_EQ(std::string(static_cast<const char*>(error)), expected);
      // Key 0 first, so that the path would move onto it.
      std::swap(path->getKey(0)->position, path->getKey(1)->position);
      path->setupPath();
      EXPECT_EQ(path->getWorldPosition(), c.at);
      m_poGame->removeActorFromList(path);
      path->deleteThis();
    }
  }
  CActor* makeActor(const char* name, const CVector& position = kZeroVector) {
    CActor* actor = new CActor;
    actor->setName(name);
    actor->setWorldPosition(position);
    m_poGame->addActorToList(actor);
    actor->setupUngracefully();
    return actor;
  }

  // Reads an entity's insides from text; false with the error.
  static bool readText(CEntity& entity, const std::string& inside, DynamicString& error) {
    const std::string text = "<Path>\n" + inside + "</Path>\n";
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    if (!reader.beginBlock("Path", error)) return false;
    const bool bRead = entity.readText(reader, error);
    DynamicString endError;
    reader.endBlock(endError);
    return bRead;
  }
  static std::string writeText(CEntity& entity) {
    COutStreamMemory out;
    DynamicString error;
    {
      CWriter writer(out);
      EXPECT_TRUE(writer.beginBlock("Path", error));
      EXPECT_TRUE(entity.writeText(writer, error)) << static_cast<const char*>(error);
      EXPECT_TRUE(writer.endBlock(error));
    }
    std::string text(out.getBuffer(), out.getLength());
    // The insides only.
    const size_t open = text.find('\n');
    const size_t close = text.rfind("</Path>");
    return text.substr(open + 1, close - open - 1);
  }
  static void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
  }
  static int scriptError() { return OstrelVirtualMachine::nativeFunctionExceptionCode; }
  static std::string scriptMessage() {
    return static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage);
  }

  CGameBase* m_poPrevious = nullptr;
  std::unique_ptr<CTestGameBase> m_poGame;
};
