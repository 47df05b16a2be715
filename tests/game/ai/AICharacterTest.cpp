// The AI character: the action-to-event table and the one-decision-per-frame rule, the fall
// kill, the tweak accessors' conversions, and its states on the standard machine (stun,
// fall, path stepping) with the faults mended: a fall that cannot reach its waypoint, and
// a character destroyed by its own set-up event.
#include "game/ai/AICharacter.h"
#include "tests/game/ai/AICharacterFixture.h"
#include "tests/effects/LumivexFixture.h"
#include "game/weapons/AreaOfEffectKinds.h"

#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/Awareness.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "io/MemoryStream.h"
#include "game/flow/SMTables.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The set-up event's script function: it destroys the character it is given.
void aiTestDestroyMe_proxy(void* block) {
  COstrelArguments a(block);
  // The argument is looked up as an entity and checked for null before it is deleted, so a call
  // that yields no actor does nothing.
  if (CActor* actor = a.entity<CActor>(0)) deleteActor(actor);
}

// Adds one script function to the shared fixture. It is exported for every test because the
// fixture starts the script machine in its SetUp and kills it in its TearDown, and the export has
// to come after that start.
class AICharacterTest : public CAICharacterFixture {
 protected:
  void SetUp() override {
    CAICharacterFixture::SetUp();
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void aiTestDestroyMe(int oAI)", aiTestDestroyMe_proxy);
  }
};

// ---- The decision ------------------------------------------------------------------------------

TEST_F(AICharacterTest, EachActionNameSendsItsEventAndUnknownNamesIdleWithoutATarget) {
  // 117 is the taunt animation the loop stores beforehand, so a row with 117 expects it untouched;
  // only TauntUpNoPath replaces it, with 128. The mixed spellings matter too: "SHOOT" here and
  // "Shoot" in the brain file below both have to give E_SHOOT, so the case of a name is ignored.
  const struct {
    const char* szAction;
    EEvent eEvent;
    int eTaunt;
  } cases[] = {
      {"Aim", E_AI_AIM, 117},
      {"Alert", E_AI_ALERT, 117},
      {"AlertSecondary", E_AI_ALERT_SECONDARY, 117},
      {"ChasePos", E_AI_CHASEPOS, 117},
      {"Idle", E_AI_IDLE, 117},
      {"IdleRanged", E_AI_IDLE, 117},
      {"Enrage", E_AI_ENRAGE, 117},
      {"melee", E_MELEE, 117},
      {"Occasional", E_AI_OCCASIONAL, 117},
      {"SHOOT", E_SHOOT, 117},
      {"StalkBack", E_AI_STALKBACK, 117},
      {"TauntStalkBack", E_AI_STALKBACK, 117},
      {"StalkForward", E_AI_STALKFORWARD, 117},
      {"TauntStalkForward", E_AI_STALKFORWARD, 117},
      {"StalkLeft", E_AI_STALKLEFT, 117},
      {"TauntStalkLeft", E_AI_STALKLEFT, 117},
      {"StalkRight", E_AI_STALKRIGHT, 117},
      {"TauntStalkRight", E_AI_STALKRIGHT, 117},
      {"TauntUpNoPath", E_AI_TAUNT, 128},
      {"Taunt", E_AI_TAUNT, 117},
      {"Dance", E_AI_IDLE, 117},
      {nullptr, E_AI_IDLE, 117},
  };
  CAITestGrunt* hero = grunt();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szAction ? c.szAction : "(null)");
    // A new grunt for each row keeps the event list, the target and the state of one action from
    // leaking into the next.
    CAITestGrunt* g = grunt(S_AI);
    g->m_eTauntAnimation = 117;
    g->m_hTargetActor = CEntityHandle<CActor>(hero);
    g->vSetUpAIAction(c.szAction);
    // The list is checked before front() is read, because front() on an empty vector is undefined.
    // Only the first event is compared, since entering the next state may send more.
    ASSERT_FALSE(g->m_vecEvents.empty());
    EXPECT_EQ(g->m_vecEvents.front(), c.eEvent);
    EXPECT_EQ(g->m_eTauntAnimation, c.eTaunt);
    // The null test has to come first, as building a std::string from a null pointer is undefined.
    // Of the three rows checked here, "Idle" must keep the target while "Dance" and the null name
    // must lose it.
    if (!c.szAction || std::string(c.szAction) == "Dance" || std::string(c.szAction) == "Idle") {
      EXPECT_EQ(g->m_hTargetActor.ptr() != nullptr, c.szAction && std::string(c.szAction) == "Idle")
          << "an unknown or missing action drops the target; a known one keeps it";
    }
  }
}

// Calls the set-up of S_AI twice without letting gFrameNumber advance. The first call decides
// normally and stores the frame number; the second finds its own frame already stored and falls
// back to the default action, which also clears the target.
TEST_F(AICharacterTest, ASecondDecisionInOneFrameTakesTheDefaultActionWithoutATarget) {
  CAITestGrunt* hero = grunt();
  CAITestGrunt* g = grunt(S_AI);
  g->m_hTargetActor = CEntityHandle<CActor>(hero);
  // Dating the last decision one frame back makes the next call count as the first decision of
  // this frame.
  g->m_nLastDecisionFrame = gFrameNumber - 1;
  g->vStateSetup_AI();
  EXPECT_EQ(g->m_nLastDecisionFrame, gFrameNumber) << "the decision notes its frame";

  g->m_vecEvents.clear();
  g->m_hTargetActor = CEntityHandle<CActor>(hero);
  // The state is written directly, not through s(), because the first decision's event may have
  // moved the machine on and a real transition would run a set-up of its own. The explicit call
  // below is then the only decision made.
  g->m_poSM->m_eCurrentState = S_AI;
  g->vStateSetup_AI();
  EXPECT_EQ(g->m_hTargetActor.ptr(), nullptr);
  ASSERT_FALSE(g->m_vecEvents.empty());
  EXPECT_EQ(g->m_vecEvents.front(), E_AI_IDLE) << "without a brain the default is to idle";
}

// Follows one character through the choices in order: no source for a brain leaves the slot at -1,
// a script brain of 4 is taken as it is, an out-of-range script brain gives way to the awareness,
// and the awareness picks passive or active by whether it tracks somebody.
TEST_F(AICharacterTest, AwarenessLevelsPickTheBrainSlotsAndTheScriptBrainWins) {
  CAITestGrunt* g = grunt();
  g->vDetermineBrain();
  EXPECT_EQ(g->nGetActiveBrainSlot(), -1) << "without awareness or script brain the slot stays";
  g->vBrain(4);
  g->vDetermineBrain();
  EXPECT_EQ(g->nGetActiveBrainSlot(), 4);
  // 9 lies outside 0 to 5, so this takes the script brain of 4 out of play and leaves the
  // awareness to decide.
  g->vBrain(9);
  g->m_poAwareness = new CAwareness;
  g->m_poAwareness->init(g, 0, false, nullptr, "d_head", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  g->vDetermineBrain();
  EXPECT_EQ(g->nGetActiveBrainSlot(), CAICharacter::kBrainPassive) << "a script brain outside 0-5 is none";
  EXPECT_EQ(g->eAwareness_GetActingAwareness(), 0);
  CAITestGrunt* hero = grunt();
  // Tracking alone does not change the slot; vDetermineBrain has to run again to turn the raised
  // awareness into the active brain. Coming from the passive slot is what sets the new-alert flag.
  ASSERT_TRUE(g->m_poAwareness->bForceTrack(hero, CAwareness::eSense_Sight));
  g->vDetermineBrain();
  EXPECT_EQ(g->nGetActiveBrainSlot(), CAICharacter::kBrainActive);
  EXPECT_TRUE(g->bAlerted());
  EXPECT_TRUE(g->m_bNewAlert) << "straight from the passive brain";
}

// A brain file of two actions without conditions: "Shoot" (weight 1) and the default
// "Taunt" (weight 0, never drawn).
std::vector<uint8_t> shootOrTauntBrainBytes() {
  std::vector<uint8_t> bytes;
  auto word = [&](uint32_t w) {
    // Writes the lowest byte first whatever the host's byte order: word(2) becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  };
  auto number = [&](float f) {
    uint32_t w;
    // Copies the bit pattern instead of converting the value, so 1.0f goes out as the word
    // 0x3F800000 and not as 1.
    std::memcpy(&w, &f, 4);
    word(w);
  };
  // The + 1 takes the terminating zero along, which marks where the name ends in the stream.
  auto name = [&](const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); };
  word(2);
  word(1);
  // Both records have the same fields in the same order, and the reader depends on that order.
  // Only the name and the weight differ between them.
  for (const char* action : {"Shoot", "Taunt"}) {
    name(action);
    const float weight = std::strcmp(action, "Shoot") == 0 ? 1.0f : 0.0f;
    number(weight);
    number(weight);
    number(0.0f);
    number(0.0f);
    word(0);
    word(0);
  }
  return bytes;
}

// The table has one row, and the manager below is given its length as a literal 1, so a row added
// here needs that argument changed as well.
const SAIConditionDef s_aoAICharacterTestConditions[] = {{"True", 0, CAICharacter::bAIConditionTrue, nullptr}};

// The two actions are chosen so that the result shows how it was reached: Taunt has weight 0 and
// cannot be drawn, so E_SHOOT means a draw took place and E_AI_TAUNT can only be the default
// action.
TEST_F(AICharacterTest, TheSecondDecisionOfAFrameTakesTheActiveBrainsDefaultAction) {
  CMeridaneAIManager manager(s_aoAICharacterTestConditions, 1);
  CMeridaneAIManager* previous = gMeridaneAIManager;
  gMeridaneAIManager = &manager;
  manager.vSetCapacity(1);
  const std::vector<uint8_t> bytes = shootOrTauntBrainBytes();
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(manager.bReadStream_Binary(stream, "testbrain.aib"));
  // Takes its size from the manager's condition count, so it comes after the manager is built, and
  // before a brain is spawned and asked to decide.
  CMeridaneAIBrain::vAllocateStaticData(manager.getConditionCount());
  {
    CAITestGrunt* hero = grunt();
    CAITestGrunt* g = grunt(S_AI);
    // The brain is named without the .aib ending under which the file was read. Spawning fills the
    // active slot, and vBrainSet then makes that slot the one in use.
    g->vBrainSpawn(g, CAICharacter::kBrainActive, "testbrain");
    g->vBrainSet(CAICharacter::kBrainActive);
    g->m_nLastDecisionFrame = gFrameNumber - 1;
    g->vStateSetup_AI();
    ASSERT_FALSE(g->m_vecEvents.empty());
    EXPECT_EQ(g->m_vecEvents.front(), E_SHOOT) << "the first decision draws by weight";

    // The first decision's events are dropped so that front() shows the second decision, and the
    // target is set again so that its loss can be seen.
    g->m_vecEvents.clear();
    g->m_hTargetActor = CEntityHandle<CActor>(hero);
    g->m_poSM->m_eCurrentState = S_AI;
    g->vStateSetup_AI();
    ASSERT_FALSE(g->m_vecEvents.empty());
    EXPECT_EQ(g->m_vecEvents.front(), E_AI_TAUNT) << "the default action, without a draw";
    EXPECT_EQ(g->m_hTargetActor.ptr(), nullptr);
    // The grunt goes while the test's manager is still the global one, because its brain was
    // spawned from the file that manager read.
    deleteActor(g);
  }
  gMeridaneAIManager = previous;
}

// Each row passes the checks that the rows before it fail: the second has an actor, the third has
// one that is not itself, and the fourth is also in an enrageable state. Each message therefore
// has a single cause.
TEST_F(AICharacterTest, EnragingAComradeIsRefusedStepByStepWithItsReason) {
  CAITestGrunt* comrade = grunt();
  const struct {
    const char* szCase;
    EState eState;
    bool bSelf, bNull;
    const char* szMessage;
  } cases[] = {
      {"no comrade", S_AI, false, true, "CAICharacter::vEnrage: poActor NULL"},
      {"itself", S_AI, true, false, "CAICharacter::vEnrage: can't enrage myself"},
      {"idling", S_AI_IDLE, false, false, "CAICharacter::vEnrage: not in an enrageable state"},
      {"a class that cannot shout", S_AI, false, false, "CAICharacter::vEnrage: can't perform enrage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAITestGrunt* g = grunt(c.eState);
    // A null target takes precedence over self, and a row with neither flag gets the shared
    // comrade.
    CActor* target = c.bNull ? nullptr : c.bSelf ? static_cast<CActor*>(g) : comrade;
    const std::string text = warnings([&] { g->vEnrage(target); });
    EXPECT_NE(text.find(c.szMessage), std::string::npos) << text;
    EXPECT_EQ(state(g), c.eState) << "nothing happens";
  }
}

// Three grunts separate the conditions: one lacks the animation, one has it but also a passive
// awareness, and one has it with no awareness at all. Only the last may enter S_COWER, so a
// missing awareness must not be treated as a passive one.
TEST_F(AICharacterTest, CoweringNeedsTheAnimationAndAnActiveAwareness) {
  CAITestGrunt* g = grunt(S_AI_IDLE);
  g->m_paoAnimationLookup = kAITestLookup;
  // The lookup has nine rows and the cower's is the last, so a count of 8 hides just that one. A
  // row added to kAITestLookup must go before it, with this count raised to match, or the case no
  // longer tests what it says.
  g->m_nAnimationLookupCount = 8;  // the rows before the cower
  g->m_modelInstance.vAnimation_SetLookupArray(g->m_paoAnimationLookup, g->m_nAnimationLookupCount);
  EXPECT_FALSE(g->bProcessEvent(E_COWER, nullptr)) << "no cower animation";
  EXPECT_EQ(state(g), S_AI_IDLE);

  CAITestGrunt* aware = grunt(S_AI_IDLE);
  aware->m_poAwareness = new CAwareness;
  aware->m_poAwareness->init(aware, 0, false, nullptr, "d_head", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
  // Nothing has been tracked since init, which is what leaves this awareness passive.
  EXPECT_FALSE(aware->bProcessEvent(E_COWER, nullptr)) << "a passive awareness";
  EXPECT_EQ(state(aware), S_AI_IDLE);

  CAITestGrunt* plain = grunt(S_AI_IDLE);
  EXPECT_TRUE(plain->bProcessEvent(E_COWER, nullptr)) << "without an awareness the machine decides";
  EXPECT_EQ(state(plain), S_COWER);
}

// Calls the exported natives directly with a zero where the object belongs, and expects an
// exception code and a message naming the method instead of a crash. The keys must match the
// exported signatures exactly.
TEST_F(AICharacterTest, ScriptMethodsOnNoObjectRaiseTheirNames) {
  const struct {
    const char* szKey;
    const char* szMessage;
    bool bReturns;
  } methods[] = {
      {"void CAICharacter::vAlert{@CAICharacter}(@CActor)", "CAICharacter::vAlert - called on NULL object", false},
      {"void CAICharacter::vBrain{@CAICharacter}(int)", "CAICharacter::vBrain - called on NULL object", false},
      {"bool CAICharacter::bAlerted{@CAICharacter}()", "CAICharacter::bAlerted - called on NULL object", true},
      {"@CActor CAICharacter::oGetGoToEnterWaypoint{@CAICharacter}()",
       "CAICharacter::oGetGoToEnterWaypoint - called on NULL object", true},
  };
  for (const auto& m : methods) {
    SCOPED_TRACE(m.szKey);
    std::vector<uint32_t> block;
    // A method that returns something has its result slot ahead of the object, so the zero object
    // moves from word 0 to word 1. vAlert gets two words, bAlerted three.
    if (m.bReturns) block.push_back(0);
    block.push_back(0);
    block.push_back(0);
    // Cleared for every row, so that an exception left by the previous method cannot pass for this
    // one's.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    callExportedNative(m.szKey, block);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage), m.szMessage);
  }
}

// ---- The frame -----------------------------------------------------------------------------------

TEST_F(AICharacterTest, FallingTooFarBelowTheSpawnOrLeavingTheNumbersFinishesTheCharacterAtOnce) {
  // Heights are relative to the spawn at y = 50, so -100.0 puts the grunt at -50 and -100.5 at
  // -50.5. The limit itself is still allowed. Spawning away from zero shows that the drop is
  // measured from the spawn and not from the world's origin.
  const struct {
    const char* szCase;
    float fHeight;
    bool bKilled;
  } cases[] = {
      {"just above the limit", -99.9f, false},
      {"at the limit", -100.0f, false},
      {"below the limit", -100.5f, true},
      {"not a number", std::nanf(""), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAITestGrunt* g = grunt(S_AI_IDLE, CVector(0, 50, 0));
    // The grunt is moved after it has been placed, so its spawn height stays 50. For the last row,
    // 50 plus NaN is still NaN.
    g->setWorldPosition(CVector(3.0f, 50.0f + c.fHeight, 0.0f));
    if (c.bKilled) {
      g->process(1.0f / 30.0f);
      EXPECT_TRUE(g->m_bKilled);
      EXPECT_EQ(g->m_fHealth, 0.0f);
      EXPECT_EQ(state(g), S_DONE) << "finished without a death animation";
    } else {
      g->process(1.0f / 30.0f);
      EXPECT_FALSE(g->m_bKilled);
    }
  }
}

TEST_F(AICharacterTest, ACharacterDestroyedByItsSetUpEventIsNotReadAfterwards) {
  CAITestGrunt* g = grunt(S_START);
  // The command names the function by its signature without the parameter's name, and setup()
  // binds that text to the native exported in SetUp. The binding must succeed before the state is
  // set up, or the event would destroy nothing and the test would prove nothing.
  g->m_oEventCommand_Setup.setData("void aiTestDestroyMe(int)");
  DynamicString error;
  ASSERT_TRUE(g->m_oEventCommand_Setup.setup(error)) << static_cast<const char*>(error);
  // Taken while the grunt is alive. Afterwards g dangles, and only the handle can be asked whether
  // the actor still exists.
  CEntityHandle<CActor> hGrunt(g);
  // The set-up of S_START, as the machine runs it; the sanitizer proves nothing reads the
  // freed character after the call.
  g->vSetupState();
  EXPECT_EQ(hGrunt.ptr(), nullptr);
}

TEST_F(AICharacterTest, SetUpFailsWhenTheRageOrStunEffectOrTheStompAreaCannotBeCached) {
  gLumivex.init();
  const struct {
    const char* szCase;
    bool bRage, bStun, bStomp;
    const char* szNamed;  // in the error; null when set-up gets past the caches
  } cases[] = {
      {"no rage effect", false, true, false, "Rage1"},
      {"no stun effect", true, false, false, "Stun_stars"},
      {"a ground-stomper whose area's effect is missing", true, true, true, "ArcCombust"},
  };
  // Needed by the row with the ground stomp on, so that what its set-up lacks is the area's effect
  // and not the area's class.
  CAreaOfEffect::registryEntry().registerClass(gActorClassRegistry);
  CAreaOfEffect_AdvancedGrunt::registryEntry().registerClass(gActorClassRegistry);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The effect system is shut down before the files change and started again after, so that an
    // effect loaded for one row cannot satisfy the next. Both files are removed first, and only
    // those the row grants are written back.
    gLumivex.kill();
    m_disc.remove("fx/Weapon/Status/Rage/Rage1.lxb");
    m_disc.remove("fx/Enemy/Stun/Stun_stars.lxb");
    if (c.bRage) m_disc.write("fx/Weapon/Status/Rage/Rage1.lxb", writeEffectFile(plainLxbEffect()));
    if (c.bStun) m_disc.write("fx/Enemy/Stun/Stun_stars.lxb", writeEffectFile(plainLxbEffect()));
    gLumivex.init();
    CAITestGrunt* g = grunt(S_START);
    g->m_bGroundStompEnabled = c.bStomp;
    DynamicString error;
    CStrList setupWarnings;
    // Starts as true so that the check below fails unless setup() really ran and returned false.
    bool bSetUp = true;
    warnings([&] { bSetUp = g->setup(error, setupWarnings); });
    EXPECT_FALSE(bSetUp);
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szNamed), std::string::npos)
        << static_cast<const char*>(error);
  }
  gLumivex.kill();
}

// ---- Tweaks ---------------------------------------------------------------------------------------

TEST_F(AICharacterTest, AccessorsConvertDegreesAndSquareTheLimitsAndTheBaseAnswersNeutralValues) {
  CAITestGrunt* g = grunt();
  g->m_poTweaks = nullptr;
  EXPECT_EQ(g->fGetTweak_TurnSpeedMax(), 0.0f);
  EXPECT_EQ(g->fGetTweak_MeleeChase_Distance(), 1.0f);
  EXPECT_EQ(g->fGetTweak_Stalk_SpeedScalarSide(), 1.0f);
  EXPECT_EQ(g->fGetTweak_Enrage_MeleeDamageMultiplier(), 1.0f);
  EXPECT_EQ(g->nGetTweak_Pickup_Focus_StunCount(), 0);
  EXPECT_FALSE(g->bGetTweak_Throwable());
  EXPECT_EQ(g->fGetTweak_Weight(), 1.0f);
  EXPECT_EQ(g->fGetTweak_HealthMax(), 0.0f);

  g->m_poTweaks = &s_oAITestTweaks;
  // Registers the set's variables by name, so it has to come before the set() below. The fixture's
  // TearDown removes them again by the address of s_oAITestTweaks.
  vSetUpTweakValues_AICharacter("AITestGrunt", s_oAITestTweaks);
  gGVars->set("AITestGrunt", "TurnSpeedMax", 180.0f, true);
  // 180 degrees come back as pi radians. The same factor turns the aim time of 0.5 into 0.5 * pi /
  // 180 = 0.0087266.
  EXPECT_NEAR(g->fGetTweak_TurnSpeedMax(), 3.14159f, 1e-4f);
  EXPECT_NEAR(g->fGetTweak_Aim_Time(), 0.0087266f, 1e-6f) << "the page's 0.5 scaled like an angle";
  // The squared limits come from plain distances of 8, 16 and 5, giving 64, 256 and 25, so that
  // callers can compare them with squared lengths and need no square root.
  EXPECT_FLOAT_EQ(g->fGetTweak_Stalk_DistanceSquaredNear(), 64.0f);
  EXPECT_FLOAT_EQ(g->fGetTweak_Stalk_DistanceSquaredFar(), 256.0f);
  EXPECT_FLOAT_EQ(g->fGetTweak_Sync_DistanceSquared(), 25.0f);
  EXPECT_FLOAT_EQ(g->fGetTweak_MeleeChase_Distance(), 4.8f) << "plain distances are not squared";
  EXPECT_FLOAT_EQ(g->fGetTweak_HealthMax(), 1000.0f);
  EXPECT_FLOAT_EQ(g->fGetTweak_Weight(), 200.0f);
  EXPECT_FLOAT_EQ(g->fGetTweak_CollisionRadius(), 1.0f);

  const CGlobalVariable* v = gGVars->findMember("AITestGrunt", "Sync_Distance");
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->fMaximum, 10.0f);
  EXPECT_NE(gGVars->findMember("AITestGrunt", "Throwable"), nullptr);
  // These names belong to the page shared by all AI characters, not to this class's own tweak set,
  // so the fixture removes them under a separate owner.
  EXPECT_NE(gGVars->findMember("AICharacter", "Fall_InitialSpeedY"), nullptr);
  EXPECT_NE(gGVars->findMember("AI Debug", "GeneralTextColorB"), nullptr);
  EXPECT_EQ(nDebugPackColor(CAICharacter::sGVar_oPage.anDebug_FailureColor), 0x3FFF0000u);
}

// ---- States ----------------------------------------------------------------------------------------

TEST_F(AICharacterTest, AStunRunsIntoTheStunIdleWhileItLastsAndEndsInTheStunEnd) {
  s_oAITestTweaks.fStun_Time = 3.0f;
  CAITestGrunt* g = grunt(S_AI_IDLE);
  g->m_poSM->s(S_STUN);
  EXPECT_FLOAT_EQ(g->m_fStunTimer, 3.0f);
  std::vector<EState> seen{state(g)};
  // The cap of 200 frames is about 6.7 seconds, well beyond the 3-second stun, so a machine that
  // gets stuck ends the loop instead of hanging the test.
  for (int frame = 0; frame < 200 && state(g) != S_CONTROLMETHOD && state(g) != S_AI; ++frame) {
    // step() runs only the model and the machine, so the test counts the stun down itself, holding
    // it at zero.
    g->m_fStunTimer = std::max(0.0f, g->m_fStunTimer - 1.0f / 30.0f);
    step(g);
    if (seen.back() != state(g)) seen.push_back(state(g));
  }
  // An assertion and not an expectation, because the indexing below needs three entries.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], S_STUN);
  EXPECT_EQ(seen[1], S_STUNIDLE) << "the stun outlasts its animation";
  EXPECT_EQ(seen[2], S_STUNEND);

  // A stun already over passes straight through the stun idle.
  CAITestGrunt* spent = grunt(S_STUN);
  // Set after the grunt is placed in S_STUN, since entering that state fills the timer. No frame
  // is stepped afterwards, so the move on to S_STUNEND has to happen within the call to s().
  spent->m_fStunTimer = 0.0f;
  spent->m_poSM->s(S_STUNIDLE);
  EXPECT_EQ(state(spent), S_STUNEND);
}

// eStepPathKey changes the key and the direction in place and returns what the walk should do
// next. On Complete and Restart the key is left one past the end it crossed, 3 or -1 for three
// keys, so a caller must not use it as an index.
TEST_F(AICharacterTest, PathKeysStepByThePathType) {
  struct SStep {
    int nKey, nDirection;
    CAICharacter::EPathStep eStep;
  };
  const struct {
    const char* szCase;
    int nType, nKeys, nKey, nDirection;
    SStep expected;
  } cases[] = {
      {"type 0 wraps forward to the first key", 0, 3, 2, 1, {0, 1, CAICharacter::ePathStep_Next}},
      {"type 0 wraps backward to the last key", 0, 3, 0, -1, {2, -1, CAICharacter::ePathStep_Next}},
      {"type 1 completes at the last key", 1, 3, 2, 1, {3, 1, CAICharacter::ePathStep_Complete}},
      {"type 1 completes below the first key", 1, 3, 0, -1, {-1, -1, CAICharacter::ePathStep_Complete}},
      {"type 1 walks on between the ends", 1, 3, 0, 1, {1, 1, CAICharacter::ePathStep_Next}},
      {"type 2 turns back at the last key", 2, 2, 1, 1, {0, -1, CAICharacter::ePathStep_Next}},
      {"type 2 turns forward at the first key", 2, 2, 0, -1, {1, 1, CAICharacter::ePathStep_Next}},
      {"type 3 restarts the walk at the last key", 3, 3, 2, 1, {3, 1, CAICharacter::ePathStep_Restart}},
      {"type 3 backward past the first key completes", 3, 3, 0, -1, {-1, -1, CAICharacter::ePathStep_Complete}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    int key = c.nKey, direction = c.nDirection;
    const std::string text = warnings([&] {
      EXPECT_EQ(CAICharacter::eStepPathKey(c.nType, c.nKeys, key, direction), c.expected.eStep);
    });
    EXPECT_EQ(key, c.expected.nKey);
    EXPECT_EQ(direction, c.expected.nDirection);
    // Only type 3 walked backward off the first key is expected to warn; every other row must stay
    // silent.
    EXPECT_EQ(text.find("unhandled m_ePathType") != std::string::npos, c.nType == 3 && c.nDirection < 0);
  }
  // A ping-pong path of two keys walks 0, 1, 0, 1.
  int key = 0, direction = 1;
  // From key 0 going forward the walk steps to 1, turns there to 0 with direction -1, and turns
  // again to 1 with direction 1. Neither end is visited twice in a row.
  std::vector<int> walked{key};
  for (int i = 0; i < 3; ++i) {
    CAICharacter::eStepPathKey(2, 2, key, direction);
    walked.push_back(key);
  }
  EXPECT_EQ(walked, (std::vector<int>{0, 1, 0, 1}));
}

// The waypoint lies 10 below and to the side of a grunt at the origin, so all three axes have to
// arrive. The coordinates are compared exactly, which the last frame's overshoot would fail: the
// landing has to place the character on the waypoint.
TEST_F(AICharacterTest, AFallLandsExactlyOnItsWaypoint) {
  // Writes to the shared page; the fixture saved it in SetUp and puts it back in TearDown.
  CAICharacter::sGVar_oPage.fFall_InitialSpeedY = 0.5f;
  CAITestGrunt* waypoint = grunt(S_AI_IDLE, CVector(7.0f, -10.0f, 3.0f));
  CAITestGrunt* g = grunt(S_AI_IDLE);
  g->vSetFallWaypoint(waypoint);
  g->m_poSM->s(S_FALL);
  ASSERT_EQ(g->getPhysicsMode(), CCharacter::ePhysicsLocked);
  EXPECT_FLOAT_EQ(g->m_vecFallVelocity.y, 0.5f);
  for (int frame = 0; frame < 300 && state(g) == S_FALL; ++frame) step(g);
  EXPECT_EQ(state(g), S_DEAD) << "the fall ends dead";
  const CVector at = g->getWorldPosition();
  EXPECT_EQ(at.x, 7.0f);
  EXPECT_EQ(at.y, -10.0f);
  EXPECT_EQ(at.z, 3.0f);
  EXPECT_EQ(g->getPhysicsMode(), CCharacter::ePhysicsMotor) << "leaving the fall restores the walking mode";
}

TEST_F(AICharacterTest, AFallThatCannotReachItsWaypointTakesNoFlightAndWarns) {
  const struct {
    const char* szCase;
    float fSpeed;
    CVector waypoint;
  } cases[] = {
      {"the waypoint lies too high for the launch speed", 10.0f, CVector(5.0f, 100.0f, 0.0f)},
      {"no launch speed and no drop: a flight of no time", 0.0f, CVector(5.0f, 0.0f, 0.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAICharacter::sGVar_oPage.fFall_InitialSpeedY = c.fSpeed;
    CAITestGrunt* waypoint = grunt(S_AI_IDLE, c.waypoint);
    CAITestGrunt* g = grunt(S_AI_IDLE);
    g->vSetFallWaypoint(waypoint);
    const std::string text = warnings([&] { g->m_poSM->s(S_FALL); });
    EXPECT_NE(text.find("cannot reach its fall waypoint"), std::string::npos) << text;
    EXPECT_EQ(g->getPhysicsMode(), CCharacter::ePhysicsMotor);
    // A few frames are run after the refusal, because a bad velocity would only reach the position
    // once the machine has moved the character.
    for (int frame = 0; frame < 10; ++frame) step(g);
    const CVector at = g->getWorldPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
  }
  // An out-of-range launch speed is brought into its range before it is used.
  CAICharacter::sGVar_oPage.fFall_InitialSpeedY = -20.0f;
  CAITestGrunt* waypoint = grunt(S_AI_IDLE, CVector(5.0f, -10.0f, 0.0f));
  CAITestGrunt* g = grunt(S_AI_IDLE);
  g->vSetFallWaypoint(waypoint);
  g->m_poSM->s(S_FALL);
  EXPECT_EQ(g->m_vecFallVelocity.y, 0.0f);
}

}  // namespace
