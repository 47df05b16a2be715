// The destructible switches: the bomb explodes on the first allowed hit, leaves scorch on
// the floor, records itself, comes back from a save dead without a second blast, and
// reports a shared id; the wall speaker's script calls, its death and its finished line.
#include "game/props/BreakableConsoles.h"
#include "game/props/MorthaneBomb.h"
#include "game/props/WallSpeaker.h"

#include "actors/Emitter.h"
#include "entity/net/NetTypes.h"
#include "entity/net/NetworkBase.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/props/PickupKinds.h"
#include "game/props/UlbrekVexlerTV.h"
#include "io/FileInfo.h"
#include "io/MemoryStream.h"
#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "sdk/os/OSHost.h"
#include "tests/game/props/PropFixture.h"
#include "tests/world/AvoidanceLevelFixture.h"
#include "tools/SoundBankWriter.h"

namespace {

// Puts the switches into a small level with a floor, a camera view and save data of their own, so
// that a death can be followed to everything it touches: damaged neighbours, scorch, pickups,
// camera shake, sounds, the saved record and the script event. A test calls make, sets what the
// kind reads at set-up, then calls started. It delivers a hit or a death call and steps the
// machine with run before it looks at the state. What SetUp and the tests change in globals and
// statics is put back by TearDown.
class DestructibleSwitchTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("skeletal/switch.skb", writeSkeletonFile(switchSkeletonFile(kEverySwitchAnimation)));
    m_disc.write("skeletal/switch.bfm", writeDeformableModel(switchModelFile()));
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
    // Base kinds are registered before the kinds built on them. The property tests further down
    // expect a console's own property to be numbered straight after those of CMultiStateSwitch.
    CAnimatedActor::initClass(gActorClassRegistry);
    CMultiStateSwitch::initClass(gActorClassRegistry);
    CMorthaneBomb::initClass(gActorClassRegistry);
    CWallSpeaker::initClass(gActorClassRegistry);
    CPowerBox::initClass(gActorClassRegistry);
    CSteamValve::initClass(gActorClassRegistry);
    CSerumStation::initClass(gActorClassRegistry);
    CPickup::initClass(gActorClassRegistry);
    CPickupExperience::initClass(gActorClassRegistry);
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
    // Destroyed bombs are recorded by level and id, so a level has to be current before a bomb
    // explodes or a test asks for the record.
    m_oData.m_eCurrentLevel = static_cast<ELevel>(2);
    std::vector<SBvtTriDesc> tris;
    // The floor is a flat square from 0 to 80 at height 0. make places a switch at (40, 1, 40),
    // one foot above its middle, which leaves the blast a surface to scorch below and none beside
    // it.
    addAvoidanceLevelQuad(tris, CVector(0, 0, 0), CVector(80, 0, 0), CVector(80, 0, 80), CVector(0, 0, 80));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
    // The blast's strength is a static, raised here so that a hurt box can be told by the exact
    // figure, and set to zero again in TearDown because it outlives the test.
    CMorthaneBomb::s_fExplosionDamage = 500.0f;
    m_poPreviousView = gMainView;
    m_poView.reset(new CGameView);
    // Camera shakes are read back from this view, so it has to be the main view before anything
    // dies.
    gMainView = m_poView.get();
  }
  void TearDown() override {
    CMorthaneBomb::s_fExplosionDamage = 0.0f;
    CMorthaneBomb::s_fExplosionRadius = 3.0f;
    CPowerBox::s_fCameraShakeStrength = 0.0f;
    gMainView = m_poPreviousView;
    m_poView.reset();
    // Actors leave the BSP while the level is still loaded. Both the live and the recycled list
    // are walked, as an actor taken out of play may still be entered in the world.
    for (CActor** head : {&m_poGame->m_pFirstActor, &m_poGame->m_pFirstRecycled})
      for (CActor* a = *head; a; a = a->getNextActor()) gPortalSet.removeActorFromBsp(a);
    for (CWorldBoxActor* box : m_boxes) gPortalSet.removeActorFromBsp(box);
    m_poGame->unloadLevel();
    unloadAvoidanceLevel();
    // The boxes were never in the game's list, so unloading the level does not free them; the
    // fixture owns them and deletes them once the world no longer refers to them.
    for (CWorldBoxActor* box : m_boxes) delete box;
    m_boxes.clear();
    gPersistentData = m_poPreviousData;
    if (gSound->isInitialized()) gSound->kill();
    // Safe to call where the sound was not started too, because m_bRecordsKept is initialised with
    // the setting already in force.
    OSHostKeepRecords(m_bRecordsKept);
    CPropFixture::TearDown();
  }

  // A kind made by its factory on the test lever's model, above the floor in the middle
  // of the level, its death event recorded, in the game's list.
  template <class T>
  T* make(const char* name = "Kind") {
    // setup is left to the caller, so ids, damage types or an emitter can still be set. The 1000
    // hit points are far above the strength of 1 that hit deals, so a death in these tests does
    // not come from wearing the switch down.
    T* s = static_cast<T*>(T::create());
    s->setName(name);
    s->modelFileName = "switch.bfm";
    s->DeathEvent.setData("void switchRecord1(int,int)");
    s->causedByEnvironment = 2;
    s->maxHitPoints = 1000;
    const CVector at(40.0f, 1.0f, 40.0f);
    s->setWorldPosition(at);
    m_poGame->addActorToList(s);
    return s;
  }
  template <class T>
  T* started(T* s) {
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
    // A step of no length starts the state machine without letting time pass, which leaves a fresh
    // switch in its first state, ready to be hit.
    s->process(0.0f);
    return s;
  }
  static SDamageInfo hit(EDamageType type, int attack) {
    SDamageInfo damage;
    // The whole record is reset before its fields are filled, so nothing undefined reaches
    // getHurt. Hits meant to count separately need different attack numbers.
    damage.reset();
    damage.damageType = type;
    damage.strength = 1.0f;
    damage.attackId = attack;
    return damage;
  }
  static void run(CMultiStateSwitch* s, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      s->process(kFrame);
      s->processAutonomy(kFrame);
    }
  }
  // Walks the live list and adds 0 or 1 for each actor, so recycled pickups are not counted.
  int experiencePickups() const {
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor()) n += a->isOfType("CPickupExperience");
    return n;
  }
  // A one-foot box beside the bomb that notes what the world deals it.
  CWorldBoxActor* box(const CVector& at) {
    m_boxes.push_back(new CWorldBoxActor);
    CWorldBoxActor* b = m_boxes.back();
    const CEulerAngles level(0.0f, 0.0f, 0.0f);
    b->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    // The place and the collision flag are set before the box goes into the BSP, so it is entered
    // where it stands and as something that can be hit.
    b->setPosEulerAngles(&at, &level);
    b->setActorFlags(b->getActorFlags() | CActorBase::kFlagCollides);
    gPortalSet.putActorIntoBsp(b);
    return b;
  }
  // The sound engine on banks that know the speaker's sounds, its calls recorded.
  void startSound() {
    m_bRecordsKept = OSHostRecordsKept();
    // The old setting was saved just before, for TearDown. Recording has to be on for posts to
    // find anything.
    OSHostKeepRecords(true);
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    const std::string folder = "sound/GeneratedSoundBanks/Wii/";
    m_disc.write(folder + "Init.bnk", writeSoundBank("Init.bnk", {}));
    // The banks must be on the disc before the engine starts. The event names here are the ones
    // posts turns into ids.
    m_disc.write(folder + "Global.bnk",
                 writeSoundBank("Global.bnk", {{"Play_Speaker_Stop", 100}, {"Play_Speaker_Break", 100}}));
    AkHostClearEventDurations();
    ASSERT_TRUE(gSound->init(nullptr, false));
    // What the engine did while starting is dropped, so the counts begin with the test's own
    // calls.
    AkHostClearCalls();
  }
  // A started speaker with its emitter (off) and its stop sound, the sound engine on.
  CWallSpeaker* speakerWithEmitter(CEmitter*& emitter) {
    startSound();
    emitter = new CEmitter;
    m_poGame->addActorToList(emitter);
    // The emitter starts switched off so that the speaker's start has something visible to change.
    // It belongs to the game's list, and the caller gets it through the reference.
    emitter->activate(false);
    CWallSpeaker* speaker = make<CWallSpeaker>();
    speaker->emitter = CEntityHandle<CActor>(emitter);
    speaker->soundStopName = "Play_Speaker_Stop";
    return started(speaker);
  }
  static int posts(const char* event) {
    // The recorded line carries the id and not the name, so the name is converted first. The
    // closing space keeps an id such as 100 from also matching a line for 1000.
    const std::string prefix = "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString(event)) + " ";
    int n = 0;
    for (const std::string& line : AkHostGetCallsStartingWith("SoundEngine::PostEvent"))
      n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
  std::vector<CWorldBoxActor*> m_boxes;
  bool m_bRecordsKept = OSHostRecordsKept();
  std::unique_ptr<CGameView> m_poView;
  CGameView* m_poPreviousView = nullptr;
};

// Each row pairs a damage type with the mask of types the bomb accepts. The last row sends a
// bullet to a bomb that takes only fire: getHurt returns false, the state stays S_STATE1 and no
// record is written.
TEST_F(DestructibleSwitchTest, AnyAllowedHitExplodesTheBombAtOnce) {
  const struct {
    const char* name;
    EDamageType type;
    uint32_t allowed;
    bool explodes;
  } cases[] = {
      {"bullet, every type allowed", eDamageBullet, 0xFFFFFFFFu, true},
      {"explosion, explosions allowed", eDamageExplosion, 0x4u, true},
      {"blunt, blunt allowed", eDamageBlunt, 0x8u, true},
      {"bullet, only fire allowed", eDamageBullet, 0x2u, false},
  };
  int attack = 100;
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    switchEvents().clear();
    CMorthaneBomb* bomb = make<CMorthaneBomb>();
    // Each bomb gets its own id because the earlier ones stay in the level, and bombs that share
    // an id do not explode. The ids run from 0 to 3, and each hit has a fresh attack number.
    bomb->m_nID = id++;
    bomb->damageTypes = c.allowed;
    started(bomb);
    ASSERT_EQ(bomb->eGetCurrentState(), S_STATE1);
    SDamageInfo damage = hit(c.type, ++attack);
    EXPECT_EQ(bomb->getHurt(damage), c.explodes);
    run(bomb);
    EXPECT_EQ(bomb->eGetCurrentState(), c.explodes ? S_DEAD : S_STATE1) << "whatever its 1000 hit points";
    EXPECT_EQ(m_oData.bGetBombDestroyed(m_oData.m_eCurrentLevel, bomb->m_nID), c.explodes);
  }
}

TEST_F(DestructibleSwitchTest, TheBlastHurtsTheWorldScorchesTheFloorAndThrowsExperience) {
  // One box stands 1.5 feet from the bomb and the other 10 feet. The near one must take the full
  // 500 set in SetUp, with no falloff at that distance, and the far one nothing.
  CWorldBoxActor* nearby = box(CVector(41.5f, 1.0f, 40.0f));
  CWorldBoxActor* far = box(CVector(50.0f, 1.0f, 40.0f));
  CMorthaneBomb* bomb = started(make<CMorthaneBomb>());
  SDamageInfo damage = hit(eDamageBullet, 7);
  ASSERT_TRUE(bomb->getHurt(damage));
  run(bomb);
  ASSERT_EQ(bomb->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(nearby->m_nHurt, 1);
  EXPECT_FLOAT_EQ(nearby->m_fLastStrength, 500.0f);
  EXPECT_EQ(far->m_nHurt, 0);
  EXPECT_EQ(bomb->nScorchMarks(), 1) << "the floor below; nothing behind it";
  EXPECT_EQ(experiencePickups(), 5);
  // Nothing here sets the shake, so these three figures are the bomb's own defaults arriving at
  // the main view.
  EXPECT_FLOAT_EQ(m_poView->m_oScriptShaker.m_fStrength, 6.0f);
  EXPECT_FLOAT_EQ(m_poView->m_oScriptShaker.m_fDuration, 0.4f);
  EXPECT_FLOAT_EQ(m_poView->m_oScriptShaker.m_fSpeed, 5.5f);
  ASSERT_EQ(switchEvents().size(), 1u);
  EXPECT_EQ(switchEvents()[0].recorder, kRecordOne);
}

TEST_F(DestructibleSwitchTest, ASecondHitInOneAttackIsTakenButSendsNothing) {
  CMorthaneBomb* bomb = started(make<CMorthaneBomb>());
  SDamageInfo first = hit(eDamageBullet, 42);
  ASSERT_TRUE(bomb->getHurt(first));
  // The attack number is the same, 42. The hit is still reported as taken, but its strength is
  // brought down to zero and the bomb does not answer it.
  SDamageInfo second = hit(eDamageBullet, 42);
  EXPECT_TRUE(bomb->getHurt(second));
  EXPECT_EQ(second.strength, 0.0f);
  // Three frames leave room for a second explosion to show itself; it would double the five
  // pickups and the death event.
  run(bomb, 3);
  EXPECT_EQ(bomb->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(switchEvents().size(), 1u);
  EXPECT_EQ(experiencePickups(), 5);
}

TEST_F(DestructibleSwitchTest, AReloadedBombIsDeadWithScorchButNoBlastOrPickups) {
  CMorthaneBomb* original = started(make<CMorthaneBomb>("Original"));
  original->m_nID = 4;
  COutStreamMemory out;
  original->saveState(out);
  // The original is gone before the second bomb with id 4 is set up, otherwise the two would count
  // as sharing an id.
  m_poGame->removeActorFromList(original);
  original->deleteThis();
  // The state was saved from a bomb that had not been hit, and the level's record is marked by
  // hand after that.
  m_oData.vSetBombDestroyed(m_oData.m_eCurrentLevel, 4);

  CWorldBoxActor* nearby = box(CVector(41.5f, 1.0f, 40.0f));
  CMorthaneBomb* bomb = make<CMorthaneBomb>("Restored");
  bomb->m_nID = 4;
  started(bomb);
  // The stream reads straight from the buffer of out, which therefore has to stay alive and
  // unchanged until loadState is done.
  CInStreamMemory in(reinterpret_cast<const uint8_t*>(out.getBuffer()), out.getLength());
  DynamicString error;
  ASSERT_TRUE(bomb->loadState(in, error)) << static_cast<const char*>(error);
  run(bomb);
  EXPECT_EQ(bomb->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(bomb->nScorchMarks(), 1);
  EXPECT_TRUE(m_oData.bGetBombDestroyed(m_oData.m_eCurrentLevel, 4));
  EXPECT_EQ(nearby->m_nHurt, 0) << "no second blast";
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fStrength, 0.0f) << "no second shake";
  EXPECT_EQ(experiencePickups(), 0);
  EXPECT_TRUE(switchEvents().empty()) << "no death event";
  const CDeformableModelInstance* model = bomb->poGetGameModelInstance();
  EXPECT_TRUE(model->getPartStatus(kPartDead));
  EXPECT_FALSE(model->getPartStatus(kPartLever));
}

TEST_F(DestructibleSwitchTest, BombsSharingAnIdAreReportedAndNeitherExplodes) {
  CMorthaneBomb* a = make<CMorthaneBomb>("A");
  CMorthaneBomb* b = make<CMorthaneBomb>("B");
  a->m_nID = b->m_nID = 6;
  started(a);
  started(b);
  for (CMorthaneBomb* bomb : {a, b}) {
    // Warnings are turned on just for the death and off again afterwards, and the capture has to
    // begin before die so that the report is caught whenever it is written.
    OSHostSetOption("warnings", "1");
    testing::internal::CaptureStderr();
    bomb->die();
    run(bomb);
    const std::string output = testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    EXPECT_NE(output.find("CMorthaneBomb: duplicate ID: 6"), std::string::npos) << output;
    // A shared id still lets the bomb die. What it holds back is the blast with its record,
    // pickups and scorch, which the checks after the loop look for.
    EXPECT_EQ(bomb->eGetCurrentState(), S_DEAD);
  }
  EXPECT_FALSE(m_oData.bGetBombDestroyed(m_oData.m_eCurrentLevel, 6));
  EXPECT_EQ(experiencePickups(), 0);
  EXPECT_EQ(a->nScorchMarks() + b->nScorchMarks(), 0);
}

TEST_F(DestructibleSwitchTest, TheirRemoteCallsAreRegisteredAfterTheirNeighbours) {
  typedef CEntityProperty P;
  const struct {
    CEntityClassType* type;
    const char* before;
    const char* call;
  } cases[] = {
      {&CMorthaneBomb::registryEntry(), "m_fCameraShake_Speed", "CMorthaneBomb_CRPC_die"},
      {&CWallSpeaker::registryEntry(), "emitter", "CWallSpeaker_CRPC_start"},
      {&CWallSpeaker::registryEntry(), "CWallSpeaker_CRPC_start", "CWallSpeaker_CRPC_kill"},
      {&CWallSpeaker::registryEntry(), "CWallSpeaker_CRPC_kill", "CWallSpeaker_CRPC_release"},
      {&CWallSpeaker::registryEntry(), "CWallSpeaker_CRPC_release", "soundName"},
  };
  // Each row asks that a property come directly after its neighbour. For the speaker the rows form
  // a chain: with emitter at index n, start is n + 1, kill n + 2, release n + 3 and soundName n +
  // 4, so one inserted or moved property breaks it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const CEntityProperty* before = c.type->findPropertyByTag(c.before);
    const CEntityProperty* call = c.type->findPropertyByTag(c.call);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->m_index, before->m_index + 1);
  }
  for (const char* tag : {"CWallSpeaker_CRPC_start", "CWallSpeaker_CRPC_kill", "CWallSpeaker_CRPC_release"}) {
    const CEntityProperty* call = CWallSpeaker::registryEntry().findPropertyByTag(tag);
    EXPECT_EQ(call->m_type, P::kTypeRemoteCall) << tag;
    EXPECT_EQ(call->m_size, 0) << tag << ": no data";
    EXPECT_EQ(call->m_flags, P::kFlagMember | P::kFlagSynchronized | P::kFlagRemoteCall) << tag;
  }
  const CEntityProperty* die = CMorthaneBomb::registryEntry().findPropertyByTag("CMorthaneBomb_CRPC_die");
  EXPECT_EQ(die->m_type, P::kTypeRemoteCall);
  EXPECT_EQ(die->m_size, 0);
}

TEST_F(DestructibleSwitchTest, TheBombsDieCallBlowsItUpOnceAsTheScriptsDoes) {
  CWorldBoxActor* nearby = box(CVector(41.5f, 1.0f, 40.0f));
  CMorthaneBomb* bomb = started(make<CMorthaneBomb>());
  // The id is given after the set-up, yet the record is expected under 3, so the bomb has to read
  // its id when it explodes.
  bomb->m_nID = 3;
  // Carries out the remote call on this machine, with no network in between.
  bomb->CMorthaneBomb_CRPC_die.unpack_exec_local();
  run(bomb);
  ASSERT_EQ(bomb->eGetCurrentState(), S_DEAD);
  EXPECT_TRUE(m_oData.bGetBombDestroyed(m_oData.m_eCurrentLevel, 3));
  EXPECT_EQ(nearby->m_nHurt, 1);
  EXPECT_EQ(experiencePickups(), 5);
  EXPECT_EQ(switchEvents().size(), 1u);
  // A call repeated on the dead bomb changes nothing.
  bomb->CMorthaneBomb_CRPC_die.unpack_exec_local();
  run(bomb, 2);
  EXPECT_EQ(nearby->m_nHurt, 1);
  EXPECT_EQ(experiencePickups(), 5);
  EXPECT_EQ(switchEvents().size(), 1u);
}

TEST_F(DestructibleSwitchTest, TheSpeakersCallsDoWhatItsScriptMethodsDo) {
  CEmitter* emitter = nullptr;
  CWallSpeaker* speaker = speakerWithEmitter(emitter);
  // The rows build on one another, so their order matters. active is the emitter's state after the
  // call, and stopSounds is the running total: kill adds one, while release turns the emitter off
  // in silence.
  const struct {
    const char* name;
    CRPC* call;
    int active;
    int stopSounds;
  } calls[] = {
      {"start", &speaker->CWallSpeaker_CRPC_start, 1, 0},
      {"kill", &speaker->CWallSpeaker_CRPC_kill, 0, 1},
      {"start again", &speaker->CWallSpeaker_CRPC_start, 1, 1},
      {"release", &speaker->CWallSpeaker_CRPC_release, 0, 1},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    c.call->unpack_exec_local();
    EXPECT_EQ(emitter->m_nActive, c.active);
    EXPECT_EQ(posts("Play_Speaker_Stop"), c.stopSounds);
  }
  // Dead, the start call is refused like the script's; the kill call still plays the
  // stop sound.
  speaker->die();
  run(speaker);
  ASSERT_EQ(speaker->eGetCurrentState(), S_DEAD);
  // Dying may itself play the stop sound, so the count is taken afterwards and the kill call is
  // measured against it.
  const int stops = posts("Play_Speaker_Stop");
  speaker->CWallSpeaker_CRPC_start.unpack_exec_local();
  EXPECT_EQ(emitter->m_nActive, 0);
  speaker->CWallSpeaker_CRPC_kill.unpack_exec_local();
  EXPECT_EQ(posts("Play_Speaker_Stop"), stops + 1);
}

// A transport that only notes the entities handed to it.
class CEntityNotingNetwork : public CNetworkBase {
 public:
  bool isServer() override { return true; }
  CStationInfo* getStation(int) override { return nullptr; }
  CStationInfo* getLocalStation() override { return nullptr; }
  void sendToStation(CStationInfo*, const SNetMessageBase&) override {}
  void sendToServer(const SNetMessageBase&) override {}
  // Notes the pointer in order of arrival and does not take ownership. The test compares the whole
  // list, so a prop left out, handed over twice or out of turn is caught.
  void createNetworkEntity(int, CEntity* entity) override { m_entities.push_back(entity); }
  int getConnectedPlayerCount() override { return 1; }
  void resetToRemoveEntityList() override {}
  void onGameStateChanged(int, int) override {}
  void prepareLevel() override {}
  void onHostMigrated() override {}
  void joinStationToLevel(CStationInfo*) override {}
  void joinStationToPlay(CStationInfo*) override {}
  std::vector<CEntity*> m_entities;
};

TEST_F(DestructibleSwitchTest, EveryDestructiblePropIsHandedToTheReplicationLayerWhenThereIsOne) {
  const std::vector<CMultiStateSwitch*> props = {make<CMorthaneBomb>("Bomb"), make<CWallSpeaker>("Speaker"),
                                                 make<CPowerBox>("Box"), make<CSteamValve>("Valve"),
                                                 make<CSerumStation>("Serum")};
  // With no network the call has to pass without touching anything; the same bomb is handed over
  // again below and must then appear once.
  props[0]->createNetworkEntity(kNetCreateLocal, nullptr);  // none: nothing to hand to
  CEntityNotingNetwork network;
  gNetwork = &network;
  for (CMultiStateSwitch* prop : props) prop->createNetworkEntity(kNetCreateLocal, nullptr);
  // The transport is a local object, so the global is cleared before it goes out of scope.
  gNetwork = nullptr;
  EXPECT_EQ(network.m_entities, std::vector<CEntity*>(props.begin(), props.end()));
}

// A console's one property is the remote call of its "die", after the switch's own; carried
// out, it destroys the console as the script's "die" does.
TEST_F(DestructibleSwitchTest, AConsolesDieCallIsItsOnePropertyAndDestroysIt) {
  typedef CEntityProperty P;
  struct SCase {
    CMultiStateSwitch* console;
    const char* tag;
    CRPC* call;
  };
  // The pointers keep their concrete types because each remote call is a member of its own class;
  // the table then treats all three as switches.
  CPowerBox* box = make<CPowerBox>("Box");
  CSteamValve* valve = make<CSteamValve>("Valve");
  CSerumStation* serum = make<CSerumStation>("Serum");
  const SCase cases[] = {{box, "CPowerBox_CRPC_die", &box->CPowerBox_CRPC_die},
                         {valve, "CSteamValve_CRPC_die", &valve->CSteamValve_CRPC_die},
                         {serum, "CSerumStation_CRPC_die", &serum->CSerumStation_CRPC_die}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.tag);
    CEntityClassType* type = c.console->getClassType();
    const CEntityProperty* die = type->findPropertyByTag(c.tag);
    ASSERT_NE(die, nullptr);
    // The index equals the number of properties the base has, and the total is one more. With 30
    // in the base, die would be number 30 of 31: the first of the console's own and also the last.
    EXPECT_EQ(die->m_index, CMultiStateSwitch::registryEntry().getNumProperties());
    EXPECT_EQ(type->getNumProperties(), die->m_index + 1);
    EXPECT_EQ(die->m_type, P::kTypeRemoteCall);
    EXPECT_EQ(die->m_size, 0);
    EXPECT_EQ(die->m_flags, P::kFlagMember | P::kFlagSynchronized | P::kFlagRemoteCall);
    switchEvents().clear();
    started(c.console);
    c.call->unpack_exec_local();
    run(c.console);
    EXPECT_EQ(c.console->eGetCurrentState(), S_DEAD);
    EXPECT_EQ(switchEvents().size(), 1u) << "its death event";
  }
}

TEST_F(DestructibleSwitchTest, ScriptCallsOnNullObjectsAreReported) {
  const char* const keys[][2] = {
      {"void CMorthaneBomb::die{@CMorthaneBomb}()", "CMorthaneBomb::die - called on NULL object"},
      {"void CWallSpeaker::start{@CWallSpeaker}()", "CWallSpeaker::start - called on NULL object"},
      {"void CWallSpeaker::kill{@CWallSpeaker}()", "CWallSpeaker::kill - called on NULL object"},
      {"void CWallSpeaker::release{@CWallSpeaker}()", "CWallSpeaker::release - called on NULL object"},
  };
  for (const auto& k : keys) EXPECT_EQ(nullCall(k[0]), k[1]);
}

TEST_F(DestructibleSwitchTest, ConsolesTakeTheirEffectsFromTheirKindAndModel) {
  const struct {
    const char* name;
    CEntity* (*create)();
    const char* model;  // null: the factory's
    const char* state1;
    const char* state2;
    const char* death;
    const char* sound;
  } cases[] = {
      {"power box", &CPowerBox::create, nullptr, "Objects\\PowerBox\\GlowA.lxa", "Objects\\PowerBox\\GlowB.lxa",
       "Objects\\PowerBox\\PowerBoxExplode.lxa", "Play_PowerBox_Death"},
      {"radar console", &CPowerBox::create, "objects\\radar_console\\radar_console.dfm",
       "Objects\\radar_console\\GlowA.lxa", "", "Objects\\PowerBox\\PowerBoxExplode.lxa", "Play_PowerBox_Death"},
      {"steam valve", &CSteamValve::create, nullptr, "", "", "Objects\\valve\\valvebreak.lxa", ""},
      {"serum station", &CSerumStation::create, nullptr, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The factory's defaults are checked before setup has had a chance to change them.
    CMultiStateSwitch* s = static_cast<CMultiStateSwitch*>(c.create());
    EXPECT_EQ(s->activationType, CMultiStateSwitch::eActivationDamage);
    EXPECT_EQ(s->m_nInitialState, 1);
    EXPECT_TRUE(s->oneShot);
    // The set-up chooses by the placed model's name before it loads the model, which the
    // radar console's test disc lacks.
    s->modelFileName = c.model ? c.model : "switch.bfm";
    DynamicString error;
    CStrList warnings;
    // The radar console is expected to fail for want of its model file, and its effect names must
    // be right all the same.
    EXPECT_EQ(s->setup(error, warnings), c.model == nullptr) << static_cast<const char*>(error);
    EXPECT_STREQ(static_cast<const char*>(s->m_szEffectState1), c.state1);
    EXPECT_STREQ(static_cast<const char*>(s->m_szEffectState2), c.state2);
    EXPECT_STREQ(static_cast<const char*>(s->m_szEffectDeath), c.death);
    EXPECT_STREQ(static_cast<const char*>(s->m_szSoundDeath), c.sound);
    // This switch was not put into the game's list, so nothing else would free it.
    s->deleteThis();
  }
}

TEST_F(DestructibleSwitchTest, ConsolesKeepTheirWreckHiddenUntilTheyDieAndRaiseTheirDeathEvent) {
  std::vector<CMultiStateSwitch*> consoles = {make<CPowerBox>("Box"), make<CSteamValve>("Valve"),
                                              make<CSerumStation>("Serum")};
  for (CMultiStateSwitch* s : consoles) {
    SCOPED_TRACE(s->getClassType()->getName());
    // Cleared for each console, so the single event counted at the end is its own.
    switchEvents().clear();
    started(s);
    const CDeformableModelInstance* model = s->poGetGameModelInstance();
    EXPECT_FALSE(model->getPartStatus(kPartDead)) << "dead only: hidden";
    EXPECT_TRUE(model->getPartStatus(kPartConst));
    EXPECT_TRUE(model->getPartStatus(kPartLever));
    SDamageInfo damage = hit(eDamageBlunt, 300 + static_cast<int>(switchEvents().size()));
    ASSERT_TRUE(s->getHurt(damage));
    run(s);
    EXPECT_EQ(s->eGetCurrentState(), S_DEAD);
    EXPECT_TRUE(model->getPartStatus(kPartDead));
    EXPECT_TRUE(model->getPartStatus(kPartConst));
    EXPECT_FALSE(model->getPartStatus(kPartLever));
    EXPECT_EQ(switchEvents().size(), 1u);
  }
  const char* const keys[][2] = {
      {"void CPowerBox::die{@CPowerBox}()", "CPowerBox::die - called on NULL object"},
      {"void CSteamValve::die{@CSteamValve}()", "CSteamValve::die - called on NULL object"},
      {"void CSerumStation::die{@CSerumStation}()", "CSerumStation::die - called on NULL object"},
  };
  for (const auto& k : keys) EXPECT_EQ(nullCall(k[0]), k[1]);
}

TEST_F(DestructibleSwitchTest, APowerBoxShakesByItsTweaksOnceAndNotAfterAReload) {
  // The first box dies with the strength still at zero and must leave the view still; the second
  // dies after the tweak is raised to 2, so the shake seen then is its doing.
  CPowerBox* quiet = started(make<CPowerBox>("Quiet"));
  quiet->die();
  run(quiet);
  ASSERT_EQ(quiet->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fStrength, 0.0f) << "the page's default strength is 0";

  CPowerBox::s_fCameraShakeStrength = 2.0f;
  CPowerBox* box = started(make<CPowerBox>("Loud"));
  box->die();
  run(box);
  EXPECT_FLOAT_EQ(m_poView->m_oScriptShaker.m_fStrength, 2.0f);
  COutStreamMemory out;
  box->saveState(out);

  // The shake of the second box is wiped, otherwise its strength of 2 would still be there and
  // look like a shake from the restored one.
  m_poView->m_oScriptShaker.clear();
  // Loaded after its set-up, before its machine starts, as a level restores it.
  CPowerBox* restored = make<CPowerBox>("Restored");
  DynamicString error;
  CStrList warnings;
  // started is not used here because it would also run the first step, and the state has to be
  // loaded before that. The tweak is still 2, so a zero at the end means that the reload itself
  // did not shake the view.
  ASSERT_TRUE(restored->setup(error, warnings)) << static_cast<const char*>(error);
  CInStreamMemory in(reinterpret_cast<const uint8_t*>(out.getBuffer()), out.getLength());
  ASSERT_TRUE(restored->loadState(in, error)) << static_cast<const char*>(error);
  run(restored);
  EXPECT_EQ(restored->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fStrength, 0.0f);
}

TEST_F(DestructibleSwitchTest, ADeadSpeakerIgnoresStartAndKillStillPlaysTheStopSound) {
  CEmitter* emitter = nullptr;
  CWallSpeaker* speaker = speakerWithEmitter(emitter);
  // The speaker must be seen to work while alive, or the refused start further down would prove
  // nothing.
  speaker->start();
  EXPECT_EQ(emitter->m_nActive, 1) << "alive: start activates the emitter";

  SDamageInfo damage = hit(eDamageBullet, 9);
  ASSERT_TRUE(speaker->getHurt(damage));
  run(speaker);
  ASSERT_EQ(speaker->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(emitter->m_nActive, 0) << "dying stops the emitter";
  EXPECT_EQ(posts("Play_Speaker_Break"), 1);
  EXPECT_EQ(posts("Play_Speaker_Stop"), 1);

  speaker->start();
  EXPECT_EQ(emitter->m_nActive, 0) << "dead: start does nothing";
  speaker->kill();
  EXPECT_EQ(posts("Play_Speaker_Stop"), 2);
}

TEST_F(DestructibleSwitchTest, DeadPartsStayHiddenUntilDeathUnlessConst) {
  CWallSpeaker* speaker = started(make<CWallSpeaker>());
  const CDeformableModelInstance* model = speaker->poGetGameModelInstance();
  EXPECT_FALSE(model->getPartStatus(kPartDead));
  EXPECT_TRUE(model->getPartStatus(kPartConst));
  EXPECT_TRUE(model->getPartStatus(kPartLever));
  speaker->die();
  run(speaker);
  EXPECT_TRUE(model->getPartStatus(kPartDead));
  // This part is shown both before and after, so a death that simply swapped every part's
  // visibility would fail here.
  EXPECT_TRUE(model->getPartStatus(kPartConst));
  EXPECT_FALSE(model->getPartStatus(kPartLever));
}

TEST_F(DestructibleSwitchTest, EachFinishedLineSendsTheScreensToTheirIdleAnimation) {
  SSkeletonFileDesc skeleton = switchSkeletonFile({CUlbrekVexlerTV::kIdleAnimation, "laugh"});
  m_disc.write("skeletal/tv.skb", writeSkeletonFile(skeleton));
  SDeformableModelDesc model = switchModelFile();
  // The screen borrows the lever's model but names its own skeleton, tv.skl, found on the disc as
  // tv.skb with just the idle and "laugh" animations.
  model.skeletonName = "tv.skl";
  m_disc.write("skeletal/tv.bfm", writeDeformableModel(model));
  CUlbrekVexlerTVBase::initClass(gActorClassRegistry);
  CUlbrekVexlerTV::initClass(gActorClassRegistry);
  CUlbrekVexlerTV* tv = new CUlbrekVexlerTV;
  tv->setName("TV");
  tv->poGetGameModelInstance()->setModelName("tv.bfm");
  m_poGame->addActorToList(tv);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(tv->setup(error, warnings)) << static_cast<const char*>(error);
  CWallSpeaker* speaker = started(make<CWallSpeaker>());
  // The name is read anew at each call, so the same check serves before and after the line has
  // finished.
  auto playing = [tv] { return std::string(tv->poGetGameModelInstance()->szAnimation_GetAnimationCurrent(0)); };
  // With the speaker (its talking effect already gone) and without it.
  for (void* data : {static_cast<void*>(speaker), static_cast<void*>(nullptr)}) {
    // The laugh is started again in each pass, and checked, so that the return to idle must come
    // from this pass's callback.
    vVexlerTVPlayAnimation("laugh");
    ASSERT_EQ(playing(), "laugh");
    CWallSpeaker::OnSubtitleAudioCompleted(nullptr, true, data);
    EXPECT_EQ(playing(), CUlbrekVexlerTV::kIdleAnimation);
  }
}

}  // namespace
