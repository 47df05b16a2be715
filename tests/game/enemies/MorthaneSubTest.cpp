// The submarine boss: its classes and page, the hatch machine, the missile salvo's
// schedule, the mortar blasts (path delays from key names, the default spot, an actor),
// the vulnerable window with its panels, the end of all attacks, the script methods on a
// null object, and a level's script driving the boss from the open hatch to its end.
#include "tests/game/enemies/MorthaneSubFixture.h"
#include "tests/game/props/ScriptNullCall.h"
#include "tests/script/OstrelTestMachine.h"

#include "core/Address32.h"
#include "game/actors/LinePath.h"
#include "render/DisplayList.h"

#include <cmath>
#include <cstring>

namespace {

// Each test builds its own submarine, drives it through its public methods and counts enabled
// actors in the game's list, since shots and blasts show up there as actors. Time passes only
// through process(kFrame) or frames(), 1/32 second a step, so a call made between two steps is
// judged before the boss has had a frame. The tweak pages are shared statics; tests may change
// them because the fixture's TearDown puts the saved copies back.
class MorthaneSubTest : public CMorthaneSubFixture {
 protected:
  // A line path of keys at the points with the names, listed.
  CLinePath* path(const std::vector<std::pair<CVector, const char*>>& keys) {
    CLinePath* p = new CLinePath;
    p->setName("MortarPath");
    m_poGame->addActorToList(p);
    // The key count comes first, so that getKey has keys to hand out in the loop below. An empty
    // list gives a path with no keys, a case of its own for the mortar.
    p->setKeyCount(static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      p->getKey(static_cast<int>(i))->position = keys[i].first;
      p->getKey(static_cast<int>(i))->keyName = keys[i].second;
    }
    // At the origin with no rotation, the positions given for the keys are also their places in
    // the world.
    const CVector origin(0, 0, 0);
    const CEulerAngles level(0, 0, 0);
    p->setPosEulerAngles(&origin, &level);
    return p;
  }
  // The seconds at which the count of T grew, over the frames run (one entry per new one).
  template <class T>
  std::vector<float> timesOfNew(CMorthaneSub* s, int nFrames, float fStart = 0.0f) {
    // The times can be compared exactly: every multiple of 1/32 in these tests is a whole float,
    // for example frame 208 is 208 / 32 = 6.5 seconds.
    std::vector<float> times;
    // Actors of the type that are already there are taken as seen, so only later ones get an
    // entry.
    int seen = count<T>();
    for (int i = 1; i <= nFrames; ++i) {
      s->process(kFrame);
      // Several new actors in one frame give several equal times, as with a path of zero delays.
      // The count is a high-water mark: one that ended while another began would hide the new one,
      // so the method suits actors that outlive the frames run.
      for (int now = count<T>(); seen < now; ++seen) times.push_back(fStart + i * kFrame);
    }
    return times;
  }
  // The mortar areas in the level, in list order.
  std::vector<CAreaOfEffect_MorthaneSub*> blasts() const {
    // Callers rely on the order: the newest area is expected last, so back() is the latest blast
    // and the areas after an earlier count belong to the latest call.
    std::vector<CAreaOfEffect_MorthaneSub*> out;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (CAreaOfEffect_MorthaneSub* area = dynamic_cast<CAreaOfEffect_MorthaneSub*>(a))
        if (area->isEnabled()) out.push_back(area);
    return out;
  }
  // A native script call takes its arguments as 32-bit words, so an actor is passed as its 32-bit
  // address; 0 stands for a null actor.
  static uint32_t self(CActor* a) { return pointerToAddress32(a); }
};

// ---- Classes and page ------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, TheClassesRegisterUnderTheirParentsAndOnlyTheBaseCannotBePlaced) {
  EXPECT_EQ(CMorthaneSubBase::registryEntry().getParent(), &CActor::registryEntry());
  EXPECT_EQ(CMorthaneSub::registryEntry().getParent(), &CMorthaneSubBase::registryEntry());
  EXPECT_EQ(CMorthaneSubPart::registryEntry().getParent(), &CPhysicsObject::registryEntry());
  DynamicString error;
  // The base is registered as a parent but the registry makes no object of it, unlike the two
  // classes below.
  EXPECT_EQ(gActorClassRegistry->createByClassName("CMorthaneSubBase", error), nullptr);
  for (const char* name : {"CMorthaneSub", "CMorthaneSubPart"}) {
    CEntity* made = gActorClassRegistry->createByClassName(name, error);
    ASSERT_NE(made, nullptr) << name;
    EXPECT_STREQ(made->getClassType()->getName(), name);
    // Made straight from the registry and never listed in the game, so the test deletes it itself.
    delete made;
  }
  // The salvo and mortar tests take their expected times from these defaults, so a changed default
  // shows here first and then in their schedules.
  const struct {
    const char* label;
    float value;
  } page[] = {{"Missile_StartTime", 6.0f}, {"Missile_TimeBetween", 0.5f}, {"Missile_TimeBetweenGroup", 0.5f},
              {"Mortar_StartTime", 6.0f},  {"VulnerableTime", 60.0f}};
  for (const auto& row : page) {
    CGlobalVariable* v = gGVars->findMember("Enemy_MorthaneSub", row.label);
    ASSERT_NE(v, nullptr) << row.label;
    EXPECT_EQ(v->getValue(), row.value) << row.label;
  }
  // The collision switch is a flag and not a number, so it is looked up by its label and its value
  // read from the tweaks themselves.
  EXPECT_NE(gGVars->findMember("Enemy_MorthaneSub", "SubCollision"), nullptr);
  EXPECT_TRUE(CMorthaneSub::sGVar_oTweaks.bSubCollision);
}

// The jet-boot boss must be in the level before the submarine is set up, because the link to him
// is expected as soon as submarine() returns, before any frame.
TEST_F(MorthaneSubTest, SetUpArmsSixLaunchersAtTheirTagsAndFindsTheJetBootBoss) {
  CKolrath* kolrath = boss(nullptr, CVector(0, 12, 20));
  CMorthaneSub* s = submarine();
  EXPECT_EQ(s->poGetKolrath(), kolrath);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Kolrath);
  // No frame has run and the hatch machine has not started, yet the hatch already has to report
  // open.
  EXPECT_EQ(s->eGetHatchPosition(), S_IDLEOPEN);
  EXPECT_NE(s->getActorFlags() & CActorBase::kFlagCollides, 0u);
  for (int i = 0; i < CMorthaneSub::c_nMissileLaunchers; ++i) {
    CWeaponBase* launcher = s->poGetLauncher(i);
    ASSERT_NE(dynamic_cast<CGunMorthaneSub*>(launcher), nullptr) << i;
    CVector tag;
    ASSERT_TRUE(s->m_oModelSub.bTag_GetWorldPos(CMorthaneSub::c_aszMissileTag[i], tag));
    // The fixture puts the launcher tags one unit apart in x, from -2.5 to 2.5, so x alone tells
    // whether a launcher sits at its own tag or at a neighbour's.
    EXPECT_NEAR(launcher->getWorldPosition().x, tag.x, 1e-3f) << i;
  }
  // Valid indices are 0 to 5; the first one past the end gives null.
  EXPECT_EQ(s->poGetLauncher(6), nullptr);
  EXPECT_EQ(blasts().size(), 0u) << "the cached mortar area waits in the recycler";
}

// The submarine is made by hand here because submarine() expects its set-up to succeed. Only the
// mortar event is given a command that cannot serve as one, and the set-up must both fail and fill
// in the error text.
TEST_F(MorthaneSubTest, AnEventThatCannotBeResolvedFailsTheSetUp) {
  CMorthaneSub* s = static_cast<CMorthaneSub*>(CMorthaneSub::CreateFunc());
  m_poGame->addActorToList(s);
  s->m_oEventCommand_StartedMortar.setData("true");
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(s->setup(error, warnings));
  EXPECT_FALSE(error.isEmpty());
}

// ---- The hatch ---------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, TheHatchOpensAndClosesThroughTheControlMethodAndIgnoresEventsItCannotTake) {
  CMorthaneSub* s = runningSubmarine();
  EXPECT_EQ(state(s), S_IDLEOPEN) << "the hatch starts open";
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_Idle);
  // A request that does not fit the present state is dropped without a change, so a script may ask
  // for an open hatch without first checking it.
  s->vHatchOpen();
  EXPECT_EQ(state(s), S_IDLEOPEN) << "E_OPEN is not taken when open";
  s->vHatchClose();
  EXPECT_EQ(state(s), S_CLOSE);
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_HatchDuck);
  // The figure's animations last a second, which is 32 frames; 40 frames let the duck finish and
  // the machine move on to its idle.
  frames(s, 40);
  EXPECT_EQ(state(s), S_IDLECLOSED) << "the duck ends in the closed idle";
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_IdleClosed);
  EXPECT_EQ(s->eGetHatchPosition(), S_IDLECLOSED);
  s->vHatchClose();
  EXPECT_EQ(state(s), S_IDLECLOSED) << "E_CLOSE is not taken when closed";
  s->vHatchOpen();
  EXPECT_EQ(state(s), S_OPEN);
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_HatchRise);
  frames(s, 40);
  EXPECT_EQ(state(s), S_IDLEOPEN);
  // Unlike vHatchClose and vHatchOpen, these two pass through no moving state: the new state is
  // there with no frame run.
  s->vHatchIdleClosed();
  EXPECT_EQ(state(s), S_IDLECLOSED) << "the idles switch at once";
  s->vHatchIdleOpen();
  EXPECT_EQ(state(s), S_IDLEOPEN);
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_Idle);
}

// ---- Missiles ------------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, ASalvoFromTheIdleFigureFiresAtSixToNineSecondsInTwoGroups) {
  CMorthaneSub* s = runningSubmarine();
  s->vMissile();
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_CallTurret);
  // The event is called by vMissile itself, six seconds before the first shot.
  EXPECT_EQ(morthaneSubEvents(), std::vector<std::string>{"missile"});
  // Ten seconds are 320 frames and the last shot falls on frame 288, so a seventh shot would have
  // another second to show itself.
  const std::vector<float> times = timesOfNew<CGunMorthaneSubShot>(s, 10 * 32);
  // Shots in a group are 0.5 seconds apart. Between the groups the pause is added to that step:
  // 7.0 + 0.5 + 0.5 = 8.0.
  EXPECT_EQ(times, (std::vector<float>{6.0f, 6.5f, 7.0f, 8.0f, 8.5f, 9.0f}));
  EXPECT_FALSE(s->bMissileRunning());
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_Idle) << "the call animation returned to the idle";
}

// With the hatch closed the figure has no call animation to play, so the six seconds of lead time
// fall away and the salvo's clock starts at its first shot.
TEST_F(MorthaneSubTest, ASalvoWithTheHatchClosedStartsAtOnceAndASecondCallOnlyWarns) {
  CMorthaneSub* s = runningSubmarine();
  s->vHatchIdleClosed();
  s->vMissile();
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_IdleClosed) << "no call animation";
  const std::string printed = warnings([&] { s->vMissile(); });
  EXPECT_NE(printed.find("CMorthaneSub::vMissile(): already in progress"), std::string::npos) << printed;
  // The refused call raises no second event, and the times below show that it neither restarts nor
  // doubles the salvo under way.
  EXPECT_EQ(morthaneSubEvents().size(), 1u);
  const std::vector<float> times = timesOfNew<CGunMorthaneSubShot>(s, 4 * 32);
  // The later shots are timed from the call and not from the first shot: the second comes at 0.5,
  // not at 0.5 + 1/32.
  EXPECT_EQ(times, (std::vector<float>{kFrame, 0.5f, 1.0f, 2.0f, 2.5f, 3.0f})) << "the first on the next frame";
}

// Opening the vulnerable window is the shortest way out of the first mode. Refused attacks must
// leave no trace: neither attack runs and no event is called.
TEST_F(MorthaneSubTest, OutsideTheJetBootPhaseAttacksOnlyWarn) {
  CMorthaneSub* s = runningSubmarine();
  s->vSetVulnerable();
  const std::string printed = warnings([&] {
    s->vMissile();
    s->vMortar(nullptr, 0.0f);
  });
  EXPECT_NE(printed.find("CMorthaneSub::vMissile(): not in Kolrath phase"), std::string::npos) << printed;
  EXPECT_NE(printed.find("CMorthaneSub::vMortar(): not in Kolrath phase"), std::string::npos) << printed;
  EXPECT_FALSE(s->bMissileRunning());
  EXPECT_FALSE(s->bMortarRunning());
  EXPECT_TRUE(morthaneSubEvents().empty());
}

// ---- Mortars --------------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, MortarDelaysReadFromKeyNamesAcceptOnlyADecimalNumberWithAnOptionalF) {
  // Digits with at most one point and at most one closing f are taken, and at least one digit is
  // needed, so "3." and ".5" pass while "." and "f" do not. Signs, spaces, exponents, hex and the
  // words inf and nan are refused, though a library conversion such as strtof would take them.
  const struct {
    const char* name;
    bool ok;
    float value;
  } cases[] = {
      {"1", true, 1.0f},      {"0.5", true, 0.5f},   {"2f", true, 2.0f},     {"2.25F", true, 2.25f},
      {".5", true, 0.5f},     {"3.", true, 3.0f},    {"", false, 0.0f},      {"f", false, 0.0f},
      {".", false, 0.0f},     {"1.5x", false, 0.0f}, {"1ff", false, 0.0f},   {"1e3", false, 0.0f},
      {"-1", false, 0.0f},    {" 1", false, 0.0f},   {"1 ", false, 0.0f},    {"1.2.3", false, 0.0f},
      {"0x10", false, 0.0f},  {"key_03", false, 0.0f}, {"inf", false, 0.0f}, {"nan", false, 0.0f},
  };
  for (const auto& c : cases) {
    // No case has the value -7, so finding it afterwards proves that a refused name did not write
    // to the output.
    float delay = -7.0f;
    EXPECT_EQ(CMorthaneSub::bParseDelay(c.name, delay), c.ok) << '"' << c.name << '"';
    EXPECT_EQ(delay, c.ok ? c.value : -7.0f) << '"' << c.name << "\" leaves a refused delay alone";
  }
  float delay = -7.0f;
  EXPECT_FALSE(CMorthaneSub::bParseDelay(nullptr, delay));
  // A name is read up to its end and no further: the byte after it is never a digit read.
  char buffer[4] = {'1', '\0', '5', '\0'};
  EXPECT_TRUE(CMorthaneSub::bParseDelay(buffer, delay));
  EXPECT_EQ(delay, 1.0f);
}

// A key's name holds the wait after its own blast, before the next key's; a name that is no delay
// stands for the default passed to vMortar. In the first case the blasts fall at 6, at 6 + 1 = 7
// and, through the unnamed key's default of 2, at 9. The last key's delay moves no blast.
TEST_F(MorthaneSubTest, APathLaysATimedWalkOfBlastsFromItsKeyNamesAndEndsWithItsLastKey) {
  CMorthaneSub* s = runningSubmarine();
  const struct {
    const char* title;
    std::vector<const char*> names;
    float fDefault;
    std::vector<float> times;
  } cases[] = {
      {"named, unnamed, named", {"1", "", "0.5"}, 2.0f, {6.0f, 7.0f, 9.0f}},
      {"bad names take the default", {"1.5x", "1e3", "-4", "0.25F"}, 1.0f, {6.0f, 7.0f, 8.0f, 9.0f}},
      {"a zero delay drops the next blast in the same frame", {"0", "0f", "1"}, 3.0f, {6.0f, 6.0f, 6.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::pair<CVector, const char*>> keys;
    for (size_t i = 0; i < c.names.size(); ++i) keys.push_back({CVector(3.0f * i, 0, 10), c.names[i]});
    CLinePath* p = path(keys);
    // The areas of the earlier cases are still enabled, so each case looks only at those after
    // this count.
    const size_t before = blasts().size();
    s->vMortar(p, c.fDefault);
    EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_CallMortar);
    // Twelve seconds reach past the latest blast expected, at 9 seconds, so one too many would be
    // noticed as well.
    std::vector<float> times = timesOfNew<CAreaOfEffect_MorthaneSub>(s, 12 * 32);
    EXPECT_EQ(times, c.times);
    EXPECT_FALSE(s->bMortarRunning()) << "ended with the last key";
    const std::vector<CAreaOfEffect_MorthaneSub*> all = blasts();
    ASSERT_EQ(all.size(), before + c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      const CVector at = all[before + i]->getWorldPosition();
      EXPECT_NEAR(at.x, p->getWKeyPos(static_cast<int>(i)).x, 1e-4f) << i;
      EXPECT_NEAR(at.z, p->getWKeyPos(static_cast<int>(i)).z, 1e-4f) << i;
    }
  }
  EXPECT_EQ(morthaneSubEvents(), (std::vector<std::string>{"mortar", "mortar", "mortar"}));
}

// The target's position decides the spot; with no target, or a path that has no keys, the hero's
// position is used instead. Each of the places has a different x or height, so the blast's
// position tells which rule was applied.
TEST_F(MorthaneSubTest, OneBlastFallsOnTheTargetOrTheHeroAtTheJetBootBossesHeight) {
  placeHero(CVector(5, 0, 7));
  CMorthaneSub* s = runningSubmarine();
  auto blastOf = [&](CActor* target) {
    s->vMortar(target, 0.0f);
    // The blast is due at six seconds, which is frame 192; one further frame is run before the
    // result is read.
    frames(s, 6 * 32 + 1);
    EXPECT_FALSE(s->bMortarRunning());
    return blasts().back()->getWorldPosition();
  };
  CVector at = blastOf(nullptr);
  EXPECT_EQ(blasts().size(), 1u);
  EXPECT_NEAR(at.x, 5.0f, 1e-4f);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f) << "without the jet-boot boss: the hero's position";
  CActor* grunt = this->grunt(S_AI_IDLE, CVector(-3, 1, 9));
  at = blastOf(grunt);
  EXPECT_NEAR(at.x, -3.0f, 1e-4f);
  EXPECT_NEAR(at.z, 9.0f, 1e-4f);
  CLinePath* empty = path({});
  at = blastOf(empty);
  // The path itself stands at the origin, so an x of 5 can only come from the hero.
  EXPECT_NEAR(at.x, 5.0f, 1e-4f) << "a path without keys: one blast on the hero";

  CKolrath* kolrath = boss(nullptr, CVector(0, 12, 20));
  // A second submarine is needed because the first was set up before the jet-boot boss was in the
  // level. The hero stands at height 0 and the boss at 12, so the height shows whose was taken.
  CMorthaneSub* second = submarine(CVector(30, 0, 40));
  ASSERT_EQ(second->poGetKolrath(), kolrath);
  second->process(kFrame);
  second->vMortar(nullptr, 0.0f);
  frames(second, 6 * 32 + 1);
  at = blasts().back()->getWorldPosition();
  EXPECT_NEAR(at.x, 5.0f, 1e-4f);
  EXPECT_NEAR(at.y, 12.0f, 1e-4f) << "the hero's place at the jet-boot boss's height";
  EXPECT_NEAR(at.z, 7.0f, 1e-4f);
}

// ---- Stopping --------------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, StoppingKillsEveryShotAndMortarAreaAndIdlesTheFigure) {
  CMorthaneSub* s = runningSubmarine();
  // Closing the hatch first removes the lead time, so two frames are enough to have a shot and a
  // blast in the level at once.
  s->vHatchIdleClosed();
  s->vMissile();
  s->vMortar(nullptr, 0.0f);
  frames(s, 2);
  ASSERT_GE(count<CGunMorthaneSubShot>(), 1);
  ASSERT_EQ(count<CAreaOfEffect_MorthaneSub>(), 1);
  // A shot of someone else's: the submarine's order ends it too.
  CAIFightGrunt* shooter = grunt();
  CWeaponBase* other = CWeaponBase::poCreate(shooter, "CGunMorthaneSub", static_cast<EWeaponLocation>(0), nullptr,
                                             nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->poAttackOnce_Shoot(shooter), nullptr);
  s->vStopAttacking();
  // Counting the base class takes in the grunt's shot as well as the submarine's own.
  EXPECT_EQ(count<CShotBase>(), 0);
  EXPECT_EQ(count<CAreaOfEffect_MorthaneSub>(), 0);
  EXPECT_FALSE(s->bMissileRunning());
  EXPECT_FALSE(s->bMortarRunning());
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_Idle) << "whatever the hatch";
  // The salvo would have fired its last shot three seconds after the call; five seconds without a
  // shot show that its schedule was dropped and not just paused.
  frames(s, 5 * 32);
  EXPECT_EQ(count<CShotBase>(), 0) << "nothing more is fired";
}

// ---- The vulnerable window -------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, PanelsRideTheirTagsAndTheScriptCanAttachThemElsewhere) {
  CMorthaneSub* s = runningSubmarine();
  CMorthaneSubPart* a = panel(kPanelTags[0]);
  CMorthaneSubPart* loose = panel("");
  EXPECT_TRUE(a->isInvulnerable()) << "until the window opens";
  EXPECT_NE(a->getActorFlags() & CActorBase::kFlagMayProcess, 0u);
  // The panel takes its place on the submarine during its own frame, so one frame must pass before
  // its parent and position can be checked.
  frames(s, 1, {a, loose});
  EXPECT_EQ(a->getAttachParent(), s);
  EXPECT_EQ(loose->getAttachParent(), nullptr) << "a panel without a tag stays where it is";
  CVector tag;
  ASSERT_TRUE(s->m_oModelSub.bTag_GetWorldPos(kPanelTags[0], tag));
  EXPECT_NEAR(a->getWorldPosition().x, tag.x, 1e-3f);
  EXPECT_NEAR(a->getWorldPosition().y, tag.y, 1e-3f);
  EXPECT_NEAR(a->getWorldPosition().z, tag.z, 1e-3f);
  callExportedNative("void CMorthaneSubPart::vSetAttachToActor{@CMorthaneSubPart}(@CActor)", {self(loose), 0});
  EXPECT_EQ(loose->getAttachParent(), nullptr) << "a null actor does nothing";
  // The attachment goes by the panel's tag, so the tag is set before the script call that attaches
  // it.
  loose->m_szTag = kPanelTags[1];
  callExportedNative("void CMorthaneSubPart::vSetAttachToActor{@CMorthaneSubPart}(@CActor)", {self(loose), self(s)});
  EXPECT_EQ(loose->getAttachParent(), s);
}

// The window ends either when its time is up or when no open panel is left, and both ways are run
// here, one after the other on the same submarine. The time is cut from 60 to 2 seconds, which is
// 64 frames.
TEST_F(MorthaneSubTest, TheWindowOpensCountsHitsClosesByTimeOutAndReopensWithItsFullTime) {
  CMorthaneSub::sGVar_oTweaks.fVulnerableTime = 2.0f;
  CMorthaneSub* s = runningSubmarine();
  std::vector<CMorthaneSubPart*> panels = {panel(kPanelTags[0]), panel(kPanelTags[1])};
  frames(s, 1, panels);
  // The strike of 1000 is far above the panel's 10 hit points, so only its invulnerability can
  // turn it away.
  EXPECT_FALSE(shieldStrike(panels[0])) << "invulnerable before the window";
  s->vMissile();
  s->vSetVulnerable();
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Vulnerable);
  EXPECT_FALSE(s->bMissileRunning()) << "the window stops the attacks";
  EXPECT_EQ(figure(s), CMorthaneSub::eAnimMorthane_Idle) << "the call animation gives way";
  EXPECT_EQ(s->nGetVulnerablePanels(), 2);
  for (CMorthaneSubPart* p : panels) {
    EXPECT_FALSE(p->isInvulnerable());
    EXPECT_TRUE(p->bGetGameActorFlag(c_mGameActorFlag_Targetable));
    EXPECT_TRUE(p->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  }
  // The count is made afresh: two panels stay 2 and do not become 4.
  s->vSetVulnerable();
  EXPECT_EQ(s->nGetVulnerablePanels(), 2) << "a second call counts the open panels again, not on top";

  EXPECT_TRUE(shieldStrike(panels[0]));
  EXPECT_TRUE(panels[0]->getDieCalled());
  EXPECT_EQ(s->nGetVulnerablePanels(), 1);
  // The panel reports its loss within the strike itself: the count is already down and the
  // submarine's damage animation is playing before any frame has run.
  EXPECT_EQ(panels[0]->nGetActs(eActTriggered), 1) << "torn off, it told the submarine";
  EXPECT_FALSE(panels[1]->bHasActed());
  EXPECT_EQ(s->m_oModelSub.eAnimation_GetAnimationEnumCurrent(0), CMorthaneSub::eAnimSub_DamageLight);
  // 63 frames are 1.97 seconds, still inside the window; the next one reaches 2.0 and closes it.
  frames(s, 2 * 32 - 1, panels);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Vulnerable);
  EXPECT_TRUE(morthaneSubEvents().empty() || morthaneSubEvents().back() != "done");
  frames(s, 1, panels);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Finished) << "closed by the time-out";
  EXPECT_EQ(morthaneSubEvents().back(), "done");
  // Another second after the end must not end the window again; the event list at the bottom would
  // show an extra "done".
  frames(s, 32, panels);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Finished);

  // Reopened: only the panel still standing counts, and the window has its full time.
  s->vSetVulnerable();
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Vulnerable);
  EXPECT_EQ(s->nGetVulnerablePanels(), 1);
  // The clock has to go back to zero on reopening. If it kept its 2 seconds, the window would
  // close on its first frame, with a panel still standing.
  EXPECT_EQ(s->fGetVulnerableTime(), 0.0f);
  frames(s, 32, panels);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Vulnerable);
  EXPECT_TRUE(shieldStrike(panels[1]));
  EXPECT_EQ(s->nGetVulnerablePanels(), 0);
  // The last strike brings the count to zero, and the following frame turns that into the end of
  // the window, after about half of its two seconds.
  frames(s, 1, panels);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Finished) << "the last panel ends the window before its time";
  EXPECT_EQ(morthaneSubEvents(), (std::vector<std::string>{"missile", "done", "done"}));
}

// A level without panels must not hold the player for the full 60 seconds: the count is zero from
// the start, and one frame is enough to finish and call the event.
TEST_F(MorthaneSubTest, AWindowWithoutPanelsEndsOnItsFirstFrame) {
  CMorthaneSub* s = runningSubmarine();
  s->vSetVulnerable();
  EXPECT_EQ(s->nGetVulnerablePanels(), 0);
  frames(s, 1);
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Finished);
  EXPECT_EQ(morthaneSubEvents(), std::vector<std::string>{"done"});
}

// ---- Collision ---------------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, OnlyShotsAndTheShieldHitTheHullAndOnlyWhileCollisionIsOn) {
  CMorthaneSub* s = runningSubmarine();
  // Through the hull's middle part, which stands 1.5 to 2.1 feet up.
  const CVector centre = s->getWorldPosition() + CVector(0, 1.8f, 0);
  // A new query for each ray keeps one answer from touching the next. The ray is the same each
  // time, so only the source actor and the switch can change the result.
  auto ray = [&](CActor* source) {
    CCollisionInfo query;
    query.setupRay(centre + CVector(0, 0, -20), centre + CVector(0, 0, 20));
    query.m_poSourceActor = source;
    return s->collideWithMe(query);
  };
  EXPECT_TRUE(ray(m_poShield));
  EXPECT_FALSE(ray(m_poHero));
  EXPECT_FALSE(ray(nullptr));
  CMorthaneSub::sGVar_oTweaks.bSubCollision = false;
  EXPECT_FALSE(ray(m_poShield));
}

// ---- Drawing ------------------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, TheFigureIsDrawnAtTheHatchTagUnlessEnemiesAreHidden) {
  CMorthaneSub* s = runningSubmarine();
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  list->reset();
  const CBoundingBox3D everywhere(CVector(-1000, -1000, -1000), CVector(1000, 1000, 1000));
  // Both clip volumes are made far larger than the scene, so nothing is left out of the list for
  // being out of view.
  list->m_oVisibleClipVolume.setToBox(everywhere);
  list->m_oMasterClipVolume.setToBox(everywhere);
  CDisplayListNode* node = s->addToDisplayList(*list);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(s->m_poFigureNode, nullptr);
  // One node is the submarine's and the other the figure's.
  EXPECT_EQ(list->m_nNodeCount, 2);
  EXPECT_EQ(list->m_nInstanceDepth, 0);
  CVector tag;
  ASSERT_TRUE(s->m_oModelSub.bTag_GetWorldPos("sync", tag));
  EXPECT_NEAR(s->m_poFigureNode->m_vOrigin.y, tag.y, 1e-3f) << "the figure stands in the hatch";
  EXPECT_NEAR(node->m_vOrigin.y, s->getWorldPosition().y, 1e-3f);
  list->reset();
  CAICharacter::sGVar_oPage.bRenderEnemies = false;
  EXPECT_EQ(s->addToDisplayList(*list), nullptr);
  // The pointer must be cleared when nothing is drawn, or it would still name a node of the list
  // that was reset above.
  EXPECT_EQ(s->m_poFigureNode, nullptr);
  EXPECT_EQ(list->m_nNodeCount, 0);
  list->reset();
}

// ---- Script methods ----------------------------------------------------------------------------------------

TEST_F(MorthaneSubTest, ScriptCallsOnANullObjectRaiseTheirOwnException) {
  // Each pair holds the key under which the method is exported, with the object's type in braces
  // and the arguments after it, and the message expected for a null object.
  const char* const keys[][2] = {
      {"void CMorthaneSub::vMissile{@CMorthaneSub}()", "CMorthaneSub::vMissile - called on NULL object"},
      {"void CMorthaneSub::vMortar{@CMorthaneSub}(@CActor,float)", "CMorthaneSub::vMortar - called on NULL object"},
      {"void CMorthaneSub::vHatchClose{@CMorthaneSub}()", "CMorthaneSub::vHatchClose - called on NULL object"},
      {"void CMorthaneSub::vHatchOpen{@CMorthaneSub}()", "CMorthaneSub::vHatchOpen - called on NULL object"},
      {"void CMorthaneSub::vHatchIdleClosed{@CMorthaneSub}()", "CMorthaneSub::vHatchIdleClosed - called on NULL object"},
      {"void CMorthaneSub::vHatchIdleOpen{@CMorthaneSub}()", "CMorthaneSub::vHatchIdleOpen - called on NULL object"},
      {"void CMorthaneSub::vSetVulnerable{@CMorthaneSub}()", "CMorthaneSub::vSetVulnerable - called on NULL object"},
      {"void CMorthaneSub::vDamage{@CMorthaneSub}()", "CMorthaneSub::vDamage - called on NULL object"},
      {"void CMorthaneSub::vStopAttacking{@CMorthaneSub}()", "CMorthaneSub::vStopAttacking - called on NULL object"},
      {"void CMorthaneSubPart::vSetAttachToActor{@CMorthaneSubPart}(@CActor)",
       "CMorthaneSubPart::vSetAttachToActor - called on NULL object"},
  };
  expectNullCallMessages(keys);
}

// The level's script, call by call as it makes them: the jet-boot phase with a salvo from
// the closed hatch and a mortar call from the open one, the attacks stopped, the window
// opened, the shield breaking both panels, and the Done event.
TEST_F(MorthaneSubTest, ALevelScriptDrivesTheBossFromItsAttacksToItsEnd) {
  boss(nullptr, CVector(0, 12, 20));
  placeHero(CVector(2, 0, 5));
  CMorthaneSub* s = submarine();
  std::vector<CMorthaneSubPart*> panels = {panel(kPanelTags[0]), panel(kPanelTags[1])};
  frames(s, 1, panels);
  const uint32_t sub = self(s);
  auto script = [](const char* method, std::vector<uint32_t> words) {
    // Of the methods called here only vMortar has arguments, and the key must spell them out to
    // match the exported one.
    const std::string key = std::string("void CMorthaneSub::") + method + "{@CMorthaneSub}" +
                            (std::strcmp(method, "vMortar") == 0 ? "(@CActor,float)" : "()");
    // The code is cleared before each call, so an exception is charged to the method that raised
    // it and not to an earlier one.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    callExportedNative(key.c_str(), words);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0) << method;
  };

  script("vHatchClose", {sub});
  frames(s, 40, panels);
  EXPECT_EQ(state(s), S_IDLECLOSED);
  script("vMissile", {sub});
  // From the closed hatch the sixth shot leaves at three seconds; after four all six are still in
  // flight and can be counted.
  frames(s, 4 * 32, panels);
  EXPECT_EQ(count<CGunMorthaneSubShot>(), 6);
  script("vHatchOpen", {sub});
  frames(s, 40, panels);
  EXPECT_EQ(state(s), S_IDLEOPEN);
  // The words are the submarine, a null target and the delay, whose 0.0f has all bits zero. So the
  // blast goes to the hero's place at the jet-boot boss's height of 12.
  script("vMortar", {sub, 0, 0});
  frames(s, 6 * 32 + 1, panels);
  ASSERT_EQ(blasts().size(), 1u);
  EXPECT_NEAR(blasts()[0]->getWorldPosition().y, 12.0f, 1e-4f);
  script("vDamage", {sub});
  EXPECT_EQ(s->m_oModelSub.eAnimation_GetAnimationEnumCurrent(0), CMorthaneSub::eAnimSub_DamageLight);
  script("vStopAttacking", {sub});
  EXPECT_EQ(count<CShotBase>(), 0);
  script("vSetVulnerable", {sub});
  EXPECT_EQ(s->nGetVulnerablePanels(), 2);
  // The damage animation lasts 32 frames, so 40 see it back at the idle; they use up little of the
  // window's 60 seconds.
  frames(s, 40, panels);
  EXPECT_EQ(s->m_oModelSub.eAnimation_GetAnimationEnumCurrent(0), CMorthaneSub::eAnimSub_Idle) << "back to idle";
  for (CMorthaneSubPart* p : panels) {
    EXPECT_TRUE(shieldStrike(p));
    // The frame after the second panel's loss is the one that finishes the boss.
    frames(s, 1, panels);
  }
  EXPECT_EQ(s->eGetMode(), CMorthaneSub::eMode_Finished);
  EXPECT_EQ(morthaneSubEvents(), (std::vector<std::string>{"missile", "mortar", "done"}));
  frames(s, 32, panels);
  EXPECT_EQ(morthaneSubEvents().size(), 3u) << "the end is told once";
}

}  // namespace
