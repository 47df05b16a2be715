// The game base's actor lists: unique names, the name index, the recycler's class rule,
// spawning, the process order, the hero, the damage history, and that a deleted actor is
// gone from every list and queue.
#include "game/actors/Character.h"
#include "tests/framework/LevelFixture.h"

#include <string>
#include <vector>

namespace {

// A character class of its own, so that the recycler hands it out by its class name.
class CListedCharacter : public CCharacter {
 public:
  static CEntity* create() { return new CListedCharacter; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CListedCharacter", create, nullptr, 1, &CCharacter::registryEntry(),
                                 sizeof(CListedCharacter), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CActorListTest : public CLevelFixture {
 protected:
  static void SetUpTestSuite() {
    CLevelFixture::SetUpTestSuite();
    for (CEntityClassType* type :
         {&CCharacterBase::registryEntry(), &CCharacter::registryEntry(), &CListedCharacter::registryEntry()})
      type->registerClass(gActorClassRegistry);
  }
  void addActorToList(const char* name) { addActor(name); }
  static void setPriority(CActor* actor, int priority) { actor->setProcessPriority(priority); }
};

TEST_F(CActorListTest, UniqueNamesContinueAfterTheLargestNumber) {
  char name[CActorBase::kNameSize];
  game().makeUniqueActorName(name, "Pickup");
  EXPECT_STREQ(name, "Pickup0");
  addActorToList("Pickup3");
  addActorToList("pickup7");
  game().makeUniqueActorName(name, "Pickup");
  EXPECT_STREQ(name, "Pickup8");

  std::string base(30, 'b');
  addActorToList((base.substr(0, 29) + "9").c_str());
  addActorToList((base + "9").c_str());
  game().makeUniqueActorName(name, base.c_str());
  EXPECT_EQ(std::string(name), base.substr(0, 29) + "10");

  CActor* nameless = new CRecordingActor;
  game().addActorToList(nameless);
  EXPECT_STREQ(nameless->getName(), "RecordingActor0");
}

TEST_F(CActorListTest, TheRecyclerReturnsOnlyTheExactClass) {
  CActor* shot = addActor("Shot");
  shot->setActorFlags(shot->getActorFlags() | CActorBase::kFlagDynamic);
  game().addActorToTransientRecycler(shot);
  EXPECT_EQ(game().getActorCount(), 0);
  EXPECT_EQ(game().findActorByName("Shot"), nullptr);
  EXPECT_EQ(game().getActorFromTransientRecycler("CActorBase"), nullptr) << "a derived class does not match";
  EXPECT_EQ(game().getActorFromTransientRecycler("CNoSuchClass"), nullptr);
  EXPECT_EQ(game().getActorFromTransientRecycler("CActor"), nullptr) << "nor does a base class";
  EXPECT_EQ(game().getActorFromTransientRecycler("CRecordingActor"), shot);
  EXPECT_EQ(game().findActorByName("Shot"), shot);
}

TEST_F(CActorListTest, TheRecyclerHandsOutInParkingOrderAndNeverAsADuplicateName) {
  CActor* first = addActor("Shot");
  CActor* second = addActor("Shot1");
  for (CActor* a : {first, second}) a->setActorFlags(a->getActorFlags() | CActorBase::kFlagDynamic);
  game().addActorToTransientRecycler(first);
  game().addActorToTransientRecycler(second);
  game().addActorToTransientRecycler(first);  // parked again: to the end of the line
  EXPECT_EQ(game().getActorFromTransientRecycler("CRecordingActor"), second);
  EXPECT_STREQ(second->getName(), "Shot1") << "a free name is kept";
  // Its name went to a new actor while it was parked: it comes back under another.
  CActor* newcomer = addActor("Shot");
  EXPECT_EQ(game().getActorFromTransientRecycler("CRecordingActor"), first);
  EXPECT_STRNE(first->getName(), "Shot");
  EXPECT_EQ(game().findActorByName("Shot"), newcomer);
  EXPECT_EQ(game().findActorByName(first->getName()), first);
  EXPECT_EQ(game().getActorFromTransientRecycler("CRecordingActor"), nullptr);
}

// The list is walked for a clash only after a naming since the actor was parked; each way a
// listed actor can come to bear its name is one.
TEST_F(CActorListTest, AParkedActorsNameTakenByARenameIsNoticed) {
  CActor* parked = addActor("Shot");
  CActor* other = addActor("Other");
  parked->setActorFlags(parked->getActorFlags() | CActorBase::kFlagDynamic);
  game().addActorToTransientRecycler(parked);
  other->setName("Shot");
  EXPECT_EQ(game().getActorFromTransientRecycler("CRecordingActor"), parked);
  EXPECT_STRNE(parked->getName(), "Shot") << "a listed actor renamed while it was parked keeps the name";

  // Parked and fetched again with nothing named in between: its name stands.
  const std::string kept = parked->getName();
  game().addActorToTransientRecycler(parked);
  EXPECT_EQ(game().getActorFromTransientRecycler("CRecordingActor"), parked);
  EXPECT_EQ(kept, parked->getName());
}

TEST_F(CActorListTest, DespawningAStaticActorChangesNothing) {
  CActor* door = addActor("Door");
  EXPECT_TRUE(game().despawnDynamicActor(door));
  EXPECT_EQ(game().findActorByName("Door"), door);
  EXPECT_FALSE(game().despawnDynamicActor(nullptr));
}

TEST_F(CActorListTest, SpawningReusesTheTemplatesRecycledCopy) {
  CActor* actorTemplate = addActor("Template");
  CActor* copy = game().spawnDynamicActor(actorTemplate, CVector(1.0f, 2.0f, 3.0f), CEulerAngles());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getOwner(), actorTemplate);
  EXPECT_EQ(copy->getWorldPosition().y, 2.0f);
  copy->setActorFlags(copy->getActorFlags() | CActorBase::kFlagDynamic);
  game().addActorToList(copy);
  game().despawnDynamicActor(copy);
  EXPECT_EQ(game().spawnDynamicActor(actorTemplate, CVector(4.0f, 0.0f, 0.0f), CEulerAngles()), copy);
  EXPECT_EQ(copy->getWorldPosition().x, 4.0f);
  EXPECT_EQ(game().spawnDynamicActor(nullptr, CVector(), CEulerAngles()), nullptr);
  deleteActor(copy);
}

TEST_F(CActorListTest, ActorsAreProcessedByPriorityOnlyWithAHero) {
  std::vector<CActor*> order;
  const int priorities[] = {300, 100, 200};
  CRecordingActor* actors[3];
  for (int i = 0; i < 3; ++i) {
    actors[i] = static_cast<CRecordingActor*>(addActor(("P" + std::to_string(i)).c_str()));
    actors[i]->setActorFlags(actors[i]->getActorFlags() | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess);
    actors[i]->m_pOrder = &order;
  }
  setPriority(actors[0], priorities[0]);
  setPriority(actors[1], priorities[1]);
  setPriority(actors[2], priorities[2]);
  game().buildSetActorList();
  game().buildActorProcessList();
  EXPECT_EQ(game().getProcessCount(), 0) << "no hero, no processing";

  ASSERT_TRUE(game().setHero(actors[0], 0));
  EXPECT_FALSE(game().setHero(actors[1], 0)) << "one hero at a time";
  game().buildActorProcessList();
  game().processActorProcessList();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], actors[1]);
  EXPECT_EQ(order[1], actors[2]);
  EXPECT_EQ(order[2], actors[0]);

  game().setHero(nullptr, 0);
  game().buildActorProcessList();
  EXPECT_EQ(game().getProcessCount(), 3) << "without a hero the last list stays";
}

TEST_F(CActorListTest, ADeletedActorLeavesTheProcessRenderAndNotifyLists) {
  CRecordingActor* keep = static_cast<CRecordingActor*>(addActor("Keep"));
  CActor* gone = addActor("Gone");
  for (CActor* a : {static_cast<CActor*>(keep), gone})
    a->setActorFlags(a->getActorFlags() | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess |
                     CActorBase::kFlagListedForRendering);
  game().setHero(keep, 0);
  game().buildSetActorList();
  game().buildActiveSetActorList();
  game().buildActorProcessList();
  ASSERT_EQ(game().getProcessCount(), 2);
  ASSERT_EQ(game().getRenderActorCount(), 2);
  SCollisionNotify notify;
  notify.setActor(gone);
  game().queueCollisionNotify(notify);

  deleteActor(gone);
  EXPECT_EQ(game().getProcessCount(), 1);
  EXPECT_EQ(game().getProcessActor(0), keep);
  EXPECT_EQ(game().getRenderActorCount(), 1);
  EXPECT_EQ(game().getRenderActor(0), keep);
  EXPECT_EQ(game().findActorByName("Gone"), nullptr);
  game().processActorProcessList();
  game().processCollisionNotify();  // the sanitizers catch any touch of the deleted actor
  EXPECT_EQ(keep->m_nProcessed, 1);
}

// A character that joins the level after the level's lists were built (spawned, or back from
// the recycler) is posed and seen like the level's own: it is in the character list once
// while it is in the level, and in no such list while it is out of it.
TEST_F(CActorListTest, CharactersJoiningOrLeavingTheLevelJoinOrLeaveTheCharacterList) {
  addActor("Door");
  game().buildSetActorList();
  ASSERT_EQ(game().getCharacterCount(), 0);
  auto characterListed = [this](const CActor* actor) {
    int found = 0;
    for (int i = 0; i < game().getCharacterCount(); ++i) found += game().getCharacter(i) == actor;
    return found;
  };

  CCharacter* spawned = new CListedCharacter;
  spawned->setName("Spawned");
  spawned->setActorFlags(spawned->getActorFlags() | CActorBase::kFlagDynamic);
  game().addActorToList(spawned);
  EXPECT_EQ(characterListed(spawned), 1) << "spawned";
  game().addActorToTransientRecycler(spawned);
  EXPECT_EQ(characterListed(spawned), 0) << "parked";
  ASSERT_EQ(game().getActorFromTransientRecycler("CListedCharacter"), spawned);
  EXPECT_EQ(characterListed(spawned), 1) << "back from the recycler";
  game().buildSetActorList();
  EXPECT_EQ(characterListed(spawned), 1) << "the level's lists built again";
  game().removeActorFromList(spawned);
  EXPECT_EQ(characterListed(spawned), 0) << "out of the level";
  game().addActorToList(spawned);
  deleteActor(spawned);
  EXPECT_EQ(game().getCharacterCount(), 0) << "deleted";
}

TEST_F(CActorListTest, ActorsDeletedWhileProcessingAreNeitherRunNorSkippedOver) {
  std::vector<CActor*> order;
  CRecordingActor* actors[4];
  for (int i = 0; i < 4; ++i) {
    actors[i] = static_cast<CRecordingActor*>(addActor(("P" + std::to_string(i)).c_str()));
    actors[i]->setActorFlags(actors[i]->getActorFlags() | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess);
    actors[i]->setProcessPriority(i);
    actors[i]->m_pOrder = &order;
  }
  game().setHero(actors[3], 0);
  game().buildSetActorList();
  game().buildActorProcessList();
  // The second deletes the first and itself; the third deletes the fourth, still to come.
  actors[1]->m_vecDeleteOnProcess = {actors[0], actors[1]};
  actors[2]->m_vecDeleteOnProcess = {actors[3]};
  CActor* third = actors[2];
  game().processActorProcessList();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[2], third);
  EXPECT_EQ(game().getProcessCount(), 1);
}

// An actor that records its steps of a frame and may delete itself in its own step.
class CSteppingActor : public CRecordingActor {
 public:
  void processAutonomy(float) override {
    m_pSteps->push_back(std::string(getName()) + " autonomy");
    if (m_bDeleteInOwnStep) deleteActor(this);
  }
  void processInterpolation(float) override { m_pSteps->push_back(std::string(getName()) + " interpolation"); }
  void process(float dt) override {
    m_pSteps->push_back(std::string(getName()) + " process");
    CRecordingActor::process(dt);
  }
  std::vector<std::string>* m_pSteps = nullptr;
  bool m_bDeleteInOwnStep = false;
};

TEST_F(CActorListTest, ListedActorsRunTheirOwnStepThenTheirProcess) {
  std::vector<std::string> steps;
  const char* const names[] = {"Owner", "Copy", "Gone"};
  CSteppingActor* actors[3];
  for (int i = 0; i < 3; ++i) {
    actors[i] = new CSteppingActor;
    actors[i]->setName(names[i]);
    game().addActorToList(actors[i]);
    actors[i]->setActorFlags(actors[i]->getActorFlags() | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess);
    actors[i]->setProcessPriority(i);
    actors[i]->m_pSteps = &steps;
  }
  actors[1]->setLocalRole(1);
  actors[2]->m_bDeleteInOwnStep = true;
  game().setHero(actors[0], 0);
  game().buildSetActorList();
  game().buildActorProcessList();
  game().processActorProcessList();
  // A copy of another machine's actor follows its owner's state; one that deleted itself
  // in its own step is not processed (the sanitizers catch any touch of it).
  EXPECT_EQ(steps, (std::vector<std::string>{"Owner autonomy", "Owner process", "Copy interpolation", "Copy process",
                                             "Gone autonomy"}));
  EXPECT_EQ(game().getProcessCount(), 2);
  game().setHero(nullptr, 0);
}

TEST_F(CActorListTest, TheDamageHistoryForgetsAfter400Hits) {
  game().resetActorAttackHistory();
  CActor* a = addActor("A");
  EXPECT_TRUE(game().actorDamagedByAttack(a, 7));
  EXPECT_FALSE(game().actorDamagedByAttack(a, 7));
  for (int i = 0; i < 400; ++i) game().actorDamagedByAttack(a, 1000 + i);
  EXPECT_TRUE(game().actorDamagedByAttack(a, 7));
}

TEST_F(CActorListTest, WildcardsFillAGroupFromTheNameIndex) {
  addActor("Guard1");
  addActor("guard2");
  addActor("Gate");
  CActorGroup group;
  EXPECT_EQ(game().findActorsByWildcard(&group, "world\\Guard*.x"), 2);
  EXPECT_EQ(game().findActorsByWildcard(&group, "*"), 0) << "a pattern must start with a name part";
}

}  // namespace
