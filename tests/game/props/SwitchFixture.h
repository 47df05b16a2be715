// Multi-state switches on a disc of their own: a small skinned lever whose skeleton holds
// the animations a test names (each one second at 30 frames a second, after the
// skeleton's "rest" at index 0, which stands for no animation), a model with collision,
// platform, timer, dead and const parts, the physics world and the script machine up, and
// natives that record the switch's script events.
#pragma once

#include "game/props/MultiStateSwitch.h"
#include "physics/Physics.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tools/DeformableModelWriter.h"

#include <cstring>
#include <string>
#include <vector>

// One script event a switch sent: which recorder, the switch and the actor words.
struct SSwitchEvent {
  int recorder;
  uint32_t trigger;
  uint32_t actor;
};

inline std::vector<SSwitchEvent>& switchEvents() {
  static std::vector<SSwitchEvent> events;
  return events;
}

template <int N>
void switchRecorder_proxy(void* block) {
  uint32_t words[2] = {0, 0};
  std::memcpy(words, block, 8);
  switchEvents().push_back({N, words[0], words[1]});
}

// The recorders the four events are bound to.
enum ESwitchRecorder { kRecordZero = 0, kRecordOne = 1, kRecordActivate = 2, kRecordDeath = 3 };

// The lever's parts, in model order.
enum ESwitchTestPart { kPartLever = 0, kPartBase = 1, kPartTimer = 2, kPartDead = 3, kPartConst = 4 };

const float kSwitchFrame = 1.0f / 30.0f;

const std::vector<std::string> kEverySwitchAnimation = {"idle_a",   "idle_b",   "idle_c",   "trans_ca",
                                                        "trans_ab", "trans_ba", "trans_ac", "trans_bc"};

inline SSkeletonFileDesc switchSkeletonFile(const std::vector<std::string>& animations) {
  SSkeletonFileDesc file = figureSkeletonFile();
  file.animations.resize(1);
  for (const std::string& name : animations) file.animations.push_back(gameModelNode(name, "second.ani", -2));
  return file;
}

// The figure's bones with five parts; extra parts (named) follow them.
inline SDeformableModelDesc switchModelFile(const std::vector<std::string>& extraParts = {}) {
  SDeformableModelDesc model = figureDeformableModelFile();
  model.skeletonName = "switch.skl";
  model.parts = {{"lever_col", 2, {{-0.1f, -0.5f, -0.1f, 0.1f, 0, 0.1f}}},
                 {"base_platform", 0, {{-1, 0, -1, 1, 0.2f, 1}}},
                 {"timer_light", 1, {{-0.1f, 0, -0.1f, 0.1f, 0.2f, 0.1f}}},
                 {"dead_bits", 0, {{-0.5f, 0, -0.5f, 0.5f, 0.1f, 0.5f}}},
                 {"const_base", 0, {{-1, 0, -1, 1, 0.1f, 1}}}};
  for (const std::string& name : extraParts) model.parts.push_back({name, 0, {{-0.2f, 0, -0.2f, 0.2f, 0.2f, 0.2f}}});
  model.lods[0].packets[0].parts.clear();
  for (size_t i = 0; i < model.parts.size(); ++i) model.lods[0].packets[0].parts.push_back(static_cast<int16_t>(i));
  return model;
}

class CSwitchFixture : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    gPhysics->init();
    OstrelVirtualMachine::init();
    registerActorAncestors();
    const OstrelNativeFunction recorders[4] = {switchRecorder_proxy<0>, switchRecorder_proxy<1>,
                                               switchRecorder_proxy<2>, switchRecorder_proxy<3>};
    for (int i = 0; i < 4; ++i)
      OstrelVirtualMachine::exportNativeFunction(nullptr, ("void switchRecord" + std::to_string(i) + "(int a, int b)").c_str(),
                                                 recorders[i]);
    switchEvents().clear();
    writeSwitchAssets(kEverySwitchAnimation);
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
  }
  void TearDown() override {
    // The switches give back their geoms before the physics world goes.
    m_poGame->unloadLevel();
    switchEvents().clear();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    gPhysics->kill();
    CGameModelFixture::TearDown();
  }
  // Written before any switch caches them: the caches keep what they read first.
  void writeSwitchAssets(const std::vector<std::string>& animations, const std::vector<std::string>& extraParts = {},
                         const std::string& modelName = "switch.bfm") {
    m_disc.write("skeletal/switch.skb", writeSkeletonFile(switchSkeletonFile(animations)));
    m_disc.write("skeletal/" + modelName, writeDeformableModel(switchModelFile(extraParts)));
  }
  static std::string recorderKey(int i) { return "void switchRecord" + std::to_string(i) + "(int,int)"; }

  // A listed switch on the lever model with its events bound to the recorders, not set up.
  CMultiStateSwitch* makeSwitch(const char* name = "Lever") {
    CMultiStateSwitch* s = new CMultiStateSwitch;
    s->setName(name);
    s->modelFileName = "switch.bfm";
    s->zeroStateEvent.setData(recorderKey(kRecordZero).c_str());
    s->oneStateEvent.setData(recorderKey(kRecordOne).c_str());
    s->ActivateEvent.setData(recorderKey(kRecordActivate).c_str());
    s->DeathEvent.setData((" " + recorderKey(kRecordDeath) + " ;; ").c_str());
    m_poGame->addActorToList(s);
    return s;
  }
  static void setUp(CMultiStateSwitch* s) {
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
  }
  // A set-up switch whose machine has started in its initial state.
  CMultiStateSwitch* startedSwitch(int initialState = 0, int activation = CMultiStateSwitch::eActivationScript) {
    CMultiStateSwitch* s = makeSwitch();
    s->m_nInitialState = initialState;
    s->activationType = activation;
    setUp(s);
    s->process(0.0f);
    return s;
  }
  // Frames of the switch's frame and its automatic return, dt each.
  static void run(CMultiStateSwitch* s, float seconds, float dt = kSwitchFrame) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
      s->process(dt);
      s->processAutonomy(dt);
    }
  }
  static std::vector<int> raised() {
    std::vector<int> out;
    for (const SSwitchEvent& e : switchEvents()) out.push_back(e.recorder);
    return out;
  }
};
