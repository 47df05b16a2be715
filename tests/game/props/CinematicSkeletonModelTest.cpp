// The cut-scene model: named animations from scripts, the master and slave link (what
// refuses it, the slave playing at the master's frame on the master's "sync" tag, the
// priorities and the link's end from either side), the signal event, the hero's skin
// taken from the save slot, and the script methods on a null model.
#include "game/props/CinematicSkeletonModel.h"

#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimation.h"
#include "entity/EntityClassType.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "game/flow/PersistentData.h"
#include "game/actors/CharacterInfoVariant.h"
#include "tests/game/props/PropFixture.h"
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The count sits in a function-local static because the script machine is handed a plain function
// pointer, which has no fixture object to write to. It lives on from test to test, so SetUp has to
// zero it.
int& csmSignals() {
  static int count = 0;
  return count;
}
void csmSignalRecorder_proxy(void*) { ++csmSignals(); }

// Gives each test a disc with a second, smaller skeleton, the model class registered with the
// script machine, and save data of its own behind the global pointer. makeModel takes a model
// through its whole set-up, and playing and frame read channel 0, where the tests look for what a
// call changed. Tests that must fill in more fields before the set-up, or expect it to fail, build
// their model by hand.
class CinematicSkeletonModelTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    // A second skeleton without "throw", for a partner that lacks the animation.
    m_disc.write("skeletal/switch.skb", writeSkeletonFile(switchSkeletonFile({"idle"})));
    m_disc.write("skeletal/switch.bfm", writeDeformableModel(switchModelFile()));
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
    CCinematicSkeletonModel::initClass(gActorClassRegistry);
    // The signature has to agree with the text a test later puts in the event, "void
    // csmSignal(int)". The proxy ignores the argument, so a test sees how often the event was
    // raised and not with what value.
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void csmSignal(int a)", csmSignalRecorder_proxy);
    csmSignals() = 0;
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
  }
  // The global pointer goes back before the fixture is destroyed, since m_oData is a member and
  // the pointer would otherwise dangle into the next test.
  void TearDown() override {
    gPersistentData = m_poPreviousData;
    CPropFixture::TearDown();
  }
  // The name, model and place are set and the actor is listed before setup runs. A failed set-up
  // is noted with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value, so the caller still gets the model.
  CCinematicSkeletonModel* makeModel(const char* model, const CVector& at = CVector(0, 0, 0)) {
    CCinematicSkeletonModel* m = new CCinematicSkeletonModel;
    m->setName("Model");
    m->modelInstance.setModelName(model);
    m->setWorldPosition(at);
    m_poGame->addActorToList(m);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(m->setup(error, warnings)) << static_cast<const char*>(error);
    return m;
  }
  // The name is copied into a std::string so that comparisons go by text and a value kept from
  // before a call stays as it was.
  static std::string playing(CCinematicSkeletonModel* m) { return m->modelInstance.szAnimation_GetAnimationCurrent(0); }
  static float frame(CCinematicSkeletonModel* m) { return m->modelInstance.getChannel(0).m_frame; }

  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
};

// All the rows run on the same master, so a refusal that left a link or switched the animation
// would also upset the rows after it. The bare model has an empty model name, with which set-up
// still succeeds.
TEST_F(CinematicSkeletonModelTest, SyncWithRefusesAndChangesNothing) {
  CCinematicSkeletonModel* master = makeModel("figure.bfm");
  CCinematicSkeletonModel* other = makeModel("switch.bfm");
  CCinematicSkeletonModel* bare = makeModel("");
  const struct {
    const char* name;
    CCinematicSkeletonModel* partner;
    const char* animation;
  } cases[] = {
      {"no partner", nullptr, "throw"},
      {"a partner without a model", bare, "throw"},
      {"an animation only the master has", other, "throw"},
      {"an animation only the partner has", other, "idle"},
      {"an animation neither has", master, "dance"},
  };
  const std::string before = playing(master);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The null row has no priority to read; its 0 is not compared, as the partner checks below sit
    // under the same condition.
    const int priority = c.partner ? c.partner->getProcessPriority() : 0;
    EXPECT_FALSE(master->syncWith(c.partner, c.animation));
    EXPECT_EQ(master->poGetSlave(), nullptr);
    EXPECT_EQ(playing(master), before);
    if (c.partner) {
      EXPECT_EQ(c.partner->poGetMaster(), nullptr);
      EXPECT_EQ(c.partner->getProcessPriority(), priority);
    }
  }
}

TEST_F(CinematicSkeletonModelTest, TheSlavePlaysAtTheMastersFrameOnItsSyncTag) {
  CCinematicSkeletonModel* master = makeModel("figure.bfm", CVector(5, 0, 5));
  CCinematicSkeletonModel* slave = makeModel("figure.bfm", CVector(-3, 0, 0));
  // The priorities start the wrong way round, 40 for the slave and 60 for the master, so the link
  // has to lift the slave to 60 + 1 = 61 for it to follow its master in the frame.
  slave->setProcessPriority(40);
  master->setProcessPriority(60);
  ASSERT_TRUE(master->syncWith(slave, "throw"));
  EXPECT_EQ(master->poGetSlave(), slave);
  EXPECT_EQ(slave->poGetMaster(), master);
  EXPECT_EQ(slave->getProcessPriority(), 61) << "processed after its master";
  EXPECT_EQ(playing(slave), "throw");
  // The master goes first and by ten frames while the slave is given the time of one. Equal frames
  // can then come from the link alone, and the check above zero rules out that both stood still.
  master->process(kFrame * 10.0f);
  slave->process(kFrame);
  EXPECT_NEAR(frame(slave), frame(master), 1e-4f);
  EXPECT_GT(frame(master), 0.0f);
  // The slave began at x -3, z 0. The master stands at (5, 0, 5) and the tag lies two feet ahead
  // along z, which gives x 5 and z 5 + 2 = 7.
  EXPECT_NEAR(slave->getWorldPosition().x, 5.0f, 1e-3f);
  EXPECT_NEAR(slave->getWorldPosition().z, 7.0f, 1e-3f) << "on the tag two feet ahead of the master";
  slave->stopSync();
  EXPECT_EQ(master->poGetSlave(), nullptr);
  EXPECT_EQ(slave->poGetMaster(), nullptr);
}

// "walk" takes the slave's frame from the master but moves it nowhere, so its place is compared
// exactly. The link is ended from the master's side here, and the priority the link had
// overwritten must return to the 40 set before it.
TEST_F(CinematicSkeletonModelTest, WithoutASyncTagTheSlaveKeepsItsPlaceAndTheMasterEndsTheLink) {
  CCinematicSkeletonModel* master = makeModel("figure.bfm", CVector(5, 0, 5));
  CCinematicSkeletonModel* slave = makeModel("figure.bfm", CVector(-3, 0, 0));
  slave->setProcessPriority(40);
  ASSERT_TRUE(master->syncWith(slave, "walk"));
  master->process(kFrame * 7.0f);
  slave->process(kFrame);
  EXPECT_NEAR(frame(slave), frame(master), 1e-4f);
  EXPECT_EQ(slave->getWorldPosition(), CVector(-3, 0, 0));
  master->stopSync();
  EXPECT_EQ(slave->getProcessPriority(), 40) << "its own priority back";
  EXPECT_EQ(slave->poGetMaster(), nullptr);
  EXPECT_EQ(master->poGetSlave(), nullptr);
}

TEST_F(CinematicSkeletonModelTest, AModelThatGoesLeavesNoLinkBehind) {
  CCinematicSkeletonModel* master = makeModel("figure.bfm");
  CCinematicSkeletonModel* slave = makeModel("figure.bfm");
  ASSERT_TRUE(master->syncWith(slave, "walk"));
  // The master leaves the game's list before it is deleted, so the list is not left holding a dead
  // actor.
  m_poGame->removeActorFromList(master);
  master->deleteThis();
  EXPECT_EQ(slave->poGetMaster(), nullptr);
  // If the slave still held its master, this step would follow a pointer to a deleted object.
  slave->process(kFrame);
}

TEST_F(CinematicSkeletonModelTest, SetAnimationPlaysAKnownNameOnly) {
  CCinematicSkeletonModel* m = makeModel("figure.bfm");
  EXPECT_EQ(playing(m), "walk") << "animation 1 after set-up";
  m->setAnimation("dance");
  EXPECT_EQ(playing(m), "walk");
  m->setAnimation("hold");
  EXPECT_EQ(playing(m), "hold");
}

TEST_F(CinematicSkeletonModelTest, SignalOneRaisesTheSignalEvent) {
  // Built by hand because the event's text has to be in place before setup, which makeModel runs
  // at once.
  CCinematicSkeletonModel* m = new CCinematicSkeletonModel;
  m->setName("Signaller");
  m->modelInstance.setModelName("figure.bfm");
  m->eventToRaiseAtSignal.setData("void csmSignal(int)");
  m_poGame->addActorToList(m);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(m->setup(error, warnings)) << static_cast<const char*>(error);
  SAnimationEvent event;
  event.m_kind = 0;
  // Of the indices 2, 1 and 0 one may raise the event. A handler that ignored the index would
  // count 3, and one that took every nonzero index would count 2.
  for (int value : {2, 1, 0}) {
    event.m_index = value;
    m->animationEventHandler(&event);
  }
  EXPECT_EQ(csmSignals(), 1);
}

TEST_F(CinematicSkeletonModelTest, TheHerosSkinComesFromTheSaveSlot) {
  DynamicString expected;
  // The expected file name is asked of the same save data that gPersistentData points at, so the
  // test does not depend on which skin a fresh slot holds.
  m_oData.vGetHarvikCit(expected);
  // The two paths differ in skin folder and in letter case, and both must be taken for the hero.
  for (const char* model : {"characters\\pcs\\zarn_default\\zarn_default.dfm",
                            "CHARACTERS\\PCS\\ZARN_TIGHTS\\ZARN_TIGHTS.DFM"}) {
    SCOPED_TRACE(model);
    CCinematicSkeletonModel* m = new CCinematicSkeletonModel;
    m->setName("Hero double");
    m->modelInstance.setModelName(model);
    m_poGame->addActorToList(m);
    DynamicString error;
    CStrList warnings;
    m->setup(error, warnings);  // the slot's character info is not on this disc
    EXPECT_STREQ(static_cast<const char*>(m->charInfoFilename), static_cast<const char*>(expected));
  }
  CCinematicSkeletonModel* other = makeModel("figure.bfm");
  EXPECT_TRUE(other->charInfoFilename.isEmpty()) << "any other model keeps its own";
}

TEST_F(CinematicSkeletonModelTest, AVariantsModelIsShownAndAClothModeItCannotStepIsRefused) {
  SCharacterInfoDesc info;
  info.name = "statue";
  // Both variants share the model and the part and differ in the cloth flag alone, 0 against 7, so
  // the refusal of "odd" can be put down to the flag.
  for (const char* name : {"plain", "odd"}) {
    SCharacterVariantDesc variant;
    variant.name = name;
    variant.modelName = "figure.bfm";
    variant.parts.resize(1);
    variant.parts[0].name = "torso";
    variant.clothFlag = std::string(name) == "odd" ? 7u : 0u;
    info.variants.push_back(variant);
  }
  // The disc holds the written form, data/chars/statue.cib, while the models below ask for
  // chars\statue.cit; the set-up has to get from one name to the other.
  m_disc.write("data/chars/statue.cib", writeCharacterInfo(info));
  const struct {
    const char* variant;
    bool bSetUp;
    const char* error;
  } cases[] = {
      {"plain", true, ""},
      {"odd", false, "CCinematicSkeletonModel::setup - Don't know how to handle cloth sim mode 7"},
      {"missing", false, "Error finding variant 'missing' in cit file 'chars\\statue.cit'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    CCinematicSkeletonModel* m = new CCinematicSkeletonModel;
    m->setName("Statue");
    m->charInfoFilename = "chars\\statue.cit";
    m->charInfoVariantName = c.variant;
    m_poGame->addActorToList(m);
    DynamicString error;
    CStrList warnings;
    EXPECT_EQ(m->setup(error, warnings), c.bSetUp);
    EXPECT_STREQ(static_cast<const char*>(error), c.error);
    if (c.bSetUp) {
      ASSERT_NE(m->getVariant(), nullptr);
      EXPECT_STREQ(m->getVariant()->getName(), "plain");
      // No model name was set on this instance, so an animation playing here shows that the
      // variant supplied the model.
      EXPECT_EQ(playing(m), "walk");
    }
  }
}

// The lever with its timer light behind glass: one packet of an opaque material, one of a
// translucent one.
SDeformableModelDesc glassLeverModel() {
  SDeformableModelDesc model = switchModelFile();
  SModelMaterialRef glass = plainModelMaterial("");
  glass.body.blendType = 1;
  model.materials.push_back(glass);
  // The packet is copied whole before its parts are divided, so the light keeps the lever's
  // geometry and bones and differs in material and parts. Material index 1 is the glass pushed
  // just above, which holds while switchModelFile brings a single material.
  SBonePacketWriterDesc light = model.lods[0].packets[0];
  light.materialIndex = 1;
  light.parts = {kPartTimer};
  model.lods[0].packets[0].parts = {kPartLever, kPartBase, kPartDead, kPartConst};
  model.lods[0].packets.push_back(light);
  return model;
}

const SDeformableModelDisplayListData* drawData(const CDisplayListNode& node) {
  return static_cast<const SDeformableModelDisplayListData*>(node.m_pUserData);
}

// The flag is reached through the property registry: the property turns the actor into the address
// of its field, and the cast is right as long as that field is a bool.
void castShadows(CCinematicSkeletonModel* m, bool bCast) {
  *static_cast<bool*>(CActorBase::registryEntry().findPropertyByTag("castShadows")->getAs_void(m)) = bCast;
}

TEST_F(CinematicSkeletonModelTest, OpaqueAndTranslucentMaterialsDrawAsTwoLinkedNodes) {
  m_disc.write("skeletal/glass.bfm", writeDeformableModel(glassLeverModel()));
  CCinematicSkeletonModel* m = makeModel("glass.bfm");
  CDisplayList list;
  const int savedFrame = gFrameNumber;
  for (bool bCast : {true, false}) {
    SCOPED_TRACE(bCast ? "casting shadows" : "no shadows");
    castShadows(m, bCast);
    list.reset();
    // A new frame number for each pass makes wasVisible(0) speak of this pass and not of a stamp
    // left by the one before.
    ++gFrameNumber;
    CDisplayListNode* node = m->addToDisplayList(list);
    ASSERT_EQ(list.m_nNodeCount, 2);
    const CDisplayListNode& opaque = list.m_aoNodes[0];
    const CDisplayListNode& glass = list.m_aoNodes[1];
    EXPECT_EQ(node, &opaque) << "the opaque node comes first";
    // Masking both bits and comparing with one also fails a node that carries the two together.
    EXPECT_EQ(opaque.m_nFlags & (kNodeOpaque | kNodeTransparent), kNodeOpaque);
    EXPECT_EQ(glass.m_nFlags & (kNodeOpaque | kNodeTransparent), kNodeTransparent);
    EXPECT_EQ((opaque.m_nFlags & kNodeShadowCaster) != 0, bCast);
    EXPECT_EQ(glass.m_nFlags & kNodeShadowCaster, 0u) << "only the first node casts";
    ASSERT_EQ(drawData(opaque)->m_packetCount, 1);
    ASSERT_EQ(drawData(glass)->m_packetCount, 1);
    // The addresses are compared, so the draw data must point at the model's own packets and not
    // at copies.
    EXPECT_EQ(drawData(opaque)->m_packets[0], &m->modelInstance.getModelPtr()->getLod(0).m_packets[0]);
    EXPECT_EQ(drawData(glass)->m_packets[0], &m->modelInstance.getModelPtr()->getLod(0).m_packets[1]);
    EXPECT_EQ(drawData(glass)->m_matrices, drawData(opaque)->m_matrices) << "linked: one pose for both passes";
    EXPECT_EQ(glass.m_pUserData2, opaque.m_pUserData2);
    EXPECT_TRUE(m->wasVisible(0));
  }

  // Out of sight: no node, and the frame is not stamped as drawn.
  list.reset();
  // Without the step the stamp from the last pass would still count as the current frame, and
  // wasVisible(0) would be true though nothing was drawn.
  ++gFrameNumber;
  list.m_oVisibleClipVolume.setToBox(CBoundingBox3D(CVector(100, 100, 100), CVector(101, 101, 101)));
  EXPECT_EQ(m->addToDisplayList(list), nullptr);
  EXPECT_EQ(list.m_nNodeCount, 0);
  EXPECT_FALSE(m->wasVisible(0));

  // A model of opaque materials alone draws one node, which carries the shadow flag.
  CCinematicSkeletonModel* plain = makeModel("switch.bfm");
  castShadows(plain, true);
  // The reset has to lift the far clip box as well, or this model at the origin would be culled
  // like the last one.
  list.reset();
  CDisplayListNode* node = plain->addToDisplayList(list);
  ASSERT_EQ(list.m_nNodeCount, 1);
  EXPECT_EQ(node, &list.m_aoNodes[0]);
  EXPECT_EQ(node->m_nFlags & (kNodeOpaque | kNodeTransparent | kNodeShadowCaster), kNodeOpaque | kNodeShadowCaster);
  gFrameNumber = savedFrame;
}

TEST_F(CinematicSkeletonModelTest, ScriptMethodsOnANullModelReport) {
  const char* const cases[][2] = {
      {"void CCinematicSkeletonModel::setAnimation{@CCinematicSkeletonModel}(string)",
       "CCinematicSkeletonModel::setAnimation - called on NULL object"},
      {"bool CCinematicSkeletonModel::syncWith{@CCinematicSkeletonModel}(@CCinematicSkeletonModel,string)",
       "CCinematicSkeletonModel::syncWith - called on NULL object"},
      {"void CCinematicSkeletonModel::stopSync{@CCinematicSkeletonModel}()",
       "CCinematicSkeletonModel::stopSync - called on NULL object"},
  };
  // The whole message is compared, so a method that reports under another's name fails.
  for (const auto& c : cases) EXPECT_EQ(nullCall(c[0]), c[1]);
}

}  // namespace
