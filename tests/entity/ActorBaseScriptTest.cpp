// The actor base's script methods through their exports: frame conversions, attachments,
// the damage record, creating actors by class name, and calls on a missing actor.
#include "entity/ActorBaseScript.h"

#include "core/Address32.h"
#include "entity/ActorBase.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "tests/TestGameBase.h"
#include "tests/entity/TestEntities.h"
#include "tests/script/OstrelTestMachine.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The filter is a plain function with no fixture to reach, so it leaves what it was given in these
// two for the test to compare.
CActor* s_pHurtActor = nullptr;
SDamageInfo* s_pHurtRecord = nullptr;

// Stands for a script function bound as the damage filter: block actor, record.
void actorScriptTestDamageFilter(void* block) {
  // A script block is a run of 32-bit words in which objects travel as 32-bit addresses. Each word
  // must go through address32ToPointer before it can be used as a pointer.
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  s_pHurtActor = static_cast<CActor*>(address32ToPointer(words[0]));
  s_pHurtRecord = static_cast<SDamageInfo*>(address32ToPointer(words[1]));
}

// A concrete actor class for the scripts to create by name: the game actor is abstract.
class CScriptMadeActor : public CActor {
 public:
  static CEntity* create() { return new CScriptMadeActor; }
  // The entry is built on the first call and links to CActor's entry as its parent. Later calls
  // return the same object, so registration and getClassType agree on one address.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CScriptMadeActor", create, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CScriptMadeActor), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CActorBaseScriptTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    // The current game is remembered before the test game is built, so that TearDown can put it
    // back once the test game is gone.
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    // The methods and the global, and the one class created by name after its ancestors.
    CActorBase::initClass_IMPL();
    ActorBaseGlobals::initClass();
    registerPropertylessActorBase(gActorClassRegistry);
    CActor::registryEntry().registerClass(gActorClassRegistry);
    CScriptMadeActor::registryEntry().registerClass(gActorClassRegistry);
    // The error code and message are static and stay until they are overwritten. Clearing them
    // here means a check for 0 speaks only of the calls made by this test.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  void TearDown() override {
    // The level is unloaded while the game object still exists, and gGameBase is switched back
    // only after that object has been destroyed.
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    OstrelTestMachine::TearDown();
  }
  // Name, position and orientation are given first, then the actor joins the game's list, and only
  // then is it set up. The tests receive an actor that is already listed and ready to use.
  CActor* make(const char* name, const CVector& position, const CEulerAngles& angles) {
    CActor* actor = new CActor;
    actor->setName(name);
    actor->setWorldPosition(position);
    actor->setOrientation(angles);
    m_poGame->addActorToList(actor);
    actor->setupUngracefully();
    return actor;
  }
  // A null pointer becomes the word 0, which the proxies take as no object.
  static uint32_t word(const void* p) { return p ? pointerToAddress32(p) : 0u; }
  // The three words are copied as raw bits, because each holds a float's pattern and not a whole
  // number.
  static CVector vectorAt(const uint32_t* block) {
    float v[3];
    std::memcpy(v, block, sizeof v);
    return CVector(v[0], v[1], v[2]);
  }
  // slot counts words, not bytes: putVector(block, 4, v) fills words 4, 5 and 6.
  static void putVector(uint32_t* block, int slot, const CVector& v) {
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(block + slot, f, sizeof f);
  }
  // A frame conversion of the point: block return (12), actor, point (12).
  static CVector convert(void (*proxy)(void*), CActor* actor, const CVector& point) {
    // Seven words are three for the returned vector, one for the actor at index 3 and three for
    // the point from index 4. The result comes first, so the actor's place depends on the size of
    // what a method returns.
    uint32_t block[7] = {};
    block[3] = word(actor);
    putVector(block, 4, point);
    proxy(block);
    return vectorAt(block);
  }
  static void expectNear(const CVector& a, const CVector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
  }
  static int scriptError() { return OstrelVirtualMachine::nativeFunctionExceptionCode; }

  CGameBase* m_poPrevious = nullptr;
  std::unique_ptr<CTestGameBase> m_poGame;
};

TEST_F(CActorBaseScriptTest, FrameConversions) {
  const CVector position(1.0f, 2.0f, 3.0f);
  // All three angles are non-zero, so the rotation mixes every axis and a swapped or transposed
  // matrix would show in the results.
  CActor* actor = make("Turret", position, CEulerAngles(0.3f, 1.1f, -0.4f));
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CVector point(0.5f, -2.0f, 4.0f);
  expectNear(convert(CActorBase_ostrel_w2b_proxy, actor, convert(CActorBase_ostrel_b2w_proxy, actor, point)), point,
             "w2b of b2w");
  expectNear(convert(CActorBase_ostrel_i2b_proxy, actor, convert(CActorBase_ostrel_b2i_proxy, actor, point)), point,
             "i2b of b2i");
  // The i frame has its origin at the actor, so its zero point maps to the actor's position in the
  // world, and the position maps back to zero.
  expectNear(convert(CActorBase_ostrel_i2w_proxy, actor, kZeroVector), position, "i2w of the origin");
  expectNear(convert(CActorBase_ostrel_w2i_proxy, actor, position), kZeroVector, "w2i of the position");
  // Taking the position away leaves only the rotated unit vector, which must equal the z axis of
  // the orientation matrix.
  expectNear(convert(CActorBase_ostrel_b2w_proxy, actor, CVector(0, 0, 1)) - position,
             actor->getOrientationMatrix().getBodyZAxisInInertialSpace(), "b2w of forward");
  void (*const conversions[])(void*) = {CActorBase_ostrel_b2w_proxy, CActorBase_ostrel_w2b_proxy,
                                        CActorBase_ostrel_b2i_proxy, CActorBase_ostrel_i2b_proxy,
                                        CActorBase_ostrel_i2w_proxy, CActorBase_ostrel_w2i_proxy};
  // The bad value moves through x, y and z as infinity, NaN and negative infinity, so a conversion
  // that looked at one component or one kind of value would be caught. The result is the zero
  // vector, and it is not a script error.
  for (auto* proxy : conversions)
    for (const CVector& bad : {CVector(inf, 0, 0), CVector(0, nan, 0), CVector(0, 0, -inf)})
      expectNear(convert(proxy, actor, bad), kZeroVector, "a point that is not finite");
  EXPECT_EQ(scriptError(), 0);
}

TEST_F(CActorBaseScriptTest, PlacementAndQueries) {
  CActor* actor = make("Crate", CVector(4, 5, 6), CEulerAngles(0, 0, 0));
  // warpTo returns nothing, so the actor is word 0, with the position in words 1 to 3 and the
  // angles in words 4 to 6.
  uint32_t warp[7] = {word(actor)};
  putVector(warp, 1, CVector(-1, 2, 7));
  putVector(warp, 4, CVector(0.25f, -0.5f, 0.125f));
  CActorBase_ostrel_warpTo_proxy(warp);
  // The block serves both getters: the result overwrites words 0 to 2 and leaves the actor in word
  // 3 for the second call.
  uint32_t get[4] = {0, 0, 0, word(actor)};
  CActorBase_ostrel_getPos_proxy(get);
  expectNear(vectorAt(get), CVector(-1, 2, 7), "getPos");
  CActorBase_ostrel_getOrient_proxy(get);
  expectNear(vectorAt(get), CVector(0.25f, -0.5f, 0.125f), "getOrient keeps the angles given");
  // A string result lands in script memory, as a thread's block does.
  uint32_t* name = reinterpret_cast<uint32_t*>(OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 3]);
  name[0] = 0;
  name[1] = word(actor);
  CActorBase_getName_proxy(name);
  EXPECT_STREQ(OstrelVirtualMachine::getStringText(name[0]), "Crate");
  // The text is read before this call, which gives up the slot's hold on the string.
  OstrelVirtualMachine::releaseString(name);
  // The crate is a CActor, and the question is about its ancestor CActorBase, so the answer has to
  // come from the parent links of the class entries registered in SetUp.
  uint32_t type[3] = {0, word(actor), scriptStringWord("CActorBase", 0)};
  CActorBase_ostrel_isOfType_proxy(type);
  EXPECT_EQ(type[0], 1u);
  type[2] = scriptStringWord("CNoSuchClass", 0);
  CActorBase_ostrel_isOfType_proxy(type);
  EXPECT_EQ(type[0], 0u);
  uint32_t radius[2] = {word(actor), 0};
  const float value = 40.0f;
  // The float's bits are copied into the word. A plain assignment would convert the value and
  // store the integer 40, which is a different bit pattern.
  std::memcpy(&radius[1], &value, 4);
  CActorBase_setProcessRadius_proxy(radius);
  EXPECT_FLOAT_EQ(actor->getProcessRadius(), 40.0f);
  uint32_t enable[2] = {word(actor), 0};
  CActorBase_enable_proxy(enable);
  // The result word starts at 7, so the 0 expected below can only have been written by the proxy.
  uint32_t enabled[2] = {7, word(actor)};
  CActorBase_isEnabled_proxy(enabled);
  EXPECT_EQ(enabled[0], 0u);
  EXPECT_EQ(scriptError(), 0);
}

TEST_F(CActorBaseScriptTest, AttachmentsThroughScripts) {
  CActor* parent = make("Parent", CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  CActor* child = make("Child", CVector(1, 0, 0), CEulerAngles(0, 0, 0));
  CActor* other = make("Other", CVector(2, 0, 0), CEulerAngles(0, 0, 0));
  uint32_t attach[2] = {word(child), word(parent)};
  CActorBase_attachToActor_proxy(attach);
  // The tagged form takes the child, the parent, the tag name and, last, a word that tells whether
  // to keep the child's present offset.
  uint32_t attachOther[4] = {word(other), word(parent), scriptStringWord("hand", 0), 1};
  CActorBase_attachToActorTag_proxy(attachOther);
  EXPECT_STREQ(other->getAttachTag(), "hand");
  // One block is used for three questions: only word 1 changes, while word 0 receives each answer.
  // A new child goes to the front of the parent's list, so the walk runs from other to child.
  uint32_t query[2] = {0, word(other)};
  CActorBase_getAttachParent_proxy(query);
  EXPECT_EQ(query[0], word(parent));
  query[1] = word(parent);
  CActorBase_getFirstAttachedChild_proxy(query);
  EXPECT_EQ(query[0], word(other)) << "newest first";
  query[1] = word(other);
  CActorBase_getNextAttachedSibling_proxy(query);
  EXPECT_EQ(query[0], word(child));
  // A null parent detaches, with or without a tag.
  uint32_t detachTag[4] = {word(other), 0, scriptStringWord("hand", 0), 0};
  CActorBase_attachToActorTag_proxy(detachTag);
  EXPECT_EQ(other->getAttachParent(), nullptr);
  uint32_t detach[2] = {word(child), 0};
  CActorBase_attachToActor_proxy(detach);
  EXPECT_EQ(child->getAttachParent(), nullptr);
  // With both children detached the parent's list must be empty, which shows that detaching also
  // unlinks the child on the parent's side.
  EXPECT_EQ(parent->getFirstAttachedChild(), nullptr);
  EXPECT_EQ(scriptError(), 0);
}

TEST_F(CActorBaseScriptTest, GetHurtFillsTheRecordAndCallsTheBoundFilter) {
  CActor* actor = make("Target", CVector(3, 0, 0), CEulerAngles(0, 1.5707964f, 0));
  SDamageInfo* damage = new SDamageInfo;
  // The record is made on the heap and exported as a script global before its address is taken as
  // a word for the call below.
  OstrelVirtualMachine::exportGlobalVariable("SDamageInfo hit", damage, nullptr, nullptr,
                                             static_cast<int>(sizeof(SDamageInfo)));
  // registerNative returns the word by which scripts refer to the function. The 8 is the size of
  // its parameters in bytes, matching the two words the filter reads.
  uint32_t bind[2] = {word(actor), OstrelVirtualMachine::registerNative(actorScriptTestDamageFilter, 8)};
  CActorBase_setDamageFilterEvent_proxy(bind);
  // Cleared first, so that finding the actor here afterwards proves the filter ran during this
  // call.
  s_pHurtActor = nullptr;
  uint32_t hurt[2] = {word(actor), word(damage)};
  CActorBase_ostrel_getHurt_proxy(hurt);
  EXPECT_EQ(s_pHurtActor, actor);
  EXPECT_EQ(s_pHurtRecord, damage);
  // getHurt fills in the source itself: the record went in without one and comes back with the
  // target's own position.
  expectNear(damage->wSourceOfDamage, CVector(3, 0, 0), "source");
  // A record scripts cannot address is a null one.
  uint32_t noRecord[2] = {word(actor), 0x12345678u};
  CActorBase_ostrel_getHurt_proxy(noRecord);
  EXPECT_EQ(scriptError(), -10);
  // The actor is valid here and the record is not, so the message names CActor, unlike the
  // CActorBase wording used when the actor itself is missing.
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "CActor::getHurt - called on a NULL object");
  OstrelVirtualMachine::kill();  // the export goes before the record
  // The machine is started again because the base TearDown still has to run after this test.
  OstrelVirtualMachine::init();
  delete damage;
}

TEST_F(CActorBaseScriptTest, GetHurtWithNoFilterTakesARecordOnTheStack) {
  // A stack address does not fit a script word; with no filter bound it must never be asked to.
  CActor* actor = make("Target", CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  SDamageInfo damage;
  EXPECT_TRUE(actor->getHurt(damage));
  EXPECT_EQ(scriptError(), 0);
}

TEST_F(CActorBaseScriptTest, CreateActorOfType) {
  // The words are the result, the class name and three for the position. The result starts with
  // all bits set, so a null answer has to be written and cannot be left over.
  uint32_t block[5] = {0xFFFFFFFFu, scriptStringWord("CNoSuchClass", 0)};
  ActorBaseGlobals_createActorOfType_proxy(block);
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(scriptError(), 0) << "an unknown class is null, not a script error";
  block[1] = scriptStringWord("CActor", 0);
  ActorBaseGlobals_createActorOfType_proxy(block);
  EXPECT_EQ(block[0], 0u) << "the abstract game actor is not made";
  block[1] = scriptStringWord("CScriptMadeActor", 0);
  putVector(block, 2, CVector(8, 9, 10));
  ActorBaseGlobals_createActorOfType_proxy(block);
  CActor* actor = static_cast<CActor*>(address32ToPointer(block[0]));
  ASSERT_NE(actor, nullptr);
  // The new actor is named after its class without the leading C, followed by a number:
  // CScriptMadeActor gives ScriptMadeActor0.
  EXPECT_EQ(m_poGame->findActorByName("ScriptMadeActor0"), actor);
  // Creation also runs the setup, so a script can use the actor at once.
  EXPECT_EQ(actor->getSetupState(), CActorBase::eSetupDone);
  expectNear(actor->getWorldPosition(), CVector(8, 9, 10), "placed");
}

// The effect system holds no definitions yet, so the effect cannot start: the script gets
// the null handle, no error, and the actor stays where it was.
TEST_F(CActorBaseScriptTest, ATrackedEffectThatCannotStartGivesTheNullHandle) {
  const CVector position(4.0f, 5.0f, 6.0f);
  CActor* actor = make("Torch", position, CEulerAngles(0.0f, 0.5f, 0.0f));
  for (const char* name : {"flame", "", static_cast<const char*>(nullptr)}) {
    // A null name is passed as the word 0, while the other names are passed as script strings. The
    // result word begins with all bits set, so the null handle must really be written.
    uint32_t block[3] = {0xFFFFFFFFu, word(actor), name ? scriptStringWord(name, 0) : 0u};
    CActorBase_startTrackedEffect_proxy(block);
    EXPECT_EQ(block[0], 0u) << (name ? name : "no name");
  }
  EXPECT_EQ(actor->startTrackedEffect("flame"), 0);
  expectNear(actor->getWorldPosition(), position, "the actor is not moved");
  EXPECT_EQ(scriptError(), 0);
}

TEST_F(CActorBaseScriptTest, CallsOnAMissingActorGiveTheScriptError) {
  struct SCase {
    void (*proxy)(void*);
    // The actor's index in the block follows from the return value ahead of it: 0 when nothing is
    // returned, 1 after a single word, 3 after a vector.
    int objectSlot;
    // The name exactly as the error message gives it, including the ostrel_ prefix where the
    // method has one.
    const char* method;
  };
  const SCase cases[] = {
      {CActorBase_isEnabled_proxy, 1, "isEnabled"},
      {CActorBase_ostrel_wasVisible_proxy, 1, "ostrel_wasVisible"},
      {CActorBase_startTrackedEffect_proxy, 1, "startTrackedEffect"},
      {CActorBase_setDamageFilterEvent_proxy, 0, "setDamageFilterEvent"},
      {CActorBase_enable_proxy, 0, "enable"},
      {CActorBase_ostrel_warpTo_proxy, 0, "ostrel_warpTo"},
      {CActorBase_warpToActor_proxy, 0, "warpToActor"},
      {CActorBase_ostrel_getPos_proxy, 3, "ostrel_getPos"},
      {CActorBase_ostrel_getOrient_proxy, 3, "ostrel_getOrient"},
      {CActorBase_ostrel_b2w_proxy, 3, "ostrel_b2w"},
      {CActorBase_ostrel_w2i_proxy, 3, "ostrel_w2i"},
      {CActorBase_getBoundsCenter_proxy, 3, "getBoundsCenter"},
      {CActorBase_getBoundingSphereRadius_proxy, 1, "getBoundingSphereRadius"},
      {CActorBase_ostrel_getRoom_proxy, 1, "ostrel_getRoom"},
      {CActorBase_attachToActor_proxy, 0, "attachToActor"},
      {CActorBase_attachToActorTag_proxy, 0, "attachToActorTag"},
      {CActorBase_detachMe_proxy, 0, "detachMe"},
      {CActorBase_getAttachParent_proxy, 1, "getAttachParent"},
      {CActorBase_getFirstAttachedChild_proxy, 1, "getFirstAttachedChild"},
      {CActorBase_getNextAttachedSibling_proxy, 1, "getNextAttachedSibling"},
      {CActorBase_whoIsCarryingMe_proxy, 1, "whoIsCarryingMe"},
      {CActorBase_ostrel_isOfType_proxy, 1, "ostrel_isOfType"},
      {CActorBase_isHidden_proxy, 1, "isHidden"},
      {CActorBase_getName_proxy, 1, "getName"},
      {CActorBase_getInertialVelocity_proxy, 3, "getInertialVelocity"},
      {CActorBase_getBodyVelocity_proxy, 3, "getBodyVelocity"},
      {CActorBase_ostrel_getHurt_proxy, 0, "ostrel_getHurt"},
      {CActorBase_positionAttachedActors_proxy, 0, "positionAttachedActors"},
      {CActorBase_setProcessRadius_proxy, 0, "setProcessRadius"},
  };
  // Null, a word that is no entity, and an actor destroyed since.
  CActor* gone = make("Gone", kZeroVector, CEulerAngles(0, 0, 0));
  // The address is turned into a word while the actor still exists, since the pointer's value may
  // not be used after the delete.
  const uint32_t goneWord = word(gone);
  deleteActor(gone);
  for (const SCase& c : cases)
    for (uint32_t object : {0u, 0x12345678u, goneWord}) {
      // Reset for every call, so that the -10 must come from this one and not from the case before
      // it.
      OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
      // Eight zeroed words hold the largest block among the cases, the seven of warpTo, and leave
      // every argument other than the actor at zero.
      uint32_t block[8] = {};
      block[c.objectSlot] = object;
      c.proxy(block);
      EXPECT_EQ(scriptError(), -10) << c.method;
      EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
                   (std::string("CActorBase::") + c.method + " - called on NULL object").c_str());
    }
  CActor* actor = make("Here", kZeroVector, CEulerAngles(0, 0, 0));
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  // The actor is valid and the destination is null, which is reported with a message of its own
  // that names the missing argument.
  uint32_t warp[2] = {word(actor), 0};
  CActorBase_warpToActor_proxy(warp);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "CActor::warpToActor - passed a NULL destActor");
}

}  // namespace

namespace {

// A parent whose "hand" tag has a transform that is not finite, as a damaged model's may.
class CActorWithBrokenTag : public CActor {
 public:
  bool getTagToBodyMatrix(const char* tag, CXForm* transform) override {
    if (std::strcmp(tag, "hand") != 0) return false;
    // Starting from the identity leaves the rotation sound, so the x translation in m[3][0] is the
    // only value that can be other than finite.
    transform->identity();
    // One foot along the parent's x axis, or nowhere.
    transform->m[3][0] = m_bBroken ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
    return true;
  }
  bool m_bBroken = true;
};

TEST_F(CActorBaseScriptTest, AnOffsetThatIsNotFiniteIsInvalid) {
  // make builds a plain CActor, so its steps are repeated here for the class that overrides the
  // tag.
  CActorWithBrokenTag* parent = new CActorWithBrokenTag;
  parent->setName("Broken");
  m_poGame->addActorToList(parent);
  parent->setupUngracefully();
  CActor* child = make("Held", CVector(5, 0, 0), CEulerAngles(0, 0, 0));
  struct SCase {
    uint32_t keep;
    bool broken;
    CVector expectedAfterMove;
  };
  const SCase cases[] = {
      // The offset is dropped; the tag still gives no place, so the child goes to the origin
      // rather than to no place at all.
      {1, true, kZeroVector},
      {0, true, kZeroVector},        // not moved onto a tag with no place
      {0, false, CVector(3, 0, 0)},  // a sound tag: onto the tag, then with it
  };
  for (const SCase& c : cases) {
    parent->m_bBroken = c.broken;
    // The case before left the parent moved and the child attached. Both are put back, and the
    // child is detached before it is placed, so that each case starts with the parent at the
    // origin and a free child at x = 5.
    parent->warpToEulerAngles(kZeroVector, CEulerAngles(0, 0, 0));
    child->detachMe();
    child->warpToEulerAngles(CVector(5, 0, 0), CEulerAngles(0, 0, 0));
    uint32_t attach[4] = {word(child), word(parent), scriptStringWord("hand", 0), c.keep};
    CActorBase_attachToActorTag_proxy(attach);
    const CXForm& offset = child->getAttachOffset();
    // The stored offset is checked before the parent moves, because a NaN kept in it would spread
    // to the child's place on each later update.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(offset.m[r][k])) << c.keep << c.broken;
    // With a sound tag the child ends at the parent's 2 plus the tag's 1, which is x = 3. With a
    // broken one it is expected at the origin wherever the parent goes.
    parent->warpToEulerAngles(CVector(2, 0, 0), CEulerAngles(0, 0, 0));
    expectNear(child->getWorldPosition(), c.expectedAfterMove, "after the parent moved");
    // The position can be finite while the rotation is not, so the orientation gets a check of its
    // own.
    EXPECT_TRUE(std::isfinite(child->getOrientationMatrix().m[0][0]));
  }
  EXPECT_EQ(scriptError(), 0);
}

}  // namespace

