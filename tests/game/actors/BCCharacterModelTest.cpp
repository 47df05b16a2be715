// The combat character with a model and a physics world: its class type, tweak page and
// script methods, the capsule radius set-up keeps under half the height, and the body
// sphere shown and sized by the animation's "geom" ranges.
#include "core/Address32.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/EditorTools.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/AICharacter.h"
#include "game/flow/SMTables.h"
#include "physics/Body.h"
#include "tests/effects/LumivexFixture.h"
#include "game/actors/BCCharacter.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/script/OstrelTestMachine.h"
#include "tools/UserDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The number joins the name "geom" in the skeleton's range list to the span set on "walk", so both
// entries in SetUp have to use it.
const int kFighterRangeGeom = 5;

// A combat figure on the test model; its tweaks give the capsule the test asks for.
class CModelFighter : public CBCCharacter {
 public:
  float fGetTweak_CollisionRadius() override { return m_fTweakRadius; }
  float fGetTweak_CylinderTop() override { return m_fTweakHeight; }
  float fGetTweak_HealthMax() override { return 80.0f; }
  // A test that wants another capsule changes this and the height before it calls setup(), which
  // reads them through the overrides above.
  float m_fTweakRadius = 1.0f;
  float m_fTweakHeight = 6.0f;
};

// A fighter on the combat machine that notes the frame's hooks in the order they run.
class CFrameFighter : public CModelFighter {
 public:
  // setup() later makes the fighter the owner of this machine, and the first process() starts it
  // in S_CONTROLMETHOD.
  CFrameFighter() { m_poSM = new SM_Character; }
  // Replaces the class's own decision, so a test raises the combat flag through m_bImmovable
  // alone. The flag is only added here, never taken away.
  void vUpdateImmovableFlag() override {
    note("immovable");
    if (m_bImmovable) m_nCombatFlags |= kCombatFlagImmovable;
  }
  void vGamepadUpdate(float dt) override { note("joystick"); }
  void vCalculateViewPos(float dt) override { note("view"); }
  void vProcessState(float dt) override { note("state"); }
  void vDetermineWeaponOverrides() override { note("overrides"); }
  // The note records the argument as well as the call: a call with false would leave "geom?" and
  // fail the comparison with the expected list.
  void vGeom_Process_AnimRange(bool bDisableOutside) override { note(bDisableOutside ? "geom" : "geom?"); }
  // In pounds; the frame test expects process() to leave the body with this weight passed through
  // convertLbsToMass.
  float fGetTweak_Weight() override { return 180.0f; }
  void note(const char* what) { m_vecHooks.push_back(what); }
  std::vector<std::string> m_vecHooks;
  bool m_bImmovable = false;
};

// One expected row of the tweak page. The minimum and maximum are compared only when the
// registered variable is a float, so they count for nothing on a row of another type.
struct SFighterTweak {
  const char* szLabel;
  float fValue, fMinimum, fMaximum;
  bool bPersistent;
};

// The table serves twice: the first test compares its rows with the registered variables, and
// TearDown removes the variables by these labels. A tweak without a row here would be neither
// checked nor removed.
const SFighterTweak kFighterTweaks[] = {
    {"Follow Cam Speed", 0.75f, 0.0f, 1.0f, true},
    {"DPAD Follow Cam Speed", 1.0f, 0.0f, 2.0f, true},
    {"Auto Center Delay", 5.0f, 0.0f, 10.0f, true},
    {"Auto Center Speed", 200.0f, 0.0f, 720.0f, true},
    {"Auto Center Lerp", 0.85f, 0.0f, 1.0f, true},
    {"DebugPath", 0.0f, 0.0f, 0.0f, false},
    {"DebugPathLineRadius", 0.2f, 0.0f, 5.0f, true},
    {"DebugPathPointRadius", 0.5f, 0.0f, 5.0f, true},
    {"Gamepad_AnalogRun", 0.8f, 0.0f, 1.0f, true},
    {"Gamepad_AnalogWalk", 0.2f, 0.0f, 1.0f, true},
    {"Gamepad_TurnSpeed", 10800.0f, 0.0f, 10800.0f, true},
    {"GeomLerp", 0.2f, 0.0f, 1.0f, true},
    {"Path_OffNavGoalRadius", 20.0f, 0.0f, 50.0f, true},
    {"Path_OffNavGoalHeightTol", 5.0f, 0.0f, 50.0f, true},
    {"Path_Use Obstacle Avoidance", 1.0f, 0.0f, 0.0f, true},
    {"Debug Knockback to point.", 0.0f, 0.0f, 0.0f, false},
};

// Brings up the effects, physics, script machine and actor classes around the test model, then
// takes them down again. Tests get their characters from fighter(), which also books them for
// deletion.
class BCCharacterModelTest : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    // The test model's skeleton with a "geom" range over frames 0..10 of "walk".
    SSkeletonFileDesc skeleton = gameModelSkeletonFile();
    // This entry only names the range; the frames it covers are set on the animation below.
    skeleton.ranges.push_back({"geom", kFighterRangeGeom});
    for (SAnimNodeDesc& animation : skeleton.animations) {
      // Only "walk" gets the range, so "hold" can stand for an animation in which no frame shows
      // the sphere.
      if (animation.name != "walk") continue;
      animation.ranges.push_back({kFighterRangeGeom, 0.0f, 10.0f, {userDataFloat("radius", 3.0f)}});
    }
    // The changed skeleton has to be on the disc before fighter() sets up a model from it.
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(skeleton));
    // The splash every combat character caches.
    m_disc.write("fx/Characters/Harvik/Splash.lxb", writeEffectFile(plainLxbEffect()));
    gLumivex.init();
    gSweepObjects->init();
    gPhysics->init();
    OstrelVirtualMachine::init();
    // The classes register from the base down, each after its parent, which ends with CCharacter
    // in place as the parent of CBCCharacter.
    CEntity::initClass(gActorClassRegistry);
    CActorBase::initClass(gActorClassRegistry);
    CActor::initClass(gActorClassRegistry);
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    CBCCharacter::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    // The fighters own bodies and geoms in the physics world, so they go before that world is
    // killed below.
    for (CModelFighter* f : m_fighters) deleteActor(f);
    m_fighters.clear();
    // Class set-up put these variables in a global table. Removing them gives the next test's
    // initClass a table without leftovers.
    for (const SFighterTweak& tweak : kFighterTweaks) gGVars->remove("BCCharacter", tweak.szLabel);
    for (const char* label : {"Sync_Debug", "Sync_LineA", "Sync_LineR", "Sync_LineG", "Sync_LineB", "Sync_LineRadius",
                              "Sync_MasterAxisLength", "Sync_SlaveAxisLength", "Sync_TagCurrentAxisLength",
                              "Sync_TagDesiredAxisLength"})
      gGVars->remove("Sync", label);
    for (const char* label : {"Display AI Node Stage", "Allow Physics Collision Damage", "Show Animations Info",
                              "Show Animation Channels Info", "Show Animation Name", "Slide Min YNormal",
                              "Slide Max YNormal", "Slide Stop Enable", "Push Scale", "Push Reduction", "Push Enable",
                              "Stop Bouncing", "Stop Bouncing YRange", "StandOnChars avoid", "StandOnChars factor",
                              "Push Off Characters"})
      gGVars->remove("Character", label);
    gGVars->remove("GB AI", "Damage dealt scalar");
    // The null-object calls leave an error code behind; clearing it keeps it from reaching a later
    // test.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    gPhysics->killSet();
    gPhysics->kill();
    gLumivex.kill();
    CGameModelFixture::TearDown();
  }
  // A listed fighter with the model bound and its body made, not set up.
  template <class T = CModelFighter>
  T* fighter(const char* name) {
    // The fighter joins both the game's actor list and m_fighters, and TearDown deletes it through
    // the latter. Tests must not delete it themselves.
    T* f = new T;
    f->setName(name);
    m_poGame->addActorToList(f);
    m_fighters.push_back(f);
    f->m_modelInstance.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    // An EXPECT is used because an ASSERT returns without a value and cannot stand in a function
    // that returns a pointer. A failed model set-up is therefore reported, and the function still
    // goes on to make the body.
    EXPECT_TRUE(f->m_modelInstance.setup(f, error, warnings)) << static_cast<const char*>(error);
    // The body comes first, then the geoms that are to move with it.
    f->createBody();
    f->createGeom();
    return f;
  }
  // Calls the fighter's exported script method with the words after the object word (and
  // a result word first when it returns one); the script error it raised, or "".
  std::string callMethod(const char* key, CBCCharacter* character, std::vector<uint32_t> words, bool bReturns,
                         uint32_t* result = nullptr) {
    // The words are laid out as result, object, arguments. getHealth gives {0, object}, while
    // applyVelocity, which returns nothing, gives {object, x, y, z, flag}.
    std::vector<uint32_t> block;
    if (bReturns) block.push_back(0);
    // A null character becomes the object word 0, which is how the tests provoke the "called on
    // NULL object" errors.
    block.push_back(character ? pointerToAddress32(character) : 0u);
    block.insert(block.end(), words.begin(), words.end());
    // Code and message are cleared first, so whatever is read after the call was raised by this
    // call and not by an earlier one.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    block = callExportedNative(key, block);
    // The first word is the result only when bReturns was true; for other methods it is whatever
    // stands first in the block.
    if (result) *result = block[0];
    return OstrelVirtualMachine::nativeFunctionExceptionCode != 0
               ? std::string(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage))
               : std::string();
  }

  // Fighters made by fighter(), in the order they were made; TearDown deletes them and empties the
  // list.
  std::vector<CModelFighter*> m_fighters;
};

TEST_F(BCCharacterModelTest, ClassTypeTweakPageAndScriptMethods) {
  CEntityClassType& type = CBCCharacter::registryEntry();
  EXPECT_STREQ(type.getName(), "CBCCharacter");
  EXPECT_EQ(type.getLatestVersion(), 1);
  EXPECT_EQ(type.getParent(), &CCharacter::registryEntry());
  EXPECT_NE(type.findPropertyByTag("charInfoFilename"), nullptr) << "the character's properties";
  for (const SFighterTweak& tweak : kFighterTweaks) {
    SCOPED_TRACE(tweak.szLabel);
    const CGlobalVariable* variable = gGVars->findMember("BCCharacter", tweak.szLabel);
    // An ASSERT, because the lines below read through the pointer.
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->isPersistent(), tweak.bPersistent);
    EXPECT_FLOAT_EQ(variable->fDefault, tweak.fValue);
    // The range fields are compared for float variables only; the default is compared for each
    // row.
    if (variable->nType == eGlobalVarFloat) {
      EXPECT_FLOAT_EQ(variable->fMinimum, tweak.fMinimum);
      EXPECT_FLOAT_EQ(variable->fMaximum, tweak.fMaximum);
    }
  }
  EXPECT_NE(gGVars->findMember("Sync", "Sync_LineA"), nullptr) << "the model instance's page comes with it";

  CModelFighter* f = fighter("Fighter");
  f->m_fHealth = 42.0f;
  uint32_t word = 0;
  const char* const kGetHealth = "float CBCCharacter::getHealth{@CBCCharacter}()";
  const char* const kApplyVelocity = "void CBCCharacter::applyVelocity{@CBCCharacter}(vector,bool)";
  EXPECT_EQ(callMethod(kGetHealth, f, {}, true, &word), "");
  float health;
  // The result word holds the float's bits, so they are copied over and not converted as a number.
  std::memcpy(&health, &word, 4);
  EXPECT_FLOAT_EQ(health, 42.0f);
  const struct {
    const char* szKey;
    const char* szMessage;
    bool bReturns;
  } methods[] = {
      {kApplyVelocity, "CBCCharacter::applyVelocity - called on NULL object", false},
      {kGetHealth, "CBCCharacter::getHealth - called on NULL object", true},
      {"void CBCCharacter::vKnockBackToPointWithAnim{@CBCCharacter}(@CActor,string)",
       "CBCCharacter::vKnockBackToPointWithAnim - called on NULL object", false},
      {"void CBCCharacter::vSetKnockBackPointAndAnim{@CBCCharacter}(@CActor,string)",
       "CBCCharacter::vSetKnockBackPointAndAnim - called on NULL object", false},
  };
  for (const auto& m : methods) {
    // Four zero words are enough for the longest list, a vector and a bool. The other methods are
    // handed more than they take, which does not matter because the null object is refused first.
    EXPECT_EQ(callMethod(m.szKey, nullptr, {0, 0, 0, 0}, m.bReturns), m.szMessage);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
  }

  // applyVelocity adds to the extra velocity, turned by the body when asked.
  f->setOrientation(CEulerAngles(0.0f, 0.5f * kPi, 0.0f));
  const CVector step(0, 0, 2);
  std::vector<uint32_t> words(4);
  // The vector fills the first three words, 12 bytes read from x onward, and the flag takes the
  // fourth.
  std::memcpy(words.data(), &step.x, 12);
  words[3] = 0;
  f->m_vecExtraVelocity = kZeroVector;
  EXPECT_EQ(callMethod(kApplyVelocity, f, words, false), "");
  EXPECT_FLOAT_EQ(f->m_vecExtraVelocity.z, 2.0f);
}

TEST_F(BCCharacterModelTest, SetUpKeepsTheRadiusUnderHalfTheHeight) {
  const struct {
    float fRadius, fHeight, fExpected;
    bool bWarned;
  } cases[] = {
      {1.0f, 6.0f, 1.0f, false},
      {3.0f, 6.0f, 2.94f, true},  // exactly half: 0.49 of the height
      {5.0f, 6.0f, 2.94f, true},
  };
  for (const auto& c : cases) {
    CModelFighter* f = fighter("Fighter");
    // The sizes are changed between fighter() and setup(), since it is setup() that applies the
    // limit and prints the warning.
    f->m_fTweakRadius = c.fRadius;
    f->m_fTweakHeight = c.fHeight;
    DynamicString error;
    // Not called "warnings", because that name would hide the helper used on the next line to
    // collect the printed text.
    CStrList setupWarnings;
    const std::string out = warnings([&] { f->setup(error, setupWarnings); });
    EXPECT_FLOAT_EQ(f->m_fCapsuleRadius, c.fExpected) << c.fRadius;
    // Compares whether the text was found with whether it was expected, so an unwanted warning
    // fails the case just as a missing one does.
    EXPECT_EQ(out.find("'Collision Radius' >= half 'Cylinder Top' for actor Fighter") != std::string::npos, c.bWarned)
        << out;
  }
}

TEST_F(BCCharacterModelTest, TheBodySphereShowsInsideGeomRangesAndGrowsTowardTheirRadius) {
  CModelFighter* f = fighter("Fighter");
  // Needs the body that fighter() has already made, since the sphere is attached to it.
  f->vGeom_Setup();
  dxGeom* sphere = f->m_poBodyGeom;
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(GeomGetBody(sphere), f->m_poBody);
  EXPECT_FALSE(GeomIsEnabled(sphere)) << "hidden until a range shows it";
  EXPECT_EQ(GeomGetActor(sphere), f);

  // Outside any range: stays hidden.
  ASSERT_TRUE(f->m_modelInstance.bAnimation_PlayByName("hold", 0, true, 0.0f, 15.0f));
  f->vGeom_Process_AnimRange(true);
  EXPECT_FALSE(GeomIsEnabled(sphere));

  // Inside "geom": shown at the capsule's radius, then moving toward 3 by GeomLerp.
  ASSERT_TRUE(f->m_modelInstance.bAnimation_PlayByName("walk", 0, true, 0.0f, 5.0f));
  float capsuleRadius, length;
  // The capsule's radius is where the growth starts, so it is read before the call that shows the
  // sphere.
  GeomCapsuleGetParams(f->m_apGeom[0], &capsuleRadius, &length);
  f->vGeom_Process_AnimRange(true);
  EXPECT_TRUE(GeomIsEnabled(sphere));
  EXPECT_FLOAT_EQ(f->m_fBodyGeomRadius, 3.0f);
  EXPECT_FLOAT_EQ(f->m_fBodyGeomLerp, 0.2f);
  // One call covers a fifth of the way: from a capsule radius of 1 the sphere would reach 1 + 0.2
  // * (3 - 1) = 1.4.
  EXPECT_FLOAT_EQ(GeomSphereGetRadius(sphere), capsuleRadius + 0.2f * (3.0f - capsuleRadius));
  // It rests at the bottom of the capsule.
  EXPECT_FLOAT_EQ(GeomGetTransformPosition(sphere)[1], GeomSphereGetRadius(sphere) - 0.5f * f->getCapsuleHeight());

  // Leaving the range hides it at once; without disabling outside, a shown sphere stays as
  // it is (no range gives it a radius to grow to).
  ASSERT_TRUE(f->m_modelInstance.bAnimation_PlayByName("walk", 0, true, 0.0f, 15.0f));
  const float before = GeomSphereGetRadius(sphere);
  f->vGeom_Process_AnimRange(false);
  EXPECT_TRUE(GeomIsEnabled(sphere));
  EXPECT_FLOAT_EQ(GeomSphereGetRadius(sphere), before);
  f->vGeom_Process_AnimRange(true);
  EXPECT_FALSE(GeomIsEnabled(sphere));

  // Disabling the geoms hides it; enabling leaves it to the ranges.
  ASSERT_TRUE(f->m_modelInstance.bAnimation_PlayByName("walk", 0, true, 0.0f, 5.0f));
  f->vGeom_Process_AnimRange(true);
  f->enableGeoms(false);
  EXPECT_FALSE(GeomIsEnabled(sphere));
  // Enabling the geoms does not bring the sphere back even though frame 5 is inside the range;
  // that takes another vGeom_Process_AnimRange call.
  f->enableGeoms(true);
  EXPECT_FALSE(GeomIsEnabled(sphere));

  // Disabling the character takes the sphere away.
  f->onEnabled(false);
  EXPECT_EQ(f->m_poBodyGeom, nullptr);
}

TEST_F(BCCharacterModelTest, TheFrameRunsItsStepsInOrder) {
  CFrameFighter* f = fighter<CFrameFighter>("Fighter");
  DynamicString error;
  CStrList setupWarnings;
  ASSERT_TRUE(f->setup(error, setupWarnings)) << static_cast<const char*>(error);
  EXPECT_EQ(f->poGetSM()->m_pOwner, static_cast<CSM_Owner*>(f));
  EXPECT_TRUE(f->m_bSkipDisplayOnce);
  EXPECT_FLOAT_EQ(f->m_fHealth, 80.0f);
  EXPECT_FLOAT_EQ(f->fGetHealthMax(), 80.0f);
  // Hooks that ran during setup() are dropped, so the list holds those of one process() call.
  f->m_vecHooks.clear();
  f->m_bImmovable = true;
  f->m_fOpacity = 0.5f;
  // Starts away from zero, so that a zero afterwards proves the frame cleared it.
  f->m_modelInstance.m_canceledMovement = CVector(1, 2, 3);
  f->process(1.0f / 30.0f);
  // The order is part of what is tested: the immovable flag is settled first and the geom ranges
  // are read last, after the state has run.
  const std::vector<std::string> expected = {"immovable", "joystick", "view", "state", "overrides", "geom"};
  EXPECT_EQ(f->m_vecHooks, expected);
  EXPECT_FLOAT_EQ(f->m_modelInstance.m_canceledMovement.y, 0.0f) << "an immovable fighter keeps its place";
  EXPECT_FLOAT_EQ(BodyGetMassValue(f->m_poBody), CPhysics::convertLbsToMass(180.0f));
  EXPECT_TRUE(f->bInState(S_CONTROLMETHOD)) << "the machine started";
  EXPECT_FLOAT_EQ(f->m_oShadow.m_fMaxOpacity, 0.5f) << "the shadow fades with the fighter";
}

// A fighter on the combat machine whose state hooks fly the knock-back.
class CKnockFighter : public CModelFighter {
 public:
  CKnockFighter() { m_poSM = new SM_Character; }
  // The three state hooks pass on to the knock-back steps in that one state only. In S_AI and
  // other states they do nothing, so the tests see the knock-back's effects alone.
  void vSetupState() override {
    if (bInState(S_KNOCKBACKTOPOINT)) setupStateKnockbackToPoint();
  }
  void vProcessState(float dt) override {
    if (bInState(S_KNOCKBACKTOPOINT)) processStateKnockbackToPoint(dt);
  }
  void vExitState() override {
    if (bInState(S_KNOCKBACKTOPOINT)) exitStateKnockbackToPoint();
  }
};

// Adds a "knock" animation with a landing signal, and builds fighters whose state machine already
// runs, without going through the character's full setup().
class BCCharacterKnockBackTest : public BCCharacterModelTest {
 protected:
  void SetUp() override {
    BCCharacterModelTest::SetUp();
    // "knock" lands at its signal 816 on frame 15 (of 31).
    SSkeletonFileDesc skeleton = gameModelSkeletonFile();
    SAnimNodeDesc knock = gameModelNode("knock", "walk.ani", -2);
    knock.events = {{15, 0, 816, {}}};
    skeleton.animations.push_back(knock);
    // Replaces the skeleton the base SetUp wrote. This one starts again from the plain test
    // skeleton, so it has no "geom" range.
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(skeleton));
  }
  // A fighter at the origin facing +Z, its machine started and idle in S_AI.
  CKnockFighter* knockFighter() {
    CKnockFighter* f = fighter<CKnockFighter>("Knocked");
    const CVector origin(0, 0, 0);
    const CEulerAngles facing(0, 0, 0);
    f->setPosEulerAngles(&origin, &facing);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(f->poGetSM()->setup(error, warnings));
    // The owner is in place before the first update, so the machine has it when it starts; the
    // zero step starts it without passing any time.
    f->poGetSM()->m_pOwner = f;
    f->poGetSM()->vUpdate(0.0f);
    // S_AI is the starting point that the refused requests are later checked against.
    f->poGetSM()->s(S_AI);
    return f;
  }
};

TEST_F(BCCharacterKnockBackTest, TheArcLandsExactlyOnThePoint) {
  CKnockFighter* f = knockFighter();
  CAnimatedTestActor* target = makeActor("Target", CVector(10, 5, 0));
  // A buffer of the test's own, overwritten after the call to show that the fighter does not keep
  // a pointer into it.
  std::string name = "knock";
  f->vKnockBackToPointWithAnim(target, name.c_str());
  name = "clobbered";  // the script's string is gone
  ASSERT_TRUE(f->bInState(S_KNOCKBACKTOPOINT));
  EXPECT_STREQ(f->m_szKnockBackAnim, "knock");
  EXPECT_EQ(f->m_vecKnockBackPoint, CVector(10, 5, 0));
  // T = 15 / 30 = 0.5 s: 20 ft/s across, (5 + 16 * 0.25) / 0.5 = 18 ft/s up.
  EXPECT_NEAR(f->m_vecKnockBackVelocity.x, 20.0f, 1e-4f);
  EXPECT_NEAR(f->m_vecKnockBackVelocity.z, 0.0f, 1e-4f);
  EXPECT_NEAR(f->m_vecKnockBackVelocity.y, 18.0f, 1e-4f);
  // The point lies along +X, so facing away is a heading of minus a quarter turn. wrapPi also
  // accepts the same direction written a full turn away.
  EXPECT_NEAR(wrapPi(f->getOrientation().heading + 0.5f * kPi), 0.0f, 1e-4f) << "facing away from the point";
  EXPECT_EQ(f->getPhysicsMode(), CCharacter::ePhysicsLocked);
  EXPECT_EQ(f->m_fTurnRateScale, 0.0f);
  EXPECT_TRUE(f->m_modelInstance.bAnimation_PlayingByName("knock", 0));

  int steps = 0;
  float highest = 0.0f;
  // The flight ends when the mode leaves ePhysicsLocked; the limit of 60 steps ends the loop if
  // that never happens.
  while (f->getPhysicsMode() == CCharacter::ePhysicsLocked && steps < 60) {
    f->processStateKnockbackToPoint(1.0f / 30.0f);
    highest = std::fmax(highest, f->getWorldPosition().y);
    EXPECT_LE(f->getWorldPosition().x, 10.0f) << "never past the point";
    ++steps;
  }
  // Compared exactly, so landing has to put the fighter on the stored point itself and not merely
  // near it.
  EXPECT_EQ(f->getWorldPosition(), CVector(10, 5, 0));
  EXPECT_EQ(f->getPhysicsMode(), CCharacter::ePhysicsMotor);
  // 18t - 16t² equals 5 twice, at 0.5 s going up and at 0.625 s coming down, with a peak of about
  // 5.06 between. Landing belongs to the second.
  EXPECT_GT(highest, 5.0f) << "it lands falling";
  // 0.625 s at 30 steps a second is 18.75 steps; the bounds leave one step of slack around that.
  EXPECT_GE(steps, 18);
  EXPECT_LE(steps, 20);
  // Leaving the state after a landing must not disturb the mode that the landing restored.
  f->exitStateKnockbackToPoint();
  EXPECT_EQ(f->getPhysicsMode(), CCharacter::ePhysicsMotor);
}

// With the knock-back debug tweak on, each step of the flight queues the point, the line
// still to fly and a trail sphere that stays two seconds, in the AI's debug colours.
TEST_F(BCCharacterKnockBackTest, TheDebugTweakDrawsThePointTheLineAndTheTrail) {
  CKnockFighter* f = knockFighter();
  CAnimatedTestActor* target = makeActor("Target", CVector(10, 5, 0));
  f->vKnockBackToPointWithAnim(target, "knock");
  ASSERT_TRUE(f->bInState(S_KNOCKBACKTOPOINT));
  // Anything queued before the step is dropped, so the counts below belong to the flight alone.
  gEd.clearQueuedRenderCalls();
  f->processStateKnockbackToPoint(1.0f / 30.0f);
  EXPECT_EQ(gEd.getQueuedRenderCallCount(), 0) << "nothing with the tweak off";
  CBCCharacter::sGVar_bDebugKnockBackToPoint = true;
  f->processStateKnockbackToPoint(1.0f / 30.0f);
  // The tweak is shared by the whole class. It goes off before the first ASSERT, so a failure
  // there cannot leave it on for later tests.
  CBCCharacter::sGVar_bDebugKnockBackToPoint = false;
  ASSERT_EQ(gEd.getQueuedRenderCallCount(), 3);
  // Taken after the step, because the line and the trail are expected at the place the fighter has
  // moved to.
  const CVector at = f->getWorldPosition();
  const CDisplayListPrim_Sphere& point = gEd.getQueuedRenderCall(0).prim<CDisplayListPrim_Sphere>();
  EXPECT_EQ(point.m_nKind, kDisplayPrimSphere);
  EXPECT_EQ(point.m_vCentre, CVector(10, 5, 0));
  EXPECT_EQ(point.m_fRadius, 0.5f);
  EXPECT_EQ(point.m_nColor, CAICharacter::nDebugGetColor_Extra());
  EXPECT_EQ(gEd.getQueuedRenderCall(0).m_nFramesLeft, 1);
  const CDisplayListPrim_Cylinder& line = gEd.getQueuedRenderCall(1).prim<CDisplayListPrim_Cylinder>();
  EXPECT_EQ(line.m_vEnd0, at);
  EXPECT_EQ(line.m_vEnd1, CVector(10, 5, 0));
  EXPECT_EQ(line.m_nColor, CAICharacter::nDebugGetColor_Failure());
  const CDisplayListPrim_Sphere& trail = gEd.getQueuedRenderCall(2).prim<CDisplayListPrim_Sphere>();
  EXPECT_EQ(trail.m_vCentre, at);
  EXPECT_EQ(trail.m_nColor, CAICharacter::nDebugGetColor_Success());
  // 60 frames are the two seconds at 30 frames a second; the point above lasts one frame and is
  // queued anew by each step.
  EXPECT_EQ(gEd.getQueuedRenderCall(2).m_nFramesLeft, 60);
  EXPECT_EQ(CAICharacter::nDebugGetColor_Success(), 0x3F00FF00u) << "alpha 63, green";
  gEd.clearQueuedRenderCalls();
}

TEST_F(BCCharacterKnockBackTest, NoFlightTimeLandsAtOnceAndBadRequestsChangeNothing) {
  CKnockFighter* f = knockFighter();
  CAnimatedTestActor* target = makeActor("Target", CVector(4, 2, 3));
  // "zero" is one frame long and has no landing signal: the flight takes no time.
  f->vKnockBackToPointWithAnim(target, "zero");
  ASSERT_TRUE(f->bInState(S_KNOCKBACKTOPOINT));
  // The fighter is already on the point when the request returns, with no
  // processStateKnockbackToPoint call in between.
  EXPECT_EQ(f->getWorldPosition(), CVector(4, 2, 3));
  EXPECT_EQ(f->getPhysicsMode(), CCharacter::ePhysicsMotor);
  // A division by the zero flight time would leave an infinite or undefined speed here.
  EXPECT_TRUE(std::isfinite(f->m_vecKnockBackVelocity.y));

  CKnockFighter* g = knockFighter();
  // A mark that differs from the target's position, so a refused request that still stored its
  // point would show.
  g->m_vecKnockBackPoint = CVector(1, 1, 1);
  // Each call lacks one thing: the actor, a known animation, the name. None may change the state,
  // the stored point or the stored name.
  g->vKnockBackToPointWithAnim(nullptr, "knock");
  g->vKnockBackToPointWithAnim(target, "no such animation");
  g->vKnockBackToPointWithAnim(target, nullptr);
  EXPECT_TRUE(g->bInState(S_AI));
  EXPECT_EQ(g->m_vecKnockBackPoint, CVector(1, 1, 1));
  EXPECT_EQ(g->m_szKnockBackAnim, nullptr);
}

}  // namespace
