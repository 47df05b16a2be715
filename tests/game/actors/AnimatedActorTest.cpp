// The animated actor: its default model, set-up that binds the model and becomes its
// poser, the model from a character info variant, the variant name as level text, playing
// by name and by index with their fall-backs, the script's playing and lengths, the frame
// that neither poses nor advances at dt 0, queries that pass through it, the capsule, the
// camera-shake signal, and effect events with their chance.
#include "anim/CharacterInfoManager.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/AnimatedActor.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/flow/GameView.h"
#include "render/DisplayList.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tools/CharacterInfoWriter.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The smallest placeable animated actor.
class CAnimatedActorUnderTest : public CAnimatedActor {
 public:
  // The registry entry below holds this as its factory. Whoever calls it owns the new actor until
  // it is handed to a game's actor list.
  static CEntity* create() { return new CAnimatedActorUnderTest; }
  static CEntityClassType& registryEntry() {
    // Built on the first call. Evaluating the parent argument builds CAnimatedActor's entry before
    // this one, so the order in which tests ask for the entries does not matter.
    static CEntityClassType type("CAnimatedActorUnderTest", create, nullptr, 1, &CAnimatedActor::registryEntry(),
                                 sizeof(CAnimatedActorUnderTest), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Counts calls instead of doing work, so a test can require that set-up runs it exactly once.
  void init() override { ++m_nInits; }
  void castShadows(bool bCasts) { m_bCastShadows = bCasts; }
  int m_nInits = 0;
};

class AnimatedActor : public CGameModelFixture {
 protected:
  // The model name has to be set before setup, which reads it to cache the model. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value, so the actor comes
  // back even when set-up failed.
  CAnimatedActorUnderTest* makeFigure() {
    CAnimatedActorUnderTest* actor = new CAnimatedActorUnderTest;
    actor->setName("Figure");
    actor->modelFileName = "figure.bfm";
    m_poGame->addActorToList(actor);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(actor->setup(error, warnings)) << static_cast<const char*>(error);
    return actor;
  }
  // Returns a reference to the live blend channel 0, not a copy, so calling it again after a play
  // or a process shows the new state. The actor needs its model instance first.
  static const CBlendChannel& channel(CAnimatedActor* actor) {
    return *actor->poGetGameModelInstance()->poAnimation_GetBlendChannel(0);
  }
};

TEST_F(AnimatedActor, DefaultsAndSetUp) {
  CAnimatedActorUnderTest bare;
  EXPECT_STREQ(bare.modelFileName, "placeholder.dfm");
  EXPECT_TRUE(bare.charInfoFilename.isEmpty());
  CAnimatedActorUnderTest* actor = makeFigure();
  EXPECT_EQ(actor->m_nInits, 1) << "set-up ends with the subclass's init";
  ASSERT_NE(actor->getDFMInstancePtr()->getModelPtr(), nullptr);
  // The cast turns the actor pointer into its poser base, so that both sides of the comparison
  // have the same pointer type.
  EXPECT_EQ(actor->getDFMInstancePtr()->getPoser(), static_cast<IDeformableModelPoser*>(actor));
  CCollisionInfo query;
  query.setupRay(CVector(0, 1, -5), CVector(0, 1, 5));
  EXPECT_FALSE(actor->collideWithMe(query)) << "queries pass through";
  EXPECT_TRUE(actor->bHasAnimation("walk"));
  EXPECT_FALSE(actor->bHasAnimation("missing"));

  // The failing actor goes through the same steps as makeFigure, so the model name is the
  // difference that makes set-up fail.
  CAnimatedActorUnderTest* broken = new CAnimatedActorUnderTest;
  broken->modelFileName = "nothing_here.bfm";
  m_poGame->addActorToList(broken);
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(broken->setup(error, warnings)) << "a model that cannot be cached fails set-up";
}

TEST_F(AnimatedActor, PlaysByNameAndIndexWithTheirFallBacks) {
  CAnimatedActorUnderTest* actor = makeFigure();
  struct SCase {
    const char* name;
    std::function<void()> play;
    int animation;
    int next;
  };
  // The rows run in order on one actor, each starting from what the row before left playing. The
  // negative index expects animation 0, which already plays by then; the next animation going from
  // -3 to -2 is what shows the request was taken. Looping plays expect -3 and the others -2.
  const std::vector<SCase> cases = {
      {"by name, looping", [&] { actor->playAnimation("walk", true, 0, 1.0f); }, kGameAnimWalk, -3},
      {"by name, holding", [&] { actor->playAnimation("hold", false, 0, 2.0f); }, kGameAnimHold, -2},
      {"a name the skeleton lacks plays the first", [&] { actor->playAnimation("missing", true, 0, 1.0f); }, 0, -3},
      {"a negative index plays the first", [&] { actor->playAnimation(-4, false, 0, 1.0f); }, 0, -2},
      {"a request below 0 becomes 1", [&] { actor->setAnimation(-5, 0.0f, 0.0f, 0); }, 1, -1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.play();
    EXPECT_EQ(channel(actor).m_animation, c.animation);
    // In the table a next of -1 means "not checked"; it is not a value expected in the channel.
    if (c.next != -1) {
      EXPECT_EQ(channel(actor).m_nextAnimation, c.next);
    }
  }
  // Played again because the later rows have replaced the earlier hold at speed 2.
  actor->playAnimation("hold", false, 0, 2.0f);
  EXPECT_FLOAT_EQ(channel(actor).m_speed, 2.0f);
}

TEST_F(AnimatedActor, TheModelOfACharacterInfoVariant) {
  SCharacterInfoDesc info;
  info.name = "statue";
  // Both variants use the same model, so the model name cannot tell them apart; the cases below
  // compare the variant's name instead.
  for (const char* name : {"standard", "heavy"}) {
    SCharacterVariantDesc variant;
    variant.name = name;
    variant.modelName = "figure.bfm";
    variant.parts.resize(1);
    variant.parts[0].name = "torso";
    info.variants.push_back(variant);
  }
  // The actors ask for chars\statue.cit, and set-up finds this binary file under data/chars with
  // the extension cib. The error text in the last case still quotes the name as the actor gave it.
  m_disc.write("data/chars/statue.cib", writeCharacterInfo(info));
  struct SCase {
    const char* variant;
    bool bSetUp;
    const char* chosen;  // null: any
    const char* error;
  } const cases[] = {
      {"heavy", true, "heavy", ""},
      {"standard", true, "standard", ""},
      {"RANDOM", true, nullptr, ""},
      {"", true, nullptr, ""},
      {"light", false, nullptr, "Error finding variant 'light' in cit file 'chars\\statue.cit'"},
  };
  // Every case gets a new actor, so a variant chosen by one case cannot stand in for the choice of
  // the next.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.variant);
    CAnimatedActorUnderTest* actor = new CAnimatedActorUnderTest;
    // A model of this name cannot be cached, so a set-up that succeeds must have taken its model
    // from the variant.
    actor->modelFileName = "nothing_here.bfm";
    actor->charInfoFilename = "chars\\statue.cit";
    actor->charInfoVariantName = c.variant;
    m_poGame->addActorToList(actor);
    DynamicString error;
    CStrList warnings;
    ASSERT_EQ(actor->setup(error, warnings), c.bSetUp) << static_cast<const char*>(error);
    // Checked for the successes too: they must leave the error text empty.
    EXPECT_STREQ(error, c.error);
    // A failed set-up chose no variant, so there is nothing further to compare.
    if (!c.bSetUp) continue;
    ASSERT_NE(actor->getVariant(), nullptr);
    if (c.chosen) {
      EXPECT_STREQ(actor->getVariant()->getName(), c.chosen);
    }
    EXPECT_STREQ(actor->getDFMInstancePtr()->getModelName(), "figure.bfm") << "the variant's model, not the file's";
    EXPECT_EQ(actor->m_nInits, 1);
  }
  // The variant name stays at its default, "standard", so the missing character info file is what
  // makes this set-up fail.
  CAnimatedActorUnderTest* lost = new CAnimatedActorUnderTest;
  lost->charInfoFilename = "chars\\nobody.cit";
  m_poGame->addActorToList(lost);
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(lost->setup(error, warnings)) << "a character info that cannot be loaded";
  CCharacterInfoManager::kill();
}

TEST_F(AnimatedActor, LevelsPlaceOnlyTheClassesBuiltOnAnAnimatedActor) {
  // Classes are registered from the ancestors down: the base classes, then CAnimatedActor, then
  // the class under test, whose entry names CAnimatedActor as its parent.
  registerActorAncestors();
  // The properties are set up only when registerClass returns true, so a registration that returns
  // false does not run initProperties again.
  if (CAnimatedActor::registryEntry().registerClass(gActorClassRegistry))
    CAnimatedActor::initProperties(CAnimatedActor::registryEntry());
  CAnimatedActorUnderTest::registryEntry().registerClass(gActorClassRegistry);
  // With no factory the registry has nothing to call for this class, so the creation by name below
  // must return null and give a reason.
  EXPECT_EQ(CAnimatedActor::registryEntry().getFactory(), nullptr);
  DynamicString error;
  EXPECT_EQ(gActorClassRegistry->createByClassName("CAnimatedActor", error), nullptr);
  EXPECT_STRNE(static_cast<const char*>(error), "") << "the plain class is refused with its reason";
  CEntity* made = gActorClassRegistry->createByClassName("CAnimatedActorUnderTest", error);
  ASSERT_NE(made, nullptr) << static_cast<const char*>(error);
  EXPECT_NE(dynamic_cast<CAnimatedActor*>(made), nullptr);
  // The actor was never added to the game's list, so the test owns it and deletes it.
  delete made;
}

TEST_F(AnimatedActor, TheVariantNameTravelsAsLevelText) {
  CAnimatedActorUnderTest actor;
  EXPECT_STREQ(actor.charInfoVariantName, "standard");
  // The key is in capitals and the value in quotes on purpose: reading must ignore the key's case
  // and drop the quotes. Writing gives the key back as charInfoVariantName with a bare value, as
  // the last check shows.
  const std::string text = "<Statue>\nCHARINFOVARIANTNAME = \"heavy\"\n</Statue>\n";
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  // Opens the block first, so that readText starts at the properties inside it.
  ASSERT_TRUE(reader.beginBlock("Statue", error));
  ASSERT_TRUE(actor.readText(reader, error)) << static_cast<const char*>(error);
  EXPECT_STREQ(actor.charInfoVariantName, "heavy");
  COutStreamMemory out;
  {
    // The writer lives in its own scope and is gone before the stream's buffer is read.
    CWriter writer(out);
    ASSERT_TRUE(writer.beginBlock("Statue", error));
    ASSERT_TRUE(actor.writeText(writer, error)) << static_cast<const char*>(error);
    ASSERT_TRUE(writer.endBlock(error));
  }
  // Built from pointer and length, so the buffer need not end in a zero.
  const std::string written(out.getBuffer(), out.getLength());
  EXPECT_NE(written.find("charInfoVariantName = heavy"), std::string::npos) << written;
}

TEST_F(AnimatedActor, TheCapsuleStartsEmptyAndPartsNameTheirBones) {
  CAnimatedActorUnderTest bare;
  EXPECT_EQ(bare.getCapsuleRadius(), 0.0f);
  EXPECT_EQ(bare.getCapsuleHeight(), 0.0f);
  EXPECT_EQ(bare.getCollisionRadius(), 0.0f);
  EXPECT_EQ(bare.boneForPart(0), -1) << "no model yet";
  CAnimatedActorUnderTest* actor = makeFigure();
  // In this figure a part's bone index is one above its part index: part 0 is on bone 1, part 2 on
  // bone 3. Part 3 is past the last part and gives -1, the same answer as having no model.
  EXPECT_EQ(actor->boneForPart(0), 1);
  EXPECT_EQ(actor->boneForPart(2), 3);
  EXPECT_EQ(actor->boneForPart(3), -1);
}

TEST_F(AnimatedActor, TheScriptPlaysByNameWithoutRestartingAndMeasuresLengths) {
  CAnimatedActorUnderTest* actor = makeFigure();
  actor->ostrel_setAnimation("walk");
  EXPECT_EQ(channel(actor).m_animation, kGameAnimWalk);
  // Moves the animation off its first frame, since a restart could not be seen while the frame was
  // still 0.
  actor->process(0.25f);
  const float frame = channel(actor).m_frame;
  EXPECT_GT(frame, 0.0f);
  actor->ostrel_setAnimation("walk");
  EXPECT_FLOAT_EQ(channel(actor).m_frame, frame) << "what channel 0 already plays is not restarted";
  // This differs from playAnimation, which falls back to the first animation for an unknown name;
  // the script's call leaves walk playing.
  actor->ostrel_setAnimation("missing");
  EXPECT_EQ(channel(actor).m_animation, kGameAnimWalk) << "a name the skeleton lacks does nothing";
  // The length counts the steps between frames, not the frames: 31 frames make 30 steps, and 30 /
  // 30 is 1 second.
  EXPECT_FLOAT_EQ(actor->getAnimationLength("walk"), 1.0f) << "31 frames at 30 a second";
  EXPECT_FLOAT_EQ(actor->getAnimationLength("missing"), 0.0f);
}

TEST_F(AnimatedActor, SignalNineOhThreeShakesEveryView) {
  // The view list is global, so all of its slots and the count are saved before the test puts its
  // own view in slot 0.
  CGameView* saved[kMaxGameViews];
  for (int i = 0; i < kMaxGameViews; ++i) saved[i] = gGameViewList[i];
  const int savedCount = gGameViewCount;
  std::unique_ptr<CGameView> view(new CGameView);
  gGameViewList[0] = view.get();
  gGameViewCount = 1;
  // The actor is neither set up nor in a game; the camera-shake signal has to work without a
  // model.
  CAnimatedActorUnderTest actor;
  SAnimationEvent other;
  other.m_kind = 0;
  other.m_index = 7;
  actor.animationEventHandler(&other);
  EXPECT_FLOAT_EQ(view->m_oGameShaker.m_fStrength, 0.0f) << "other signals do nothing here";
  // A copy that differs from the first event in its index alone, so 903 must be what starts the
  // shake.
  SAnimationEvent shake = other;
  shake.m_index = 903;
  actor.animationEventHandler(&shake);
  EXPECT_FLOAT_EQ(view->m_oGameShaker.m_fStrength, 0.1f);
  EXPECT_FLOAT_EQ(view->m_oGameShaker.m_fDuration, 1.0f);
  // The list is restored before the unique_ptr deletes the view at the end of the test, so no slot
  // is left pointing at it. The checks above are EXPECTs, so a failed one still reaches this
  // point.
  for (int i = 0; i < kMaxGameViews; ++i) gGameViewList[i] = saved[i];
  gGameViewCount = savedCount;
}

// Effect events over the effect manager: each event that plays starts one instance.
class AnimatedActorEffects : public AnimatedActor {
 protected:
  void SetUp() override {
    AnimatedActor::SetUp();
    // Both effect files are on the disc before init and cacheEffect run, so either call can find
    // them there.
    m_disc.write("fx/placeholder.lxb", writeEffectFile(plainLxbEffect()));
    m_disc.write("fx/dust.lxb", writeEffectFile(plainLxbEffect(5.0f)));
    gLumivex.init();
    gProcessVFX = true;
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(gLumivex.cacheEffect("dust", error, warnings)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the effect manager goes while the game and disc of
    // the base fixture still exist.
    gLumivex.kill();
    AnimatedActor::TearDown();
  }
  // The serial the next started instance will take is one past a probe's.
  static int probeSerial() {
    // The low 16 bits of a handle are the serial, the bits above them the slot. The probe is
    // killed at once, but its serial stays used. With probes of 10 before and 14 after, the
    // instances between them have serials 11, 12 and 13.
    const LumivexHandle probe = gLumivex.startEffect("dust", 0, true);
    gLumivex.killEffect(probe);
    return probe & 0xffff;
  }
  // The instances started with serials strictly between the two.
  static std::vector<CEffectInstance*> startedBetween(int first, int last) {
    std::vector<CEffectInstance*> out;
    // The slot an instance landed in is not known, so each serial is tried with every slot, and
    // handles that match nothing give null. Serials are the outer loop, so the result is in the
    // order the effects were started, which callers rely on when they index it.
    for (int serial = first + 1; serial < last; ++serial)
      for (int slot = 0; slot < kLumivexMaxInstances; ++slot)
        if (CEffectInstance* instance = gLumivex.getEffectInstanceFromHandle(slot << 16 | serial)) out.push_back(instance);
    return out;
  }
  static SAnimationEvent effectEvent(const SAnimationEffectEventData& data) {
    SAnimationEvent event;
    event.m_kind = SAnimationEvent::kKindEffect;
    // The event keeps a pointer to the data. The data must outlive the event, and a test that
    // edits the data afterwards changes what the event plays.
    event.m_data = &data;
    return event;
  }
};

TEST_F(AnimatedActorEffects, EachEffectPlaysWhenItsSeededChanceHolds) {
  CAnimatedActorUnderTest* actor = makeFigure();
  const CVector at(4, 0, -2);
  actor->setPos(&at, nullptr);
  SAnimationEffectEventData data = {};
  std::strcpy(data.m_effectName, "dust");
  // A bone index of -1 means no bone, which leaves the tag name to decide the place.
  data.m_boneIndex = -1;
  std::strcpy(data.m_tagName, "null");
  const SAnimationEvent event = effectEvent(data);
  const uint32_t saved = gRandomNumber;
  const int kEvents = 24;
  for (float chance : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(chance);
    // The event made above points at this data, so it carries the new chance without being
    // rebuilt.
    data.m_floatParam = chance;
    // The same draws, made here first, say which events play.
    gRandomNumber = 777;
    int expected = 0;
    for (int i = 0; i < kEvents; ++i) expected += bAnimationEventChanceHolds(chance) ? 1 : 0;
    // Rewinds the generator so the handler meets the same draws as the count above. A draw from
    // gRandomNumber made by the probe or by starting an effect would shift the sequence and could
    // break the match at chance 0.5.
    gRandomNumber = 777;
    const int before = probeSerial();
    for (int i = 0; i < kEvents; ++i) actor->animationEventHandler(&event);
    const std::vector<CEffectInstance*> started = startedBetween(before, probeSerial());
    EXPECT_EQ(static_cast<int>(started.size()), expected);
    for (CEffectInstance* instance : started) {
      EXPECT_NEAR(instance->m_position.x, 4.0f, 1e-4f) << "the tag \"null\" is the actor's own place";
      EXPECT_NEAR(instance->m_position.z, -2.0f, 1e-4f);
    }
    // Clears this pass's instances before the next chance starts up to 24 more.
    gLumivex.resetEffectInstances();
  }
  EXPECT_GT(gRandomNumber, 0u);
  gRandomNumber = saved;
}

TEST_F(AnimatedActorEffects, AMissingTagPlacesTheEffectAtTheActorAndNoPlaceStartsNothing) {
  CAnimatedActorUnderTest* actor = makeFigure();
  const CVector at(-3, 1, 6);
  actor->setPos(&at, nullptr);
  SAnimationEffectEventData data = {};
  std::strcpy(data.m_effectName, "dust");
  data.m_floatParam = 1.0f;
  data.m_boneIndex = -1;
  // A tag the model lacks falls back to the actor's own place, unlike the empty tag at the end of
  // the test, which starts nothing.
  std::strcpy(data.m_tagName, "no_such_tag");
  SAnimationEvent event = effectEvent(data);
  int before = probeSerial();
  actor->animationEventHandler(&event);
  std::vector<CEffectInstance*> started = startedBetween(before, probeSerial());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NEAR(started[0]->m_position.x, -3.0f, 1e-4f);
  EXPECT_NEAR(started[0]->m_position.y, 1.0f, 1e-4f);
  EXPECT_NEAR(started[0]->m_position.z, 6.0f, 1e-4f);
  // The tag the figure has: its body matrix places the effect.
  std::strcpy(data.m_tagName, "grip");
  // The new probe takes a later serial than the effect started above, so that effect is left out
  // although nothing has killed it.
  before = probeSerial();
  actor->animationEventHandler(&event);
  started = startedBetween(before, probeSerial());
  ASSERT_EQ(started.size(), 1u);
  // Checks just that the effect moved off the actor's position, which tells the tag's place from
  // the fall-back.
  EXPECT_GT((started[0]->m_position - at).length(), 0.1f);
  // Neither bone nor tag: nothing starts.
  data.m_tagName[0] = 0;
  before = probeSerial();
  actor->animationEventHandler(&event);
  EXPECT_TRUE(startedBetween(before, probeSerial()).empty());
}

// An effect keyed to a bone follows the bone when its event carries the attach flag; one
// placed without it stays where it started. When the actor goes, its model lets the
// following effect go, so the effect never reads a placement that is gone.
TEST_F(AnimatedActorEffects, AnEffectKeyedToABoneMovesWithTheBoneWhenItsEventAttachesIt) {
  CAnimatedActorUnderTest* actor = makeFigure();
  const CVector start(2, 0, 3);
  actor->setPos(&start, nullptr);
  SAnimationEffectEventData data = {};
  std::strcpy(data.m_effectName, "dust");
  data.m_floatParam = 1.0f;
  // The zeroed data leaves the tag name empty, so the bone alone gives the place.
  data.m_boneIndex = 1;
  const SAnimationEvent placed = effectEvent(data);
  SAnimationEvent attached = effectEvent(data);
  // The array is sized before its entry is filled. The flag is found by the hash of its name,
  // computed without regard to case, and its value of 1 turns it on; both events share the same
  // effect data.
  attached.m_userData.n(1);
  attached.m_userData[0].m_nNameHash = computeStringHashIgnoreCase("attach", 0);
  attached.m_userData[0].setInt(1);
  EXPECT_FALSE(placed.bEffectAttached());
  EXPECT_TRUE(attached.bEffectAttached());
  const int before = probeSerial();
  actor->animationEventHandler(&placed);
  actor->animationEventHandler(&attached);
  const std::vector<CEffectInstance*> started = startedBetween(before, probeSerial());
  ASSERT_EQ(started.size(), 2u);
  // This reference belongs to the actor and must not be used once the actor is deleted below.
  const CGameModelInstance& model = *actor->poGetGameModelInstance();
  const CVector boneThen = boneWorldPosition(*actor, model, 1);
  // Both effects begin at the bone; they differ only after the actor moves. started[0] is the
  // placed one and started[1] the attached one, in the order of the two handler calls.
  for (CEffectInstance* instance : started) EXPECT_NEAR((instance->m_position - boneThen).length(), 0.0f, 1e-3f);

  const CVector moved(8, 0, -4);
  actor->setPos(&moved, nullptr);
  // The attached effect takes up the bone's new place when the effects are processed, so this has
  // to come between the move and the checks.
  gLumivex.process(1.0f / 30.0f, 0);
  const CVector boneNow = boneWorldPosition(*actor, model, 1);
  EXPECT_NEAR((started[1]->m_position - boneNow).length(), 0.0f, 1e-3f) << "follows the bone";
  EXPECT_NEAR((started[0]->m_position - boneThen).length(), 0.0f, 1e-3f) << "placed once, it stays";
  EXPECT_EQ(started[1]->m_attachKind, ATTACH_MODEL);

  deleteActor(actor);
  EXPECT_EQ(started[1]->m_attachKind, ATTACH_NONE) << "let go where it stands";
  // Runs one more effect frame with the actor gone; it has to get through without the bone it
  // followed.
  gLumivex.process(1.0f / 30.0f, 0);
}

TEST_F(AnimatedActor, AFrameOfNoTimeNeitherPosesNorAdvances) {
  CAnimatedActorUnderTest* actor = makeFigure();
  actor->playAnimation("hold", false, 0, 1.0f);
  actor->process(0.0f);
  EXPECT_FLOAT_EQ(channel(actor).m_frame, 0.0f);
  actor->process(0.5f);
  // Half a second at 30 frames a second and speed 1 is 15 frames; half a frame of difference is
  // allowed.
  EXPECT_NEAR(channel(actor).m_frame, 15.0f, 0.5f);
}

}  // namespace

namespace {

struct SDrawnNodes {
  int nCalls = 0;
  SDeformableModelDisplayListData* poData = nullptr;
};

// The user data must be the SDrawnNodes given along with the callback. The latest data pointer
// replaces the one before, which is enough for a figure that makes one node.
void noteDrawnNode(CDisplayList&, CDisplayListNode*, SDeformableModelDisplayListData* data, void* userData) {
  SDrawnNodes* drawn = static_cast<SDrawnNodes*>(userData);
  ++drawn->nCalls;
  drawn->poData = data;
}

}  // namespace

TEST_F(AnimatedActor, ItsModelGoesOnTheListAsItsOpaquePassWhichCastsItsShadowWhenItSaysSo) {
  CAnimatedActorUnderTest* actor = makeFigure();
  for (bool bCasts : {false, true}) {
    SCOPED_TRACE(bCasts);
    // Set before the model is added, because the node's flags are checked straight after that
    // call. The same actor serves both passes, so the flag must also be able to change between
    // them.
    actor->castShadows(bCasts);
    CDisplayList list;
    CDisplayListNode* node = actor->addToDisplayList(list);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->m_nFlags & kNodeOpaque, 0u);
    EXPECT_EQ(node->m_nFlags & kNodeTransparent, 0u);
    EXPECT_EQ((node->m_nFlags & kNodeShadowCaster) != 0, bCasts);
    EXPECT_EQ(node->m_poNext, nullptr) << "the figure has no translucent parts: one node";
  }
  // A caller's callback sees each node's render data.
  CDisplayList list;
  SDrawnNodes drawn;
  CDisplayListNode* node = CActor::addDfmInstanceToDisplayListNoTrivialReject(list, actor->getDFMInstancePtr(), actor,
                                                                              noteDrawnNode, &drawn, nullptr);
  ASSERT_NE(node, nullptr);
  // Checked right after the add: the callback runs while the node is being put on the list, not
  // later when the list is drawn.
  EXPECT_EQ(drawn.nCalls, 1);
  EXPECT_EQ(drawn.poData, node->m_pUserData);
  // A null model instance adds no node and returns null.
  EXPECT_EQ(CActor::addDfmInstanceToDisplayList(list, nullptr, actor, nullptr, nullptr, nullptr), nullptr);
}
