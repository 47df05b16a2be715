// A game base of its own with the script machine up, the world actors' classes
// registered, and natives that record the script events the actors raise.
#pragma once

#include "actors/Barrier.h"
#include "actors/ColorCurve.h"
#include "actors/Emitter.h"
#include "actors/LiteBulb.h"
#include "actors/Spinner.h"
#include "actors/Trigger.h"
#include "actors/WayPoint.h"
#include "core/StrList.h"
#include "game/actors/Character.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"

#include <cstring>
#include <string>
#include <vector>

// One raised script event: which recorder, and the words of its block.
struct SRecordedEvent {
  int recorder;
  uint32_t first;
  uint32_t second;
};

// The events raised since the fixture started, in order.
inline std::vector<SRecordedEvent>& recordedEvents() {
  static std::vector<SRecordedEvent> events;
  return events;
}

// Recorders 1 and 2 take one word (the edge events pass the trigger alone), the others two.
inline bool worldActorRecorderTakesOneWord(int n) { return n == 1 || n == 2; }

template <int N>
void worldActorRecorder_proxy(void* block) {
  uint32_t words[2] = {0, 0};
  std::memcpy(words, block, worldActorRecorderTakesOneWord(N) ? 4 : 8);
  recordedEvents().push_back({N, words[0], words[1]});
}

class CWorldActorFixture : public CLevelFixture {
 protected:
  static const int kRecorders = 10;

  void SetUp() override {
    CLevelFixture::SetUp();
    OstrelVirtualMachine::init();
    CActor::initClass(gActorClassRegistry);
    CCharacterBase::initClass(gActorClassRegistry);
    CTrigger::initClass(gActorClassRegistry);
    CBarrier::initClass(gActorClassRegistry);
    CWayPoint::initClass(gActorClassRegistry);
    CEmitter::initClass(gActorClassRegistry);
    CLiteBulb::initClass(gActorClassRegistry);
    CSpinner::initClass(gActorClassRegistry);
    CColorCurve::initClass(gActorClassRegistry);
    CColorCurveHDR::initClass(gActorClassRegistry);
    const OstrelNativeFunction recorders[kRecorders] = {worldActorRecorder_proxy<0>, worldActorRecorder_proxy<1>,
                                                        worldActorRecorder_proxy<2>, worldActorRecorder_proxy<3>,
                                                        worldActorRecorder_proxy<4>, worldActorRecorder_proxy<5>,
                                                        worldActorRecorder_proxy<6>, worldActorRecorder_proxy<7>,
                                                        worldActorRecorder_proxy<8>, worldActorRecorder_proxy<9>};
    for (int i = 0; i < kRecorders; ++i)
      OstrelVirtualMachine::exportNativeFunction(nullptr, recorderDeclaration(i).c_str(), recorders[i]);
    recordedEvents().clear();
  }
  void TearDown() override {
    game().setHero(nullptr, 0);
    recordedEvents().clear();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    CLevelFixture::TearDown();
  }
  static std::string recorderDeclaration(int i) {
    return "void worldActorRecord" + std::to_string(i) +
           (worldActorRecorderTakesOneWord(i) ? "(int a)" : "(int a, int b)");
  }
  // The binding text of recorder i.
  static std::string recorderKey(int i) {
    return "void worldActorRecord" + std::to_string(i) + (worldActorRecorderTakesOneWord(i) ? "(int)" : "(int,int)");
  }

  // An actor of the type with a 1-foot cube as bounds at the position, in the level list.
  template <class T>
  T* place(const char* name, const CVector& position) {
    T* actor = new T;
    actor->setName(name);
    actor->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    moveTo(actor, position);
    game().addActorToList(actor);
    return actor;
  }
  static void moveTo(CActor* actor, const CVector& position) {
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    actor->setPosEulerAngles(&position, &angles);
  }
  // Sets the actor up; a failure fails the test with its reason.
  static void setUp(CActor* actor) {
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(actor->setup(error, warnings)) << static_cast<const char*>(error);
  }
  // The recorders raised, in order.
  static std::vector<int> raised() {
    std::vector<int> out;
    for (const SRecordedEvent& event : recordedEvents()) out.push_back(event.recorder);
    return out;
  }
};
