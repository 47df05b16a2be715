// Brain files for the brain tests: a small condition table whose answers the tests set,
// a manager over it installed as the game's, and the warnings a call prints.
#pragma once

#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "io/MemoryStream.h"
#include "sdk/os/OSHost.h"
#include "tests/game/ai/AIWarnings.h"
#include "tools/BrainFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The table's answers: "Yes" always true, "No" always false, "Half" true with scalar 0.5,
// "Far" true for any target but the one named, counting its calls.
struct SBrainTestAnswers {
  static inline CActor* s_poNotFar = nullptr;
  static inline int s_nFarCalls = 0;
  static inline int s_nYesCalls = 0;
  static bool bYes(CActor*, CActor*) {
    ++s_nYesCalls;
    return true;
  }
  static bool bNo(CActor*, CActor*) { return false; }
  static float fHalf(CActor*, CActor*) { return 0.5f; }
  static bool bFar(CActor*, CActor* target) {
    ++s_nFarCalls;
    return target != s_poNotFar;
  }
};

inline const SAIConditionDef* brainTestConditions() {
  static const SAIConditionDef rows[] = {
      {"Yes", 0, SBrainTestAnswers::bYes, nullptr},
      {"No", 0, SBrainTestAnswers::bNo, nullptr},
      {"Half", 0, SBrainTestAnswers::bYes, SBrainTestAnswers::fHalf},
      {"Far", 1, SBrainTestAnswers::bFar, nullptr},
      {"Missing", 1, nullptr, nullptr},
  };
  return rows;
}
const int kBrainTestConditionRows = 5;

class CBrainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPrevious = gMeridaneAIManager;
    m_poManager.reset(new CMeridaneAIManager(brainTestConditions(), kBrainTestConditionRows));
    gMeridaneAIManager = m_poManager.get();
    SBrainTestAnswers::s_poNotFar = nullptr;
    SBrainTestAnswers::s_nFarCalls = 0;
    SBrainTestAnswers::s_nYesCalls = 0;
  }
  void TearDown() override {
    gMeridaneAIManager = m_poPrevious;
    m_poManager.reset();
    CMeridaneAIBrain::vDeallocateStaticData();
    OSHostSetOption("warnings", "0");
  }
  // Reads the bytes as the brain of that name into a manager with room for it (and the
  // brains read before, when bKeep); true when it was added.
  bool read(const Bytes& bytes, const char* name, bool bKeep = false) {
    if (!bKeep) m_poManager->vSetCapacity(4);
    CInStreamMemory stream(bytes.empty() ? static_cast<const void*>("") : bytes.data(), static_cast<int>(bytes.size()));
    const bool bAdded = m_poManager->bReadStream_Binary(stream, name);
    CMeridaneAIBrain::vAllocateStaticData(m_poManager->getConditionCount());
    return bAdded;
  }
  // What the call printed: warnings and reports.
  static std::string said(const std::function<void()>& call) { return aiWarningsOf(call); }

 public:
  static SBrainActionDesc action(const std::string& name, float weight, float cost = 0.0f, float regrowth = 0.0f) {
    SBrainActionDesc a;
    a.szName = name;
    a.fWeightMax = weight;
    a.fWeightInitial = weight;
    a.fUseCost = cost;
    a.fRegrowth = regrowth;
    return a;
  }

 protected:
  std::unique_ptr<CMeridaneAIManager> m_poManager;
  CMeridaneAIManager* m_poPrevious = nullptr;
};
