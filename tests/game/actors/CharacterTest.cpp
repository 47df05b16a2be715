// The character: its class type, properties and tweak page, the values init gives every
// life, the order of set-up and what a failed set-up leaves, its variant, parts and
// talking, its script natives, the push and conveyor rules of its contact callback, and the
// ragdoll's start and cloth rules.
#include "anim/CharacterInfoManager.h"
#include "anim/ClothSim.h"
#include "core/Address32.h"
#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Character.h"
#include "game/actors/MovingPlatform.h"
#include "game/ai/AiControllerBase.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Mass.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/script/OstrelTestMachine.h"
#include "game/actors/CharacterInfoVariant.h"
#include "anim/SkeletalSimFileCache.h"
#include "physics/SoftBody.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/SoftBodyWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// These tests build characters on a small in-memory world and check them through public calls and
// fields. The fixture starts the sweep objects, physics, the script machine and the class
// registry, and writes one character info with two variants for the tests that run a full set-up.
// Small derived characters and actors answer virtual questions with values the test picks, while
// contact groups and script argument blocks are built by hand and passed straight to the callback
// or native under test. The fixture frees what its helpers register, so a test that frees
// something itself has to take it off the lists first. The last test instead runs the sample level
// and looks at a character the level made.
extern bool sGVarPushEnable;

namespace {

// A character that records the set-up hooks it is asked for, in order.
class CSetupOrderCharacter : public CCharacter {
 public:
  bool needsNatalMonkey(const char*& name) override { return note("needsNatalMonkey", false); }
  bool needsSoftBody() override { return note("needsSoftBody", false); }
  // The overrides that note true and then call CCharacter keep the real step running, so the
  // recorded order comes from a set-up that does its work. The value passed to note is ignored
  // here; it matters only in the hooks that return it.
  bool verifyCollisionSetup(CStrList& warnings) override {
    note("verifyCollisionSetup", true);
    return CCharacter::verifyCollisionSetup(warnings);
  }
  void killBodyAndGeom() override {
    note("killBodyAndGeom", true);
    CCharacter::killBodyAndGeom();
  }
  CVector computeCog() override {
    note("computeCog", true);
    return CCharacter::computeCog();
  }
  void createBody() override {
    note("createBody", true);
    CCharacter::createBody();
  }
  void createGeom() override {
    note("createGeom", true);
    CCharacter::createGeom();
  }
  // This hook is recorded and not forwarded to CCharacter, unlike createGeom above it.
  void createBallGeom() override { note("createBallGeom", true); }
  void updateGeom() override {
    note("updateGeom", true);
    CCharacter::updateGeom();
  }
  void setSimPos() override {
    note("setSimPos", true);
    CCharacter::setSimPos();
  }
  void init() override {
    note("init", true);
    CCharacter::init();
  }
  // Hands back the answer it is given, so that a hook that returns a value can be recorded and
  // answered in one statement. Nothing is stored until m_bRecording is set.
  bool note(const char* hook, bool answer) {
    if (m_bRecording) m_calls.push_back(hook);
    return answer;
  }
  // Starts false, so hooks that run while the character is built and added to the game stay out of
  // the list; the test turns it on just before set-up.
  bool m_bRecording = false;
  std::vector<std::string> m_calls;
};

// A belt: its speed and direction code are the test's to set.
class CBeltActor : public CActor {
 public:
  // The speed of 2 is what ConveyorAxesByDirection expects to find, with a sign, on one axis of
  // the rider's extra velocity.
  float getConveyorSpeed() const override { return m_fSpeed; }
  int getConveyorDirection() const override { return m_nDirection; }
  float m_fSpeed = 2.0f;
  int m_nDirection = 0;
};

// A character whose cloth fidelity the test chooses.
class CClothCharacter : public CCharacter {
 public:
  int getClothFidelity() override { return m_nFidelity; }
  int m_nFidelity = 0;
};

// A character that falls as a ragdoll; whether it checks for stillness and whether it
// lives are the test's to set.
class CRagdollCharacter : public CCharacter {
 public:
  // Answering true makes set-up give the character a soft-body simulation, which the ragdoll test
  // asserts before it starts one.
  bool needsSoftBody() override { return true; }
  bool earlyOutFromSoftBodySim() override { return m_bStillCheck; }
  bool bAlive() override { return m_bAlive; }
  // Passes back both the animation and the time to start it from. A test sets m_nGetupAnimation to
  // -1 to stand for a set that has no get-up animation.
  int getGetupFromSoftbodyAni(float& startTime) override {
    startTime = 12.0f;
    return m_nGetupAnimation;
  }
  bool m_bStillCheck = false;
  bool m_bAlive = true;
  int m_nGetupAnimation = 2;
};

// One contact group built by hand: the geoms, and contacts at a position with a normal
// (pointing from the second geom toward the first).
struct SHandContacts {
  // The group holds raw pointers into this object's two vectors, so the object must outlive the
  // callback it is passed to. A copy would still point at the vectors of the original.
  SHandContacts(dxGeom* first, dxGeom* second, const std::vector<CVector>& normals) {
    // The joints get their final size before any address is taken; growing the vector inside the
    // loop could move them and leave the pointers dangling.
    joints.resize(normals.size());
    for (size_t i = 0; i < normals.size(); ++i) {
      // Clears the whole joint, so everything in the contact but the normal set below is zero and
      // no leftover memory reaches the callback.
      std::memset(&joints[i], 0, sizeof(dxJointContact));
      joints[i].contact.normal[0] = normals[i].x;
      joints[i].contact.normal[1] = normals[i].y;
      joints[i].contact.normal[2] = normals[i].z;
      pointers.push_back(&joints[i]);
    }
    group.m_apoGeom[0] = first;
    group.m_apoGeom[1] = second;
    group.m_nCount = static_cast<int>(normals.size());
    group.m_apoContacts = pointers.data();
  }
  std::vector<dxJointContact> joints;
  std::vector<dxJointContact*> pointers;
  dxJointContactGroup group;
};

// Shared ground for the tests below. Characters from make and geoms from geom are listed here and
// freed in TearDown; a character is only set up when the test calls setUp, so many tests work on
// one that has no body or model yet.
class CharacterTest : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    gSweepObjects->init();
    gPhysics->init();
    OstrelVirtualMachine::init();
    // The classes are registered from the base down to CCharacter, so that each parent's entry is
    // there before the class that extends it.
    CEntity::initClass(gActorClassRegistry);
    CActorBase::initClass(gActorClassRegistry);
    CActor::initClass(gActorClassRegistry);
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    SCharacterInfoDesc info;
    info.name = "grunt";
    // Both variants share one model and the same two parts, so they differ in name only. The tests
    // ask for this info as chars\grunt.cit, while the file on the disc carries the cib extension
    // under data.
    for (const char* name : {"standard", "heavy"}) {
      SCharacterVariantDesc variant;
      variant.name = name;
      variant.modelName = "figure.bfm";
      variant.parts.resize(2);
      variant.parts[0].name = "torso";
      variant.parts[1].name = "helmet";
      info.variants.push_back(variant);
    }
    m_disc.write("data/chars/grunt.cib", writeCharacterInfo(info));
  }
  // Characters go first, while the physics world and the game still exist. The geoms and bodies
  // the tests made follow, and only then is gPhysics shut down, because the bodies were created in
  // its world.
  void TearDown() override {
    for (CCharacter* character : m_characters) deleteActor(character);
    for (dxGeom* geom : m_geoms) GeomDestroy(geom);
    for (dxBody* body : m_bodies) BodyDestroy(body);
    removeCharacterTweaks();
    // The exception code is static and would otherwise be seen by the next test in the same
    // process.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    CCharacterInfoManager::kill();
    gPhysics->killSet();
    gPhysics->kill();
    CGameModelFixture::TearDown();
  }
  // Takes the character tweaks out of the global table by category and label, so each test
  // registers them afresh. It walks the same table the class test checks, so a tweak missing from
  // kTweaks would be neither checked nor removed.
  static void removeCharacterTweaks() {
    for (const STweak& tweak : kTweaks) gGVars->remove(tweak.szCategory, tweak.szLabel);
  }
  // Name, info file and capsule height are filled in before the character joins the game's list.
  // The fixture owns the result and deletes it in TearDown; a test that deletes one early must
  // erase it from m_characters, or it would be deleted twice.
  template <class T = CCharacter>
  T* make(const char* name, const char* info = "", float fHeight = 6.0f) {
    T* character = new T;
    character->setName(name);
    character->charInfoFilename = info;
    character->m_fCapsuleHeight = fHeight;
    m_poGame->addActorToList(character);
    m_characters.push_back(character);
    return character;
  }
  // Runs the graceful set-up, which reports failure through its result and the error text. The
  // warnings it collects are dropped here.
  static bool setUp(CCharacter* character, DynamicString& error) {
    CStrList warnings;
    return character->setupGracefully(error, warnings);
  }
  // A box geom of the material on a new body, or without a body.
  dxGeom* geom(CActor* actor, int material, bool bBody) {
    // The null space keeps the box out of every collision space, so it meets other geoms only in
    // the contact groups a test writes by hand.
    dxGeom* g = CreateBox(nullptr, 1, 1, 1);
    GeomSetMaterial(g, static_cast<EGeomMaterial>(material));
    GeomSetActor(g, actor);
    m_geoms.push_back(g);
    if (bBody) {
      // The body lives in the world of gPhysics and is listed apart from the geom, since
      // destroying a geom leaves its body alive.
      dxBody* b = BodyCreate(gPhysics->m_poWorld);
      m_bodies.push_back(b);
      GeomSetBody(g, b);
    }
    return g;
  }
  // Calls the character's exported script method with the words after the object word;
  // the script error it raised, or "".
  std::string callMethod(const char* key, CCharacter* character, std::vector<uint32_t> words, bool bReturns = false) {
    // The block copies the layout a native reads: an optional return slot, the object word, then
    // the arguments. For debounce with one argument of 0 and a return value, the words are 0, the
    // character's address, 0, and zeros up to 32.
    std::vector<uint32_t> block;
    if (bReturns) block.push_back(0);
    // Objects travel as 32-bit addresses. A null character becomes the word 0, which is how the
    // tests reach the NULL object error.
    block.push_back(character ? pointerToAddress32(character) : 0u);
    block.insert(block.end(), words.begin(), words.end());
    // Pads to 32 words, 128 bytes, so a native called with fewer words than it takes reads zeros
    // instead of what an earlier call left on the stack.
    block.resize(32, 0);
    // Borrows the stack of the last thread slot as argument memory; no script is run. A returned
    // value stays in the first word there, and the caller reads it back from the same place.
    uint8_t* memory = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(memory, block.data(), block.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    // An ASSERT cannot be used in a function that returns a value, so a missing export is reported
    // here and the call is skipped by the null check below.
    EXPECT_NE(record, nullptr) << key;
    // Code and message are cleared before the call, so the string returned can only come from this
    // native.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(memory);
    return OstrelVirtualMachine::nativeFunctionExceptionCode != 0
               ? std::string(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage))
               : std::string();
  }

  struct STweak {
    const char* szCategory;
    const char* szLabel;
    float fDefault;
    bool bPersistent;
  };
  // The bound is needed here because the loop in removeCharacterTweaks has to know the size before
  // the table is defined. It must match the number of rows below: a larger bound would leave
  // trailing rows with null names.
  static const STweak kTweaks[17];

  std::vector<CCharacter*> m_characters;
  std::vector<dxGeom*> m_geoms;
  std::vector<dxBody*> m_bodies;
};

const CharacterTest::STweak CharacterTest::kTweaks[17] = {
    {"Character", "Display AI Node Stage", 0.0f, false},
    {"Character", "Allow Physics Collision Damage", 0.0f, false},
    {"Character", "Show Animations Info", 0.0f, false},
    {"Character", "Show Animation Channels Info", 0.0f, false},
    {"Character", "Show Animation Name", 0.0f, false},
    {"GB AI", "Damage dealt scalar", 0.5f, false},
    {"Character", "Slide Min YNormal", 0.81f, true},
    {"Character", "Slide Max YNormal", 0.91f, true},
    {"Character", "Slide Stop Enable", 0.0f, true},
    {"Character", "Push Scale", 1.0f, true},
    {"Character", "Push Reduction", 0.3f, true},
    {"Character", "Push Enable", 0.0f, true},
    {"Character", "Stop Bouncing", 1.0f, true},
    {"Character", "Stop Bouncing YRange", 1.5f, true},
    {"Character", "StandOnChars avoid", 1.0f, true},
    {"Character", "StandOnChars factor", 2.0f, true},
    {"Character", "Push Off Characters", 5.0f, true},
};

// ---- The class ---------------------------------------------------------------------------------

TEST_F(CharacterTest, ClassTypePropertiesAndTweakPage) {
  CEntityClassType& type = CCharacter::registryEntry();
  EXPECT_STREQ(type.getName(), "CCharacter");
  EXPECT_EQ(type.getLatestVersion(), 32);
  EXPECT_EQ(type.getParent(), &CCharacterBase::registryEntry());
  // A null factory means the registry cannot create a plain CCharacter by its class name.
  EXPECT_EQ(type.getFactory(), nullptr) << "made only as its derived classes";
  struct SProperty {
    const char* szTag;
    int nType;
  };
  const SProperty properties[] = {
      {"charInfoFilename", CEntityProperty::kTypeString},   {"deathEvent", CEntityProperty::kTypeEventCommand},
      {"aiInitEvent", CEntityProperty::kTypeEventCommand},  {"spawnType", CEntityProperty::kTypeInt},
      {"modelNetData", CEntityProperty::kTypeNetModelState}, {"PositionData", CEntityProperty::kTypeNetData},
      {"OrientData", CEntityProperty::kTypeNetData},        {"movementRequestNet", CEntityProperty::kTypeVector},
  };
  for (const SProperty& p : properties) {
    CEntityProperty* property = type.findPropertyByTag(p.szTag);
    // ASSERT stops the test here, since the next line would follow a null pointer.
    ASSERT_NE(property, nullptr) << p.szTag;
    EXPECT_EQ(property->m_type, p.nType) << p.szTag;
  }
  for (const STweak& tweak : kTweaks) {
    CGlobalVariable* variable = gGVars->findMember(tweak.szCategory, tweak.szLabel);
    ASSERT_NE(variable, nullptr) << tweak.szLabel;
    // Compares the registered default, not the current value, so the check does not depend on a
    // tweak having been changed.
    EXPECT_FLOAT_EQ(variable->fDefault, tweak.fDefault) << tweak.szLabel;
    EXPECT_EQ(variable->isPersistent(), tweak.bPersistent) << tweak.szLabel;
  }
}

// ---- Per-life values ---------------------------------------------------------------------------

TEST_F(CharacterTest, InitGivesEveryLifeItsStartValues) {
  CCharacter* character = make("Someone");
  // Spoil what init owns, then run it again.
  character->m_fFloorHeight = 3.0f;
  character->m_vecVelocity = CVector(1, 2, 3);
  character->m_vecWorldDisp = CVector(1, 1, 1);
  character->m_nRagdollBone = 7;
  character->m_nRagdollDamageType = 5;
  character->m_fSoftBodyHurtThreshold = 9.0f;
  character->m_nScriptAnimation = 4;
  character->m_fFollowPathTolerance = 2.0f;
  character->m_fFollowPathTimer = 3.0f;
  character->m_nLookAtBone = 3;
  character->m_nLocalPlayerIndex = 2;
  character->m_fTalkTimeLeft = 4.0f;
  character->m_bAimMode = true;
  character->m_vecAimDir = CVector(1, 0, 0);
  character->m_nDeadState = 2;
  // The highest index of each table used is spoiled and checked, 31 in the walk queue and 199 in
  // the parts, so a loop in init that stopped one short would show.
  character->m_aWalkQueue[31].atDestTol = 9.0f;
  character->m_aPartInfo[199].nNubPart = 4;
  character->m_aVoiceSituation[10].fTimer = 3.0f;
  character->init();
  // Integers, enums and flags are turned into floats so that one loop can compare them all. Exact
  // comparison works because the integers are small enough for a float to hold and the fractions
  // are compared with the same float literals.
  struct SValue {
    const char* szName;
    float fActual, fExpected;
  };
  const SValue values[] = {
      {"floor height", character->m_fFloorHeight, 9999.0f},
      {"velocity", character->m_vecVelocity.length(), 0.0f},
      {"world displacement", character->m_vecWorldDisp.length(), 0.0f},
      {"following value", character->m_fLastFloat, 0.25f},
      {"ragdoll bone", static_cast<float>(character->m_nRagdollBone), -1.0f},
      {"ragdoll damage type", static_cast<float>(character->m_nRagdollDamageType), 101.0f},
      {"soft-body hurt threshold", character->m_fSoftBodyHurtThreshold, 4.0f},
      {"script animation", static_cast<float>(character->m_nScriptAnimation), -1.0f},
      {"follow-path tolerance", character->m_fFollowPathTolerance, 0.5f},
      {"follow-path timer", character->m_fFollowPathTimer, -1.0f},
      {"look-at bone", static_cast<float>(character->m_nLookAtBone), -1.0f},
      {"local player", static_cast<float>(character->m_nLocalPlayerIndex), -1.0f},
      {"talk time left", character->m_fTalkTimeLeft, 0.0f},
      {"aim mode", character->m_bAimMode ? 1.0f : 0.0f, 0.0f},
      {"aim direction z", character->m_vecAimDir.z, 1.0f},
      {"view direction z", character->m_vecViewDir.z, 1.0f},
      {"dead state", static_cast<float>(character->m_nDeadState), 0.0f},
      {"last walk's tolerance", character->m_aWalkQueue[31].atDestTol, 3.0f},
      {"last walk's run distance", character->m_aWalkQueue[31].runDistTol, 1e30f},
      {"last part's nub", static_cast<float>(character->m_aPartInfo[199].nNubPart), -1.0f},
      {"last part's effect state", static_cast<float>(character->m_aPartInfo[199].nEffectState), -1.0f},
      {"taunt timer", character->m_aVoiceSituation[10].fTimer, 0.0f},
      {"taunt chance", static_cast<float>(character->m_aVoiceSituation[10].nChance), 75.0f},
      {"taunt interval", character->m_aVoiceSituation[10].fInterval, 8.0f},
      {"alerted chance", static_cast<float>(character->m_aVoiceSituation[3].nChance), 25.0f},
      {"help interval", character->m_aVoiceSituation[14].fInterval, 10.0f},
      {"physics mode", static_cast<float>(character->getPhysicsMode()), 0.0f},
  };
  for (const SValue& v : values) EXPECT_EQ(v.fActual, v.fExpected) << v.szName;
  // Checked as a range from 0.8 to 1.0, both ends included, because the test does not count on one
  // fixed value.
  EXPECT_GE(character->m_fAnimSpeedScale, 0.8f);
  EXPECT_LE(character->m_fAnimSpeedScale, 1.0f);
  // What init leaves alone: the constructor's own values.
  EXPECT_EQ(character->m_nPushPriority, 2);
  EXPECT_EQ(character->m_eCapsuleKind, 3);
  EXPECT_EQ(character->m_fCapsuleRadius, 1.0f);
  EXPECT_EQ(character->spawnType, 2);
  EXPECT_STREQ(character->m_variantName, "standard");
  EXPECT_EQ(character->m_vecFloorNormal.y, 1.0f);
}

// A capsule height of 5 gives a centre at 2.5. The value is checked both as returned by computeCog
// and as read back through getBodyCog, and neither needs a set-up.
TEST_F(CharacterTest, TheCentreOfGravityIsHalfTheCapsuleHeight) {
  CCharacter* character = make("Someone", "", 5.0f);
  const CVector cog = character->computeCog();
  EXPECT_EQ(cog.y, 2.5f);
  EXPECT_EQ(character->getBodyCog().y, 2.5f);
}

// ---- Set-up ------------------------------------------------------------------------------------

TEST_F(CharacterTest, SetupRunsItsStepsInOrder) {
  CSetupOrderCharacter* character = make<CSetupOrderCharacter>("Someone", "chars\\grunt.cit");
  // Set after make and before setUp, so the list begins with the first hook of the set-up itself.
  character->m_bRecording = true;
  DynamicString error;
  ASSERT_TRUE(setUp(character, error)) << static_cast<const char*>(error);
  std::vector<std::string> calls;
  // Folds runs of updateGeom into a single entry, since how often the geoms are refreshed in a row
  // is not part of the order. Two updateGeom calls with another hook between them are both kept.
  for (const std::string& call : character->m_calls)
    if (calls.empty() || call != "updateGeom" || calls.back() != "updateGeom") calls.push_back(call);
  // Enabling after set-up may refresh the geoms again; the set-up's own steps come first.
  const std::vector<std::string> expected = {"needsNatalMonkey", "needsSoftBody", "verifyCollisionSetup",
                                             "killBodyAndGeom",  "computeCog",    "createBody",
                                             "createGeom",       "createBallGeom", "updateGeom",
                                             "setSimPos",        "init"};
  // Guards the next line, which takes as many entries from the front as are expected and would run
  // past the end of a shorter list.
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
  EXPECT_NE(character->m_poBody, nullptr);
  EXPECT_NE(character->m_apGeom[0], nullptr);
  // Set-up makes the character the poser of its own model instance.
  EXPECT_EQ(character->m_modelInstance.getPoser(), character);
  EXPECT_STREQ(character->m_modelInstance.getModelName(), "figure.bfm");
  EXPECT_EQ(character->m_vecStartPos.y, character->getWorldPosition().y);
}

TEST_F(CharacterTest, ABodyTurnsAboutItsUpAxisAndStaysUpright) {
  CCharacter* character = make("Turner", "chars\\grunt.cit");
  DynamicString error;
  ASSERT_TRUE(setUp(character, error)) << static_cast<const char*>(error);
  ASSERT_NE(character->m_poBody, nullptr);
  // The physics step leaves a disabled body alone, so without this the turn might not show.
  BodyEnable(character->m_poBody);
  // The turn is a one-time request: applyDeltaHeading hands it to the body and puts the field back
  // to 0, so the same turn is not applied again on the next frame. The rotation itself shows only
  // after the physics step.
  character->m_fDeltaHeading = 0.2f;
  character->applyDeltaHeading();
  EXPECT_EQ(character->m_fDeltaHeading, 0.0f);
  gPhysics->process(1.0f / 30.0f, 1);
  const float* w = BodyGetAngularVel(character->m_poBody);
  EXPECT_GT(w[1], 0.0f) << "the turn is about the up axis";
  EXPECT_NEAR(w[0], 0.0f, 1e-4f);
  EXPECT_NEAR(w[2], 0.0f, 1e-4f) << "a turn must never tip the body over";
  const float* r = BodyGetRotation(character->m_poBody);
  // The rotation is stored with four floats to a row, so index 5 is row 1, column 1: the y part of
  // the body's own y axis. It is 1 when the body stands upright and falls as the body tips.
  EXPECT_NEAR(r[5], 1.0f, 1e-4f) << "the body's up axis still points up";
}

TEST_F(CharacterTest, VariantsByNameAnyCaseOfRandomAndNone) {
  struct SCase {
    const char* szVariant;
    bool bSetUp;
    const char* szError;
  };
  const SCase cases[] = {
      {"standard", true, ""},
      {"heavy", true, ""},
      {"Random", true, ""},
      {"RANDOM", true, ""},
      {"", true, ""},
      {"light", false, "Error finding variant 'light' in cit file 'chars\\grunt.cit'"},
  };
  for (const SCase& c : cases) {
    CCharacter* character = make(c.szVariant, "chars\\grunt.cit");
    // Replaces the constructor's "standard" before set-up, which is when the name is looked up.
    character->m_variantName = c.szVariant;
    DynamicString error;
    EXPECT_EQ(setUp(character, error), c.bSetUp) << c.szVariant;
    if (!c.bSetUp) {
      // Searches for the text inside the error, so words added around it do not matter. A variant
      // that does not exist fails the set-up; it does not fall back to another one.
      EXPECT_NE(std::string(error).find(c.szError), std::string::npos) << error;
      continue;
    }
    // An empty name and both spellings of random must end with some variant, and which one is left
    // open. Only the row for "standard" goes on to check the name of the variant found.
    ASSERT_NE(character->getVariant(), nullptr) << c.szVariant;
    if (c.szVariant[0] != 0 && std::strcmp(c.szVariant, "standard") == 0) {
      EXPECT_STREQ(character->getVariant()->getName(), "standard");
    }
  }
}

TEST_F(CharacterTest, WithoutCharacterInfoItStandsAsItsCapsule) {
  struct SCase {
    float fHeight;
    float fBoxTop;
  };
  // The second row passes the unset marker in place of make's own default of 6, so the 6.0
  // expected there is the height the character itself falls back to.
  for (const SCase& c : {SCase{4.0f, 4.0f}, SCase{CCharacter::kCapsuleHeightUnset, 6.0f}}) {
    CCharacter* character = make("Plain", "", c.fHeight);
    DynamicString error;
    ASSERT_TRUE(setUp(character, error)) << static_cast<const char*>(error);
    EXPECT_STREQ(character->m_modelInstance.getModelName(), "");
    EXPECT_EQ(character->getBoundingBox().max.y, c.fBoxTop);
    // The box reaches one capsule radius to the side, and the constructor's radius is 1.
    EXPECT_EQ(character->getBoundingBox().min.x, -1.0f);
    EXPECT_STREQ(character->getFootstepBaseName(), "none");
    for (int situation = 0; situation < CCharacter::kVoiceCount; ++situation)
      EXPECT_FALSE(character->m_ahVoice[situation]) << "no voice for " << situation;
    for (int ground = 0; ground < CCharacter::kFootstepCount; ++ground)
      EXPECT_TRUE(character->m_ahFootstep[ground]) << "every ground type has a footstep: " << ground;
  }
}

// The two rows fail for different reasons, a missing info file and a capsule of height 0.2, which
// is far below twice its radius of 1. Both must end alike: an error text, a disabled character,
// and no body, geom or footstep sound left behind.
TEST_F(CharacterTest, AFailedSetupLeavesTheCharacterDisabledWithNothingInTheWorld) {
  struct SCase {
    const char* szName;
    const char* szInfo;
    float fHeight;
  };
  const SCase cases[] = {
      {"no such info", "chars\\nobody.cit", 6.0f},
      {"capsule too short", "", 0.2f},
  };
  for (const SCase& c : cases) {
    CCharacter* character = make(c.szName, c.szInfo, c.fHeight);
    DynamicString error;
    EXPECT_FALSE(setUp(character, error)) << c.szName;
    EXPECT_NE(error[0], 0) << c.szName;
    EXPECT_FALSE(character->isEnabled()) << c.szName;
    EXPECT_EQ(character->m_poBody, nullptr) << c.szName;
    for (dxGeom* geom : character->m_apGeom) EXPECT_EQ(geom, nullptr) << c.szName;
    for (const HSound& footstep : character->m_ahFootstep) EXPECT_FALSE(footstep) << c.szName;
  }
}

// ---- Parts and talking -------------------------------------------------------------------------

TEST_F(CharacterTest, PartRecordsStayInsideTheirTable) {
  CCharacter* character = make("Parts", "chars\\grunt.cit");
  DynamicString error;
  ASSERT_TRUE(setUp(character, error)) << static_cast<const char*>(error);
  struct SCase {
    int nPart;
    EPartFxType eEffect;
    bool bStored;
    int nEffectState;
  };
  // Valid parts run from 0 to 199, and both ends are here with the first index outside on each
  // side. A part with an effect starts at state 0 and one without gets -666, which keeps it apart
  // from the -1 of a record that was not set up.
  const SCase cases[] = {
      {1, static_cast<EPartFxType>(2), true, 0},
      {0, ePartFxNone, true, -666},
      {199, static_cast<EPartFxType>(1), true, 0},
      {-1, static_cast<EPartFxType>(1), false, -1},
      {200, static_cast<EPartFxType>(1), false, -1},
      {1000000, static_cast<EPartFxType>(1), false, -1},
  };
  for (const SCase& c : cases) {
    // The call is made for the bad indices too: it must ignore them and not write outside the
    // table.
    character->setupPartInfo(c.nPart, 0, static_cast<EBleedType>(3), c.eEffect);
    const CCharacter::SPartInfo* part = character->getPartInfo(c.nPart);
    // For an index outside the table the lookup answers null, so the row's effect state is not
    // compared.
    if (!c.bStored) {
      EXPECT_EQ(part, nullptr) << c.nPart;
      continue;
    }
    ASSERT_NE(part, nullptr) << c.nPart;
    EXPECT_EQ(part->nEffectState, c.nEffectState) << c.nPart;
    EXPECT_EQ(part->eBleedType, 3) << c.nPart;
    EXPECT_EQ(part->nParentPart, 0) << c.nPart;
    // Setting up the record leaves nEffect at -1 even for a part that has an effect type.
    EXPECT_EQ(part->nEffect, -1) << c.nPart;
  }
  // Every record outside the ones named keeps its init values.
  EXPECT_EQ(character->getPartInfo(2)->nEffectState, -1);
}

// Numbers inside the range that have no name, such as 7 and 19, get the same answer as numbers
// outside it, so a caller always has a string to print for these cases.
TEST_F(CharacterTest, VoiceSituationNames) {
  CCharacter* character = make("Voice");
  const struct {
    int nSituation;
    const char* szName;
  } cases[] = {{0, "unknownSituation"}, {1, "ambient"},          {2, "ambient_loop"},     {7, "unknownSituation"},
               {8, "unknownSituation"}, {10, "taunt"},           {19, "unknownSituation"}, {20, "unknownSituation"},
               {21, "die"},             {22, "unknownSituation"}, {-1, "unknownSituation"}, {1000, "unknownSituation"}};
  for (const auto& c : cases) EXPECT_STREQ(character->getVoiceSituationName(c.nSituation), c.szName) << c.nSituation;
}

TEST_F(CharacterTest, NoTalkingWhenDeadOrDisabled) {
  CCharacter* character = make("Speaker");
  DynamicString error;
  ASSERT_TRUE(setUp(character, error)) << static_cast<const char*>(error);
  HSound line;
  // A sound is cached first, so that the refusals below come from the character's state and not
  // from an empty handle.
  line.cache("Play_footstep_co");
  character->setDeadState(1);
  EXPECT_EQ(character->startTalking(line, "line"), 0.0f);
  EXPECT_FALSE(character->isTalking());
  // Back to alive before disabling, so the second refusal can only come from the disabled state.
  character->setDeadState(0);
  character->enable(false);
  EXPECT_EQ(character->startTalking(line, "line"), 0.0f);
  EXPECT_FALSE(character->m_hTalkSound.isActive());
  character->enable(true);
  // A speech estimated from its text runs as talk time and is stopped by shutUp.
  character->m_fTalkTimeLeft = 2.0f;
  EXPECT_TRUE(character->isTalking());
  // With no sound playing, the talk time alone made isTalking true, so shutUp has to clear the
  // time as well as stop a sound.
  character->shutUp(false);
  EXPECT_FALSE(character->isTalking());
  EXPECT_EQ(character->getProcessRadius(), 250.0f);
}

// ---- Script natives ----------------------------------------------------------------------------

TEST_F(CharacterTest, AiNativesWithoutAControllerRaiseTheScriptError) {
  CCharacter* character = make("Loner");
  // The keys are the full export signatures, return type and argument types included, because
  // findExport looks the native up by this text.
  const char* const keys[] = {
      "void CCharacter::setScriptAiControl{@CCharacter}(bool)",
      "void CCharacter::setFollowActor{@CCharacter}(@CActor)",
      "void CCharacter::clearFollowActor{@CCharacter}()",
      "void CCharacter::setCommandIdle{@CCharacter}()",
      "void CCharacter::clearCommand{@CCharacter}()",
      "void CCharacter::clearAITaskList{@CCharacter}()",
  };
  for (const char* key : keys) {
    // No argument words are passed, even for natives that take some; the padding in callMethod
    // supplies zeros.
    const std::string message = callMethod(key, character, {});
    EXPECT_NE(message.find("without AI controller"), std::string::npos) << key << ": " << message;
    // With no object the message is about the NULL object, so that test comes before the one for
    // the controller.
    EXPECT_EQ(callMethod(key, nullptr, {}).find("called on NULL object") != std::string::npos, true) << key;
  }
  // With a controller, the natives reach it.
  CAiControllerBase controller(character);
  character->setAiController(&controller);
  EXPECT_EQ(callMethod("void CCharacter::setCommandIdle{@CCharacter}()", character, {}), "");
  EXPECT_EQ(controller.getCommand().nKind, SAiCommand::eIdle);
  EXPECT_TRUE(controller.getCommand().bFromScript);
  EXPECT_EQ(controller.getCommand().nSquad, -1);
  EXPECT_EQ(callMethod("void CCharacter::setScriptAiControl{@CCharacter}(bool)", character, {1}), "");
  EXPECT_TRUE(controller.m_bScriptControl);
  // The controller is a local of this test while the character lives until TearDown, so the
  // pointer is taken back before the controller goes.
  character->setAiController(nullptr);
}

TEST_F(CharacterTest, SmallNativesAnswerAsTheyShould) {
  CCharacter* character = make("Native");
  // The four zeros are the vector's three words and the float. With a return value, the block
  // begins with a slot for it, ahead of the object word.
  EXPECT_EQ(callMethod("int CCharacter::isFacing{@CCharacter}(vector,float)", character, {0, 0, 0, 0}, true), "");
  int32_t answer = 0;
  // The native wrote its answer over the first word of the stack that callMethod used, so it must
  // be read before another call fills that memory.
  std::memcpy(&answer, OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1], 4);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(callMethod("void CCharacter::setRimLight{@CCharacter}(bool)", character, {1}), "");
  EXPECT_TRUE(character->m_bRimLight);
  // The argument chooses the physics mode: 0 locks the character and 1 gives control back to the
  // motor.
  EXPECT_EQ(callMethod("void CCharacter::setSimEnable{@CCharacter}(int)", character, {0}), "");
  EXPECT_EQ(character->getPhysicsMode(), CCharacter::ePhysicsLocked);
  EXPECT_EQ(callMethod("void CCharacter::setSimEnable{@CCharacter}(int)", character, {1}), "");
  EXPECT_EQ(character->getPhysicsMode(), CCharacter::ePhysicsMotor);
  const std::string message = callMethod("bool CCharacter::debounce{@CCharacter}(ELogicalControl)", character, {0}, true);
  EXPECT_EQ(message, "CCharacter::debounce - called on non-player character\n");
}

TEST_F(CharacterTest, ANewSpawnNameIsUniqueAndFitsTheNameField) {
  CCharacter* first = make("Spawn");
  CCharacter* second = make("Other");
  // Forty letters are more than a name can hold, and both characters get the same prefix, so the
  // native has to shorten it and still make two different names.
  const std::string prefix(40, 'g');
  const char* const key = "void CCharacter::setNewSpawnName{@CCharacter}(string)";
  EXPECT_EQ(callMethod(key, first, {scriptStringWord(prefix.c_str(), 0)}), "");
  EXPECT_EQ(callMethod(key, second, {scriptStringWord(prefix.c_str(), 1)}), "");
  EXPECT_LE(std::strlen(first->getName()), 31u);
  // Only the first 20 letters are compared, which leaves the native free to choose how the rest of
  // the name makes it unique.
  EXPECT_EQ(std::string(first->getName()).compare(0, 20, prefix.substr(0, 20)), 0) << first->getName();
  EXPECT_STRNE(first->getName(), second->getName());
  EXPECT_EQ(m_poGame->findActorByName(first->getName()), first) << "the name lookup sees the new name";
  // The old name must be gone from the lookup too, or scripts could still find the character under
  // it.
  EXPECT_EQ(m_poGame->findActorByName("Spawn"), nullptr);
}

// ---- Contacts ----------------------------------------------------------------------------------

TEST_F(CharacterTest, PushPriorityDecidesWhoMovesWhom) {
  struct SCase {
    int nMine, nOther;
    bool bOtherStopped;
    bool bIPushed;
  };
  // The contact as the first character's callback sees it, the other walking at it.
  const SCase cases[] = {
      {2, 2, false, true},   // equals push each other
      {1, 2, false, true},   // the lower is pushed by the higher
      {3, 2, true, false},   // the higher stops the lower and is not pushed
  };
  // Pushing is off by default, so the global is switched on for this test and off at its end. The
  // loop uses only EXPECT; an ASSERT in it would return early and leave pushing on for later
  // tests.
  sGVarPushEnable = true;
  for (const SCase& c : cases) {
    CCharacter* me = make("Me");
    CCharacter* other = make("Other");
    me->m_nPushPriority = c.nMine;
    other->m_nPushPriority = c.nOther;
    other->m_vecMoveRequest = CVector(0, 0, 1);
    dxGeom* mine = geom(me, kMaterialCharacter, true);
    dxGeom* theirs = geom(other, kMaterialCharacter, true);
    // The normal points along +x from the other character to this one, so 0.5 along +x means the
    // other is moving into it.
    BodySetLinearVel(GeomGetBody(theirs), 0.5f, 0, 0);
    // The bodies are the test's: lent for the contact, taken back before the characters go.
    me->m_poBody = GeomGetBody(mine);
    other->m_poBody = GeomGetBody(theirs);
    SHandContacts contacts(mine, theirs, {CVector(1, 0, 0)});
    me->processNotifyContactCallBack(&contacts.group);
    // The bodies are on the fixture's list and are destroyed there, so the characters must not
    // keep pointers to them when they are deleted.
    me->m_poBody = other->m_poBody = nullptr;
    const float* velocity = BodyGetLinearVel(GeomGetBody(theirs));
    // In the row 3 against 2, the other's velocity goes from 0.5 to 0 and there is no shove. In
    // the other two rows the 0.5 stays and this character collects the shove, which is kept level.
    EXPECT_EQ(velocity[0] == 0.0f, c.bOtherStopped) << c.nMine << " against " << c.nOther;
    EXPECT_EQ(me->m_vecShove.length() > 0.0f, c.bIPushed) << c.nMine << " against " << c.nOther;
    EXPECT_EQ(me->m_vecShove.y, 0.0f);
  }
  sGVarPushEnable = false;
}

TEST_F(CharacterTest, ConveyorAxesByDirection) {
  CBeltActor belt;
  belt.setName("Belt");
  // With no rotation the belt's own axes are the world's, so the expected vectors can be read
  // directly: codes 1 and 2 run along +z and -z, codes 3 and 4 along -x and +x.
  belt.setOrientation(CEulerAngles(0, 0, 0));
  belt.setupUngracefully();
  struct SCase {
    int nDirection;
    CVector expected;
  };
  // A value no belt here produces. For codes 0 and 7, finding it again shows that the callback did
  // not write the field, where a zero could not tell the two apart.
  const CVector before(9, 9, 9);
  const SCase cases[] = {
      {1, CVector(0, 0, 2)}, {2, CVector(0, 0, -2)}, {3, CVector(-2, 0, 0)},
      {4, CVector(2, 0, 0)}, {0, before},            {7, before},
  };
  CCharacter* character = make("Rider");
  dxGeom* mine = geom(character, kMaterialCharacter, true);
  dxGeom* under = geom(&belt, kMaterialConveyor, false);
  for (const SCase& c : cases) {
    belt.m_nDirection = c.nDirection;
    character->m_vecExtraVelocity = before;
    SHandContacts contacts(mine, under, {CVector(0, 1, 0)});
    character->processNotifyContactCallBack(&contacts.group);
    EXPECT_EQ(character->m_vecExtraVelocity.x, c.expected.x) << c.nDirection;
    EXPECT_EQ(character->m_vecExtraVelocity.y, c.expected.y) << c.nDirection;
    EXPECT_EQ(character->m_vecExtraVelocity.z, c.expected.z) << c.nDirection;
  }
  // A contact on the belt's side (normal away from its up axis) moves nothing.
  belt.m_nDirection = 1;
  character->m_vecExtraVelocity = before;
  // The sideways normal is at right angles to the belt's up axis. Code 1 would set z to 2 on top
  // of the belt, but here the old 9s must stay.
  SHandContacts side(mine, under, {CVector(1, 0, 0)});
  character->processNotifyContactCallBack(&side.group);
  EXPECT_EQ(character->m_vecExtraVelocity.x, 9.0f);
  // A conveyor geom that no actor drives is ignored with a warning.
  dxGeom* orphan = geom(nullptr, kMaterialConveyor, false);
  SHandContacts lost(mine, orphan, {CVector(0, 1, 0)});
  // The callback runs inside warnings, which returns the text it logged, so the message can be
  // checked along with the unchanged velocity.
  const std::string text = warnings([&] { character->processNotifyContactCallBack(&lost.group); });
  EXPECT_NE(text.find("Material is conveyor but actor isn't"), std::string::npos) << text;
  EXPECT_EQ(character->m_vecExtraVelocity.x, 9.0f);
}

TEST_F(CharacterTest, ARiderTakesTheMovingPlatformsFrameMove) {
  CMovingPlatform lift;
  lift.setName("Lift");
  const float savedDt = m_poGame->m_fDt;
  m_poGame->m_fDt = 1.0f / 30.0f;
  CCharacter* rider = make("Rider");
  dxGeom* mine = geom(rider, kMaterialCharacter, true);
  dxGeom* deck = geom(&lift, 0, true);
  // Set before the move, since a platform that is not moving carries nothing, as the end of this
  // test checks.
  lift.m_bMoving = true;
  const CVector to(0.25f, 0.125f, -0.5f);
  // The move from the origin takes one frame of 1/30 second, so the rider's velocity should be 30
  // times the distance: 0.25 becomes 7.5 along x, 0.125 becomes 3.75 along y and -0.5 becomes -15
  // along z. Multiplying by the frame time gives the distances back.
  lift.setPos(&to, nullptr);
  SHandContacts contacts(mine, deck, {CVector(0, 1, 0)});
  rider->processNotifyContactCallBack(&contacts.group);
  const CVector carried = rider->m_vecExtraVelocity * m_poGame->m_fDt;
  EXPECT_NEAR(carried.x, 0.25f, 1e-6f);
  EXPECT_NEAR(carried.y, 0.125f, 1e-6f);
  EXPECT_NEAR(carried.z, -0.5f, 1e-6f);
  // A stopped platform carries nothing.
  lift.stopMoving();
  // The callback writes the extra velocity again even for a stopped platform, so the speed of the
  // last move does not stay on the rider.
  rider->processNotifyContactCallBack(&contacts.group);
  EXPECT_EQ(rider->m_vecExtraVelocity.lengthSq(), 0.0f);
  // The frame time belongs to the game object, so the old value is put back after the test.
  m_poGame->m_fDt = savedDt;
}

TEST_F(CharacterTest, TheFirstSteepEnoughContactIsTheStandingOne) {
  CCharacter* character = make("Stander");
  CCharacter* below = make("Below");
  dxGeom* mine = geom(character, kMaterialCharacter, true);
  dxGeom* crate = geom(below, 0, false);
  // Normals point from the crate toward the character: a floor under it points up.
  SHandContacts contacts(mine, crate, {CVector(1, 0, 0), CVector(0, 0.6f, 0.8f), CVector(0, 1, 0)});
  // The normals have y values of 0, 0.6 and 1. The wall is passed over, 0.6 is taken, and the flat
  // contact after it does not replace it, even though it is the better floor.
  character->processNotifyContactCallBack(&contacts.group);
  EXPECT_EQ(character->m_hStandingOn.ptr(), below);
  EXPECT_FLOAT_EQ(character->m_fContactNormalY, 0.6f);
  EXPECT_TRUE(character->m_bOnTopOfGeom);
  // Standing on another actor's geom counts as being on top of something, not as touching the
  // floor.
  EXPECT_FALSE(character->m_bTouchingFloor);
  // Seen from the other side (the geoms swapped) the normals turn round: nothing stands.
  character->m_hStandingOn = CEntityHandle<CActor>();
  character->m_bOnTopOfGeom = false;
  // The character's geom is now the second one, so seen from it the normal (0, 1, 0) becomes (0,
  // -1, 0): the crate is above its head and cannot be stood on.
  SHandContacts swapped(crate, mine, {CVector(0, 1, 0)});
  character->processNotifyContactCallBack(&swapped.group);
  EXPECT_EQ(character->m_hStandingOn.ptr(), nullptr);
}

// The geom stood on can go before the next process reads it (a beaten enemy's capsule is
// destroyed in his own process): the push off still knows whom it stood on, or, when he
// is gone as well, pushes off nobody.
TEST_F(CharacterTest, PushOffTheCharacterStoodOnAfterItsGeomIsDestroyed) {
  for (bool bDeleted : {false, true}) {
    CCharacter* rider = make("Rider");
    CCharacter* mount = make("Mount");
    const CVector riderAt(3.0f, 2.0f, 4.0f);
    const CVector mountAt(0.0f, 0.0f, 0.0f);
    rider->setPos(&riderAt, nullptr);
    mount->setPos(&mountAt, nullptr);
    dxGeom* mine = geom(rider, kMaterialCharacter, true);
    // Made directly and not through the helper, because the test destroys it itself and the
    // fixture would destroy it a second time.
    dxGeom* capsule = CreateBox(nullptr, 1, 1, 1);
    GeomSetActor(capsule, mount);
    SHandContacts contacts(mine, capsule, {CVector(0, 1, 0)});
    rider->processNotifyContactCallBack(&contacts.group);
    // Only the geom goes here. In the first round the mount still lives, so the rider must have
    // kept the actor at contact time and not look it up through the geom.
    GeomDestroy(capsule);
    if (bDeleted) {
      // Taken off the fixture's list before it is deleted, so TearDown does not delete it again.
      m_characters.erase(std::find(m_characters.begin(), m_characters.end(), mount));
      deleteActor(mount);
    }
    rider->m_vecExtraVelocity = CVector(0.0f, 0.0f, 0.0f);
    rider->pushOffStandingOnCharacter();
    // The push points from the mount to the rider with the height dropped: the offset (3, 2, 4)
    // becomes (3, 0, 4). Its length of 5 is also the default of the tweak for pushing off
    // characters.
    const CVector expected = bDeleted ? CVector(0.0f, 0.0f, 0.0f) : CVector(3.0f, 0.0f, 4.0f);
    EXPECT_NEAR(rider->m_vecExtraVelocity.x, expected.x, 1e-5f) << bDeleted;
    EXPECT_NEAR(rider->m_vecExtraVelocity.y, expected.y, 1e-5f) << bDeleted;
    EXPECT_NEAR(rider->m_vecExtraVelocity.z, expected.z, 1e-5f) << bDeleted;
  }
}

// ---- Ragdoll and cloth -------------------------------------------------------------------------

TEST_F(CharacterTest, RagdollStartWithoutASimulationChangesNothing) {
  CCharacter* character = make("Limp");
  const CVector impulse(0, 0, 5);
  character->requestRagdoll(impulse, CVector(0, 1, 0), CVector(0, 0, 1), 2);
  // The character was not set up, so it has no simulation to start. The request and its bone stay
  // pending and the motor keeps control; in the test with a real simulation the start clears both.
  character->startSoftBodySim(&impulse, nullptr, -1);
  EXPECT_TRUE(character->m_bRagdollRequest);
  EXPECT_EQ(character->m_nRagdollBone, 2);
  EXPECT_EQ(character->getPhysicsMode(), CCharacter::ePhysicsMotor);
  EXPECT_FALSE(character->isSoftBodyActive());
}

TEST_F(CharacterTest, RagdollStartAndStopSwitchThePhysicsMode) {
  CCharacter* character = make("Limp");
  // The start and stop hooks are called directly, since the mode switch they make does not need a
  // simulation.
  character->onSoftBodySimStart();
  EXPECT_EQ(character->getPhysicsMode(), CCharacter::ePhysicsLocked);
  character->m_fRagdollStopValue = 3.0f;
  character->onSoftBodySimStop();
  EXPECT_EQ(character->getPhysicsMode(), CCharacter::ePhysicsMotor);
  EXPECT_EQ(character->m_fRagdollStopValue, 0.0f);
  // A pending ragdoll hit is taken up once, with its cooldown.
  character->m_bRagdollHitPending = true;
  character->processSoftBodyCollisionDamage();
  EXPECT_FALSE(character->m_bRagdollHitPending);
  EXPECT_EQ(character->m_fRagdollHitCooldown, 0.25f);
  // A plain character gets up with animation 1 from its start, face down.
  float fStart = -1.0f;
  EXPECT_EQ(character->getGetupFromSoftbodyAni(fStart), 1);
  EXPECT_EQ(fStart, 0.0f);
  EXPECT_FALSE(character->needsSoftBody());
  EXPECT_FALSE(character->earlyOutFromSoftBodySim());
  EXPECT_FALSE(character->useNewGetupCode());
}

// The figure's ragdoll: its root and spine as bodies.
SSoftBodyFileDesc figureRagdoll() {
  SSoftBodyFileDesc desc;
  desc.bones.resize(2);
  desc.bones[0].name = "root";
  desc.bones[1].name = "spine";
  return desc;
}

TEST_F(CharacterTest, RagdollStartRestAndGetUp) {
  // Written before the characters are set up, because set-up is when the soft body for the model
  // is loaded.
  m_disc.write("skeletal/figure.sbs", writeSoftBodyFile(figureRagdoll()));
  struct SCase {
    const char* szName;
    bool bAlive;
    bool bStillCheck;
    bool bOnPlatform;
    // The run lasts 40 frames, so 0 means that the character was still down when it ended.
    int nFramesToGetUp;  // 0: it does not get up within the run
    bool bStopped;       // the simulation stops as it gets up
    int nGetupAnimation;  // what the character's set names
    int nPlayed;          // what the model plays once the tween has ended
  };
  // A second of frames before the rest tests answer, then a longer step that settles it. A
  // set without a get-up animation (-1) gets up through the fallback, animation 1.
  const SCase cases[] = {
      {"alive, at rest", true, false, false, 30, false, 2, 2},
      {"dead, at rest", false, false, false, 0, false, 2, 2},
      {"alive, on a platform for more than a second", true, false, true, 1, false, 2, 2},
      {"dead but still", false, true, false, 16, true, 2, 2},
      {"alive, at rest, no get-up animation", true, false, false, 30, false, -1, 1},
  };
  for (const SCase& c : cases) {
    CRagdollCharacter* character = make<CRagdollCharacter>(c.szName, "chars\\grunt.cit");
    character->m_bAlive = c.bAlive;
    character->m_bStillCheck = c.bStillCheck;
    character->m_nGetupAnimation = c.nGetupAnimation;
    DynamicString error;
    ASSERT_TRUE(setUp(character, error)) << static_cast<const char*>(error);
    ASSERT_NE(character->m_poSoftBodySim, nullptr);
    const CVector impulse(0, 0, 5);
    // The last argument is the bone that was hit. The start must take the request over: the flag
    // is cleared and the bone returns to -1, so the same hit cannot start a second ragdoll.
    character->requestRagdoll(impulse, CVector(0, 1, 0), CVector(0, 0, 1), 1);
    character->startSoftBodySim(&impulse, nullptr, -1);
    ASSERT_TRUE(character->isSoftBodyActive()) << c.szName;
    EXPECT_EQ(character->getPhysicsMode(), CCharacter::ePhysicsLocked) << c.szName;
    EXPECT_FALSE(character->m_bRagdollRequest);
    EXPECT_EQ(character->m_nRagdollBone, -1);
    EXPECT_NE(character->m_nRagdollAttackId, 0);
    EXPECT_EQ(character->m_nRagdollDamageType, 1);
    EXPECT_FLOAT_EQ(character->m_fRagdollStrength, 99999.9f);
    EXPECT_EQ(character->m_fRagdollHitCooldown, 0.25f);
    EXPECT_FALSE(character->shouldGeomsBeEnabled()) << "the capsule rests while the ragdoll falls";
    character->m_poSoftBodySim->disableGeoms();  // every bone asleep at once
    if (c.bOnPlatform) {
      character->m_bOnPlatform = true;
      // Already past one second, so this row gets up on the first frame instead of waiting for the
      // rest test.
      character->m_fOnPlatformTime = 1.5f;
    }
    int nGotUp = 0;
    for (int frame = 1; frame <= 40 && nGotUp == 0; ++frame) {
      // Twenty-nine frames of 1/30 add up to about 0.97 seconds, still under a second. The longer
      // step on frame 30 takes the total to about 1.07, clearly past it, so the result does not
      // hang on rounding.
      character->processSoftBodySim(frame == 30 ? 0.1f : 1.0f / 30.0f);
      // The mode was locked when the ragdoll began, so a return to the motor marks the frame on
      // which the character gets up.
      if (character->getPhysicsMode() == CCharacter::ePhysicsMotor) nGotUp = frame;
      // Set after the frame is processed, so it is the next frame that sees it. The timer reaches
      // 0 at the end of frame 15 and the character gets up on frame 16.
      if (c.bStillCheck) character->m_fRagdollStillTimer = frame >= 15 ? 0.0f : 0.5f;
    }
    EXPECT_EQ(nGotUp, c.nFramesToGetUp) << c.szName;
    if (nGotUp > 0) {
      EXPECT_EQ(!character->isSoftBodyActive(), c.bStopped) << c.szName;
      // The tween into the get-up animation runs out and hands the model to it.
      for (int frame = 0; frame < 30 && character->m_poSoftBodySim->isTweeningActive(); ++frame)
        character->processSoftBodySim(1.0f / 30.0f);
      EXPECT_FALSE(character->m_poSoftBodySim->isTweeningActive()) << c.szName;
      // Rows that name animation 2 must end on it, and the row with -1 ends on animation 1, the
      // same one a plain character returns.
      EXPECT_EQ(character->m_modelInstance.getAnimation(), c.nPlayed) << c.szName;
    }
  }
  // The cache is static and outlives the fixture, so the file written for this test is dropped
  // before another test runs.
  CSkeletalSimFileCache::reset();
}

TEST_F(CharacterTest, AClothFidelityAboveThreeWarnsAndLeavesTheClothAlone) {
  CClothCharacter* character = make<CClothCharacter>("Caped");
  character->m_poClothSim = new CClothSim;
  for (int fidelity : {4, 99}) {
    character->m_nFidelity = fidelity;
    // Fidelity 4 is the first value over the limit and 99 lies far beyond it; both must give the
    // warning, while 0 below must stay silent.
    const std::string text = warnings([&] { character->processClothSim(1.0f / 30.0f); });
    EXPECT_NE(text.find("Don't know how to handle cloth sim"), std::string::npos) << fidelity << ": " << text;
  }
  character->m_nFidelity = 0;
  EXPECT_EQ(warnings([&] { character->processClothSim(1.0f / 30.0f); }), "");
}

}  // namespace

namespace {

// What the sample level's Walker is once the level runs.
struct SWalkerSeen {
  bool bFound = false;
  bool bEnabled = false;
  bool bBody = false;
  std::string model;
  std::string variant;
};
// The callback captures nothing, so it cannot reach the test's local result; this pointer is its
// way there. It is set before the game runs and cleared after it.
SWalkerSeen* s_poWalkerSeen = nullptr;

using SampleWalkerTest = CGameRunTest;

TEST_F(SampleWalkerTest, TheSampleLevelsWalkerIsACharacterWithItsBody) {
  SWalkerSeen seen;
  s_poWalkerSeen = &seen;
  // Two frames are enough: the level only has to be loaded and running for the callback to find
  // the character.
  OSHostSetOption("frames", "2");
  CMini3D::toggleCallback = [] {
    // Gives null both when no actor has the name and when the actor is not a character. Either way
    // bFound stays false and the test fails at its first assertion.
    CCharacter* walker = dynamic_cast<CCharacter*>(gGameBase->findActorByName("Walker"));
    if (!walker) return;
    SWalkerSeen& out = *s_poWalkerSeen;
    out.bFound = true;
    out.bEnabled = walker->isEnabled();
    out.bBody = walker->m_poBody != nullptr && walker->m_apGeom[0] != nullptr;
    out.model = walker->m_modelInstance.getModelName();
    out.variant = walker->getVariant() ? walker->getVariant()->getName() : "";
  };
  runGame();
  // The result is a local, so the pointer is cleared before the assertions, one of which may leave
  // the function early.
  s_poWalkerSeen = nullptr;
  ASSERT_TRUE(seen.bFound);
  EXPECT_TRUE(seen.bEnabled);
  EXPECT_TRUE(seen.bBody);
  EXPECT_EQ(seen.model, "characters\\npcs\\walker\\walker.bfm");
  EXPECT_EQ(seen.variant, "standard");
}

}  // namespace
