// A game base of its own for one test, with a concrete game actor registered and a disc of
// its own for level files.
#pragma once

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "render/TextureCache.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A level file the loader refused is named after the reason, with the line the reader stood
// at: " (in world\\test.lvl, line N)". The reason alone, and N in line (0 when the message
// names no such place).
inline std::string levelFileReason(const std::string& message, int* line) {
  static const std::string kPlace = " (in world\\test.lvl, line ";
  const size_t at = message.rfind(kPlace);
  *line = 0;
  if (at == std::string::npos || message.empty() || message.back() != ')') return message;
  *line = std::atoi(message.c_str() + at + kPlace.size());
  return message.substr(0, at);
}

// The line of a text on which the first match of marker stands, from 1 (0 when none).
inline int lineOfText(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return 0;
  int line = 1;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

// The text with each line end written as `ends` ("\n" or "\r\n"): a reader must name the same
// line whichever way the lines end.
inline std::string withLineEnds(const std::string& text, const char* ends) {
  std::string written;
  for (char ch : text) written += ch == '\n' ? std::string(ends) : std::string(1, ch);
  return written;
}

class CLevelTestGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
  void setSubtitle(const char* text, float duration) override { m_vecSubtitles.push_back({text, duration}); }
  std::vector<std::pair<std::string, float>> m_vecSubtitles;  // the subtitles shown, in order
};

// Records what the game base hands it; levels place it by its class name.
class CRecordingActor : public CActor {
 public:
  static CEntity* create() { return new CRecordingActor; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CRecordingActor", create, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CRecordingActor), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int collisionNotify(int count, SCollisionNotify* notifications) override {
    m_vecNotifyCounts.push_back(count);
    m_vecLastPointVelocity = notifications[0].m_vecPointVelocity;
    if (m_pQueueOnNotify) gGameBase->queueCollisionNotify(*m_pQueueOnNotify);
    return 0;
  }
  void process(float dt) override {
    ++m_nProcessed;
    if (m_pOrder) m_pOrder->push_back(this);
    // Last: the actor may be among those deleted.
    std::vector<CActor*> doomed;
    doomed.swap(m_vecDeleteOnProcess);
    for (CActor* actor : doomed) deleteActor(actor);
  }
  std::vector<CActor*> m_vecDeleteOnProcess;
  bool setup(String& error, CStrList& warnings) override {
    if (!m_szSetupFailure) return CActor::setup(error, warnings);
    error = m_szSetupFailure;
    return false;
  }
  const char* m_szSetupFailure = nullptr;
  std::vector<int> m_vecNotifyCounts;
  CVector m_vecLastPointVelocity;
  const SCollisionNotify* m_pQueueOnNotify = nullptr;
  int m_nProcessed = 0;
  std::vector<CActor*>* m_pOrder = nullptr;
};

class CLevelFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CEntity::registryEntry().registerClass(gActorClassRegistry);
    // With its properties, as the game registers it, without exporting it to the scripts.
    if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
      CActorBase::initProperties(CActorBase::registryEntry());
    if (CActor::registryEntry().registerClass(gActorClassRegistry)) CActor::initProperties(CActor::registryEntry());
    CRecordingActor::registryEntry().registerClass(gActorClassRegistry);
  }
  void SetUp() override {
    m_poPrevious = gGameBase;
    m_poGame.reset(new CLevelTestGame);
    // Getting a level ready caches the default light textures.
    initTexture(kLevelFixtureTextureSlots);
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    m_poGame->resetCollisionNotifyQueue();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    killTexture();
  }
  static const int kLevelFixtureTextureSlots = 16;
  CLevelTestGame& game() { return *m_poGame; }
  CActor* addActor(const char* name) {
    CActor* actor = new CRecordingActor;
    actor->setName(name);
    game().addActorToList(actor);
    return actor;
  }

  CTempDisc m_disc;
  std::unique_ptr<CLevelTestGame> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};
