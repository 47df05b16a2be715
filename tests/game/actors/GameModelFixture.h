// Animated game actors for the game model instance tests: the small figure of the anim
// tests with a skeleton of its own (signals, ranges, a "sync" tag), a concrete game actor
// that owns a game model instance and records the paired-animation hooks, and a way to
// read the skeleton channel's warnings.
#pragma once

#include "anim/SkeletalAnimation.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "sdk/os/OSHost.h"
#include "tests/TestGameBase.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Animations of the figure.
enum EGameModelTestAnimation {
  kGameAnimRest = 0,
  kGameAnimWalk = 1,    // 31 frames, loops; signal 7 at 5 and 12, signal 9 at 20; "strike" 10..20
  kGameAnimHold = 2,    // 31 frames, holds
  kGameAnimZero = 3,    // one frame: its end frame is 0
  kGameAnimThrow = 4,   // 31 frames, holds; "sync" 10..20; the "sync" tag 2 feet ahead of the root
  kGameAnimThrown = 5,  // 31 frames, holds; signal 7 at 3 and 15; no "sync" range
  kGameAnimCount = 6
};

const int kGameRangeStrike = 3;
const int kGameRangeSync = 4;

inline SAnimNodeDesc gameModelNode(const std::string& name, const std::string& file, int next) {
  SAnimNodeDesc node = hierarchyNode(name, {rawNode(name, file)}, 0);
  node.nextAnimation = next;
  return node;
}

inline SSkeletonFileDesc gameModelSkeletonFile() {
  SSkeletonFileDesc file = figureSkeletonFile();
  file.ranges = {{"strike", kGameRangeStrike}, {"sync", kGameRangeSync}};
  file.variables = {{"speed", 0.5f, 0.0f, 1.0f}};
  file.animations.resize(1);
  SAnimNodeDesc walk = gameModelNode("walk", "walk.ani", -3);
  walk.events = {{5, 0, 7, {}}, {12, 0, 7, {}}, {20, 0, 9, {}}};
  walk.ranges = {{kGameRangeStrike, 10.0f, 20.0f, {}}};
  file.animations.push_back(walk);
  file.animations.push_back(gameModelNode("hold", "walk.ani", -2));
  file.animations.push_back(gameModelNode("zero", "one.ani", -2));
  SAnimNodeDesc throwing = gameModelNode("throw", "throw.ani", -2);
  throwing.ranges = {{kGameRangeSync, 10.0f, 20.0f, {}}};
  file.animations.push_back(throwing);
  SAnimNodeDesc thrown = gameModelNode("thrown", "walk.ani", -2);
  thrown.events = {{3, 0, 7, {}}, {15, 0, 7, {}}};
  file.animations.push_back(thrown);
  return file;
}

inline SAnimationFileDesc gameModelFrames(int frames, bool bSyncTag) {
  SAnimationFileDesc file;
  file.frameCount = frames;
  if (bSyncTag) {
    SAnimTagDesc sync;
    sync.name = "sync";
    sync.bone = "root";
    SAnimKeyDesc key;
    key.value[2] = 2.0f;
    sync.position.keys.push_back(key);
    file.tags.push_back(sync);
  }
  return file;
}

// A game actor with an animated model; it records the paired-animation hooks it hears
// and the signals of its animations.
class CAnimatedTestActor : public CActor {
 public:
  static CEntity* create() { return new CAnimatedTestActor; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CAnimatedTestActor", create, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CAnimatedTestActor), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  CGameModelInstance* poGetGameModelInstance() override { return m_bHasModel ? &m_oModel : nullptr; }
  CDeformableModelInstance* getDFMInstancePtr() override { return m_bHasModel ? &m_oModel : nullptr; }
  bool bSync_CanStartAsMaster() const override { return m_bMayMaster; }
  void vSync_StartAsMaster() override { m_vecHooks.push_back("start master"); }
  void vSync_StopAsMaster() override { m_vecHooks.push_back("stop master"); }
  void vSync_StartAsSlave() override { m_vecHooks.push_back("start slave"); }
  void vSync_StopAsSlave() override { m_vecHooks.push_back("stop slave"); }
  void vSync_Aborted() override { m_vecHooks.push_back("aborted"); }
  void animationEventHandler(const SAnimationEvent* event) override { m_vecSignals.push_back(event->m_frame); }

  CGameModelInstance m_oModel;
  bool m_bHasModel = true;
  bool m_bMayMaster = true;
  std::vector<std::string> m_vecHooks;
  std::vector<int> m_vecSignals;
};

class CGameModelFixture : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(gameModelSkeletonFile()));
    m_disc.write("animations/walk.ani", writeAnimationFile(gameModelFrames(31, false)));
    m_disc.write("animations/one.ani", writeAnimationFile(gameModelFrames(1, false)));
    m_disc.write("animations/throw.ani", writeAnimationFile(gameModelFrames(31, true)));
  }
  void TearDown() override {
    // The actors first: their instances give back the model before the caches are swept.
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    OSHostSetOption("warnings", "0");
    CSkinnedModelFixture::TearDown();
  }
  // A listed actor at the place, its model cached and set up.
  CAnimatedTestActor* makeActor(const char* name, const CVector& position = CVector(0, 0, 0), float heading = 0.0f) {
    CAnimatedTestActor* actor = new CAnimatedTestActor;
    actor->setName(name);
    actor->setWorldPosition(position);
    actor->setOrientation(CEulerAngles(0.0f, heading, 0.0f));
    m_poGame->addActorToList(actor);
    actor->setupUngracefully();
    actor->m_oModel.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(actor->m_oModel.setup(actor, error, warnings)) << static_cast<const char*>(error);
    return actor;
  }
  // What the call printed on the warning channels.
  static std::string warnings(const std::function<void()>& call) {
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    call();
    const std::string text = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    return text;
  }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};
