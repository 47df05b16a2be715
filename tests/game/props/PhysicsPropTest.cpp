// The game's physics props: the damage threshold, invulnerability, the saved state (break
// once, save, load broken), the restart in place, the bullseye's report to its spawner;
// the explosive barrel's burning, radius damage and chain; the falling object.
#include "tests/game/props/ScriptNullCall.h"
#include "tests/game/props/PhysicsPropFixture.h"

#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "physics/Body.h"

namespace {

// Four breakable pieces in a row, each joined to the next.
std::vector<SRowComponent> propPieces(float hitPoints) {
  // The last list in each row names the pieces it is joined to, and every link is written from
  // both ends: 0 lists 1 and 1 lists 0. The leading 2 makes a piece breakable; the saved state
  // test below gives its fixed core a 1 instead.
  return {{2, hitPoints, {1}}, {2, hitPoints, {0, 2}}, {2, hitPoints, {1, 3}}, {2, hitPoints, {2}}};
}

// Returns a copy of the stream's bytes, so the result outlives the stream, which ends with this
// function.
Bytes savedState(CPhysicsObject& o) {
  COutStreamMemory out;
  o.saveState(out);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(out.getBuffer());
  return Bytes(data, data + out.getLength());
}

// The error text is copied out whether or not the load succeeded, so a caller can print it with a
// failed assertion. With no message pointer the text is dropped and the result alone counts.
bool loadSaved(CPhysicsObject& o, const Bytes& bytes, std::string* message = nullptr) {
  CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  const bool ok = o.loadState(in, error);
  if (message) *message = static_cast<const char*>(error);
  return ok;
}

TEST_F(PhysicsPropTest, AnUndamagedObjectCollectsHitsUntilTheirSumPassesItsThreshold) {
  SPhysFileDesc desc = rowFile(propPieces(10.0f));
  // Three separate attacks of 10, 10 and 20 follow, so the running sum goes 10, 20, 40 and passes
  // 30 at the third. Hit points must stay full until then.
  desc.properties[0].damageThreshold = 30.0f;
  CPhysicsObject* o = placeProp<CPhysicsObject>(load(desc));
  const float full = o->getHitPoints();
  // Kept by reference so that the very same damage record can be passed twice. A new call of hit()
  // below counts as a new attack, even with the same place and strength.
  SDamageInfo& first = hit(CVector(0, 0, 0), 10.0f);
  EXPECT_FALSE(o->getHurt(first));
  // The same attack again adds nothing.
  EXPECT_FALSE(o->getHurt(first));
  // 10 and not 20: the repeated record was recognised and left out of the sum.
  EXPECT_FLOAT_EQ(o->getThresholdDamage(), 10.0f);
  EXPECT_FALSE(o->getHurt(hit(CVector(0, 0, 0), 10.0f)));
  EXPECT_FLOAT_EQ(o->getHitPoints(), full);
  // 40 passes 30: the object takes the sum, once.
  EXPECT_TRUE(o->getHurt(hit(CVector(0, 0, 0), 20.0f)));
  // The sum is still readable after it has been dealt; passing the threshold does not put it back
  // to zero.
  EXPECT_FLOAT_EQ(o->getThresholdDamage(), 40.0f);
  EXPECT_LT(o->getHitPoints(), full);
  EXPECT_TRUE(o->getGotHurt());
}

TEST_F(PhysicsPropTest, AnInvulnerableObjectIgnoresHurtObject) {
  CPhysicsObject* o = placeProp<CPhysicsObject>(load(rowFile(propPieces(10.0f))));
  const float full = o->getHitPoints();
  o->setAsInvulnerable(true);
  o->hurtObject(25.0f);
  EXPECT_FLOAT_EQ(o->getHitPoints(), full);
  EXPECT_FALSE(o->getGotHurt());
  // The same 25 points go in again, so the difference in outcome comes from the flag alone.
  o->setAsInvulnerable(false);
  o->hurtObject(25.0f);
  EXPECT_LT(o->getHitPoints(), full);
  // Every call is an attack of its own.
  const float after = o->getHitPoints();
  // Two calls in a row both take effect, unlike getHurt() given the same record twice in the
  // threshold test.
  o->hurtObject(10.0f);
  EXPECT_LT(o->getHitPoints(), after);
}

TEST_F(PhysicsPropTest, ABrokenObjectIsSavedAndLoadedBroken) {
  // A fixed core with two breakable pieces.
  CPhysicsObjectDefinition* def = load(rowFile({{1, 10.0f, {1}}, {2, 10.0f, {0, 2}}, {2, 10.0f, {1}}}));
  CPhysicsObject* o = placeProp<CPhysicsObject>(def);
  // Set before saving, so that the flags in the record carry it. The check on the restored object
  // then shows that loading the broken form takes the flag away.
  o->vSetGameActorFlagSecret(true);
  m_game.enableActor(o, true);
  // The hit lies at x = 4.2, towards the far end of the row: piece 2 goes while piece 1 stays. The
  // two assertions after it pin down this half-broken state, which the restored object must not
  // simply repeat.
  ASSERT_TRUE(o->getHurt(hit(CVector(4.2f, 0, 0), 10.0f)));
  ASSERT_EQ(o->getComponentStatus(2).enabled, 0);
  ASSERT_EQ(o->getComponentStatus(1).enabled, 1);
  const Bytes bytes = savedState(*o);
  // Checked before the bytes are indexed below. A field added to the saved state has to be counted
  // in kSaveStateBytes too.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(CPhysicsObject::kSaveStateBytes));
  EXPECT_EQ(bytes[0], 0);  // not dead
  EXPECT_EQ(bytes[1], 1);  // hurt
  EXPECT_EQ(bytes[2], 1);  // enabled
  // Built on the same definition but not enabled here, so that being enabled after the load comes
  // from the record.
  CPhysicsObject* fresh = placeProp<CPhysicsObject>(def);
  std::string message;
  ASSERT_TRUE(loadSaved(*fresh, bytes, &message)) << message;
  EXPECT_TRUE(fresh->isEnabled());
  // Restored in its broken form it is broken: no longer a secret.
  EXPECT_FALSE(fresh->getGameActorFlags() & c_mGameActorFlag_Secret);
  // The broken form, whatever broke before: every breakable piece gone, the core at 0.
  EXPECT_EQ(fresh->getComponentStatus(1).enabled, 0);
  EXPECT_EQ(fresh->getComponentStatus(2).enabled, 0);
  EXPECT_EQ(fresh->getComponentStatus(0).enabled, 1);
  EXPECT_FLOAT_EQ(fresh->getComponentStatus(0).hitPoints, 0.0f);
  // Broken and dead are separate: byte 0 was 0, so the object comes back in pieces without having
  // died.
  EXPECT_FALSE(fresh->getDieCalled());
}

TEST_F(PhysicsPropTest, ADeadObjectLoadsDeadAndSilent) {
  CPhysicsObjectDefinition* def = load(rowFile(propPieces(10.0f)));
  CPhysicsObject* o = placeProp<CPhysicsObject>(def);
  m_game.enableActor(o, true);
  o->die();
  const Bytes bytes = savedState(*o);
  // The first byte is the death mark, and it decides the outcome of the load below.
  EXPECT_EQ(bytes[0], 1);
  CPhysicsObject* fresh = placeProp<CPhysicsObject>(def);
  // The new object is made enabled and targetable first. Otherwise the two checks after the load
  // could pass without the load having cleared anything.
  m_game.enableActor(fresh, true);
  fresh->vSetGameActorFlagTargetable(true);
  ASSERT_TRUE(loadSaved(*fresh, bytes));
  EXPECT_TRUE(fresh->getDieCalled());
  EXPECT_FALSE(fresh->isEnabled());
  EXPECT_FALSE(fresh->getGameActorFlags() & c_mGameActorFlag_Targetable);
}

TEST_F(PhysicsPropTest, ATruncatedStateNamesTheFieldItMisses) {
  CPhysicsObject* o = placeProp<CPhysicsObject>(load(rowFile(propPieces(10.0f))));
  const Bytes whole = savedState(*o);
  // Bytes 0, 1 and 2 hold one field each and the flags start at offset 3. Length 3 therefore cuts
  // just before the flags, and length 6 leaves three of their bytes, which must fail as well: a
  // partly read field is an error, not a shorter value.
  const struct {
    size_t length;
    const char* field;
  } cases[] = {{0, "dieCalled"}, {1, "gotHurt"}, {2, "bCreated"}, {3, "m_mGameActorFlags"}, {6, "m_mGameActorFlags"}};
  for (const auto& c : cases) {
    std::string message;
    EXPECT_FALSE(loadSaved(*o, Bytes(whole.begin(), whole.begin() + c.length), &message)) << c.length;
    // The whole text is compared, so the order in which loadState() reads its fields and the names
    // it reports are both fixed here.
    EXPECT_EQ(message, std::string("CPhysicsObject::loadState - error reading ") + c.field) << c.length;
  }
}

TEST_F(PhysicsPropTest, ARestartInPlacePutsThePropBack) {
  CPhysicsObject* o = placeProp<CPhysicsObject>(load(rowFile(propPieces(10.0f))), CVector(3, 1, 2));
  const CEulerAngles turned(0.0f, 0.5f, 0.0f);
  // Moves and turns the object away from where it was placed, so that setup() has something to
  // undo.
  o->warpToEulerAngles(CVector(9, 4, 9), turned);
  // With this flag set, setup() on an object that is already in the world has to restore the
  // placed position and heading instead of accepting the present ones.
  m_game.m_bRestartInPlace = true;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(o->setup(error, warnings)) << static_cast<const char*>(error);
  EXPECT_FLOAT_EQ(o->getWorldPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(o->getWorldPosition().y, 1.0f);
  EXPECT_FLOAT_EQ(o->getOrientation().heading, 0.0f);
}

TEST_F(PhysicsPropTest, ASpawnedBullseyeMarksItsKeyDoneWhenItDies) {
  // The spawner makes its actor from a class name and has no way here to pass a definition, so the
  // class gets it through this static. It must be set before the spawner is activated.
  CPhysicsPropTestBullseye::s_poDefinition = load(rowFile(propPieces(10.0f)));
  CSpawner* spawner = new CSpawner;
  spawner->setName("Targets");
  spawner->setKeyCount(1);
  spawner->getSpawnerKey(0)->keyName = "CPhysicsPropTestBullseye";
  spawner->m_oEventCommand_OneDone.setData("void propOneDone(int,int)");
  m_game.addActorToList(spawner);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(spawner->setup(error, warnings)) << static_cast<const char*>(error);
  spawner->vActivate();
  // A missing actor and an actor of another class both end up as null here, and the assertion
  // catches either.
  CVexlerTarget* target = dynamic_cast<CVexlerTarget*>(spawner->poGetActor(0));
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->getGameActorFlags() & c_mGameActorFlag_Targetable);
  // Checked before the death so that the single act counted at the end can be put down to die().
  EXPECT_FALSE(target->bHasActed());
  target->die();
  EXPECT_EQ(physicsPropEvents(), std::vector<std::string>{"one"});
  // With one key, one death completes the spawner. The key's own event, "one", has been sent by
  // then too.
  EXPECT_TRUE(spawner->bDone());
  EXPECT_EQ(target->nGetActs(eActTriggered), 1) << "struck to breaking, it told its spawner";
}

TEST_F(PhysicsPropTest, ScriptMethodsOnNothingReportTheirNames) {
  // Each row pairs a script method's signature with the text its call on no object must report.
  // The text begins with class and method, so a script error can be traced to its call.
  const char* const keys[][2] = {
      {"void CPhysicsObject::hurtObject{@CPhysicsObject}(float)", "CPhysicsObject::hurtObject - called on NULL object"},
      {"void CPhysicsObject::setAsInvulnerable{@CPhysicsObject}(bool)",
       "CPhysicsObject::setAsInvulnerable - called on NULL object"},
      {"string CPhysicsObject::getName{@CPhysicsObject}()", "CPhysicsObject::getName - called on NULL object"},
  };
  expectNullCallMessages(keys);
}

// ---- Explosives ------------------------------------------------------------------------------

// One piece of 10 hit points whose record explodes: inner radius 2, outer 10, damage 100
// down to 10, impulse 50 down to 5.
SPhysFileDesc barrelFile(uint32_t flags = 0, float burnTime = 1.0f, const std::string& burnEffect = "") {
  SPhysFileDesc desc;
  desc.models = {"barrel"};
  SPhysDefinitionDesc def;
  def.name = "barrel";
  SPhysComponentDesc c;
  // Kind 1, like the fixed core in the saved state test, not the breakable kind 2.
  c.kind = 1;
  c.hitPoints = 10.0f;
  def.components.push_back(c);
  SPhysLogicalPartDesc part;
  part.kind = 1;
  def.logicalParts.push_back(part);
  SPhysCollisionPartDesc collision;
  collision.geom.size[0] = collision.geom.size[1] = collision.geom.size[2] = 2.0f;
  def.collisionParts.push_back(collision);
  def.defValue = 10.0f;
  desc.records = {def};
  desc.properties.resize(1);
  SPhysPropertiesDesc& r = desc.properties[0];
  r.flags = flags;
  // The values stand in the order given above: the two radii, the two damages, the two impulses.
  // The last three stay 0.
  r.explosionValues = {{2.0f, 10.0f, 100.0f, 10.0f, 50.0f, 5.0f, 0.0f, 0.0f, 0.0f}};
  // The burn time travels in the first of the shake values; the tests below change it through the
  // burnTime argument.
  r.shakeValues[0] = burnTime;
  r.burnEffectName = burnEffect;
  return desc;
}

TEST_F(PhysicsPropTest, FalloffFormulasAsATable) {
  // The first argument is a squared distance while the radii are plain. The share is (outer² - d²)
  // / (outer² - inner²), kept within 0 and 1: for 52 that is (100 - 52) / (100 - 4) = 0.5. Squares
  // 4 and 100 are the two rims. In the last row the radii are equal, which would make the divisor
  // 0, and a point inside still gets the full share.
  const struct {
    float d2, inner, outer, share;
  } explosion[] = {{0.0f, 2.0f, 10.0f, 1.0f},   {4.0f, 2.0f, 10.0f, 1.0f},  {52.0f, 2.0f, 10.0f, 0.5f},
                   {100.0f, 2.0f, 10.0f, 0.0f}, {101.0f, 2.0f, 10.0f, 0.0f}, {9.0f, 5.0f, 5.0f, 1.0f}};
  for (const auto& c : explosion)
    EXPECT_FLOAT_EQ(CExplosivePhysicsObject::explosionFalloff(c.d2, c.inner, c.outer), c.share) << c.d2;
  // Here the distance is plain and the fall is linear, 1 - d / radius, with a floor of 0.1. At 9.5
  // of 10 the formula gives 0.05, raised to 0.1. At 20 the result is still 0.1, so the formula
  // itself does not end the damage at the radius.
  const struct {
    float d, radius, share;
  } falling[] = {{0.0f, 10.0f, 1.0f}, {5.0f, 10.0f, 0.5f}, {9.5f, 10.0f, 0.1f}, {20.0f, 10.0f, 0.1f}};
  for (const auto& c : falling)
    EXPECT_FLOAT_EQ(CFallingPhysicsObject::fallingFalloff(c.d, c.radius), c.share) << c.d;
}

TEST_F(PhysicsPropTest, AnEnemysShotNeitherHurtsNorLightsABarrel) {
  CExplosivePhysicsObject* barrel =
      placeProp<CExplosivePhysicsObject>(load(barrelFile(CPhysicsObject::eFlagBurns, 1.0f, "fx\\burn.lxa")));
  CPhysicsPropTestEnemy* enemy = new CPhysicsPropTestEnemy;
  m_game.addActorToList(enemy);
  // 50 against 10 hit points, on a barrel that can burn and has its effect: were the shooter not
  // an enemy, this shot would count.
  SDamageInfo& shot = hit(CVector(0, 0, 0), 50.0f);
  shot.setWhoFired(enemy);
  EXPECT_FALSE(barrel->getHurt(shot));
  EXPECT_FALSE(barrel->bBurning());
  EXPECT_FLOAT_EQ(barrel->getHitPoints(), 10.0f);
}

TEST_F(PhysicsPropTest, ABarrelWithoutABurnEffectNeverCountsDown) {
  CExplosivePhysicsObject* barrel = placeProp<CExplosivePhysicsObject>(load(barrelFile(CPhysicsObject::eFlagBurns)));
  barrel->burnEvent.setData("void propBurn(int)");
  // Two hits of 1 leave the barrel well above 0. As burning does not begin, the second hit sends
  // the burn event again.
  for (int i = 0; i < 2; ++i) barrel->getHurt(hit(CVector(0, 0, 0), 1.0f));
  EXPECT_EQ(physicsPropEvents(), (std::vector<std::string>{"burn", "burn"}));
  EXPECT_FALSE(barrel->bBurning());
  // 90 frames of 1/30 s are three seconds, three times the burn time of 1.
  for (int i = 0; i < 90; ++i) barrel->process(1.0f / 30.0f);
  EXPECT_FALSE(barrel->bExploded());
}

TEST_F(PhysicsPropTest, ABurningBarrelExplodesAfterItsBurnTime) {
  CExplosivePhysicsObject* barrel =
      placeProp<CExplosivePhysicsObject>(load(barrelFile(CPhysicsObject::eFlagBurns, 1.0f, "fx\\burn.lxa")), CVector(20, 1, 20));
  m_game.enableActor(barrel, true);
  // One point of 10, so the later explosion comes from the burn time and not from lost hit points.
  barrel->getHurt(hit(CVector(20, 1, 20), 1.0f));
  EXPECT_TRUE(barrel->bBurning());
  EXPECT_TRUE(barrel->needsToProcess());
  // 20 frames are about 0.67 s, short of the burn time of 1 s. The next 20 bring the total to
  // about 1.33 s, past it.
  for (int i = 0; i < 20; ++i) barrel->process(1.0f / 30.0f);
  EXPECT_FALSE(barrel->bExploded());
  EXPECT_FALSE(barrel->bDidJob()) << "burning is not yet its job";
  for (int i = 0; i < 20; ++i) barrel->process(1.0f / 30.0f);
  EXPECT_TRUE(barrel->bExploded());
  EXPECT_TRUE(barrel->getDieCalled());
  EXPECT_EQ(barrel->nGetActs(eActBlew), 1) << "its explosion, its job";
}

TEST_F(PhysicsPropTest, AnExplosionDamagesByDistanceAndChains) {
  CExplosivePhysicsObject* first = placeProp<CExplosivePhysicsObject>(load(barrelFile()), CVector(20, 1, 20));
  CWorldBoxActor* inner = box(CVector(21, 1, 20));
  // 9.9 from the first barrel, whose outer radius is 10. The share is (100 - 98.01) / 96, so 100 x
  // share is about 2.1, which is raised to the low damage of 10 expected below. The second barrel
  // is too far away to hurt this box again.
  CWorldBoxActor* edge = box(CVector(20, 1, 29.9f));
  CWorldBoxActor* outside = box(CVector(20, 1, 35));
  // A burning barrel within reach (its own file); past it a box only its explosion reaches.
  const SPhysFileDesc burning = barrelFile(CPhysicsObject::eFlagBurns, 5.0f, "fx\\burn.lxa");
  // Takes the first file over from m_file before the second load, because the first barrel still
  // uses the definition in it.
  std::unique_ptr<CPhysicsFile> keep(m_file.release());
  CExplosivePhysicsObject* second = placeProp<CExplosivePhysicsObject>(load(burning), CVector(28, 1, 20));
  // 16 from the first barrel and 8 from the second, so a hit here proves that the second one blew.
  CWorldBoxActor* beyond = box(CVector(36, 1, 20));
  // The casts give both entries one type, which a braced list in a range loop needs.
  for (CPhysicsObject* o : {static_cast<CPhysicsObject*>(first), static_cast<CPhysicsObject*>(second)}) {
    m_game.enableActor(o, true);
    gPortalSet.putActorIntoBsp(o);
  }
  // The whole chain runs inside this call: no frame is processed before the checks that follow.
  first->die();
  EXPECT_EQ(edge->m_nHurt, 1);
  EXPECT_FLOAT_EQ(edge->m_fLastStrength, 10.0f);
  EXPECT_EQ(outside->m_nHurt, 0);
  // (64 from the centre: 100 x (100 - 64) / 96 = 37.5 against 10 hit points.) Its hit
  // points gone, the burning barrel loses its parts and blows at once, well before its
  // time: its blast reaches the box beyond, and the inner box a second time.
  EXPECT_LE(second->getHitPoints(), 0.0f);
  EXPECT_TRUE(second->bExploded());
  EXPECT_EQ(beyond->m_nHurt, 1);
  EXPECT_EQ(inner->m_nHurt, 2);
  second->process(1.0f / 30.0f);
  EXPECT_EQ(beyond->m_nHurt, 1) << "it blows once";
  EXPECT_EQ(second->nGetActs(eActBlew), 1) << "and its blast is counted once";
  // The first one's file goes after every object on it.
  gPortalSet.removeActorFromBsp(first);
  // The order matters: out of the tree, then the object, then the file whose definition it used.
  first->deleteThis();
  keep.reset();
}

// ---- Falling objects -----------------------------------------------------------------------

TEST_F(PhysicsPropTest, AFallingObjectSoundsOncePerHitWhileAsleep) {
  CFallingPhysicsObject* o = new CFallingPhysicsObject;
  // The object is built by hand here so that its sound name is in place before setup() runs.
  o->m_szStartFalling = "Play_Crate_Fall";
  o->setName("hanging");
  o->setDefinitionName("");
  o->setDefinition(load(barrelFile()));
  o->setWorldPosition(CVector(20, 8, 20));
  m_game.addActorToList(o);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(o->setup(error, warnings)) << static_cast<const char*>(error);
  o->getHurt(hit(CVector(20, 8, 20), 1.0f));
  EXPECT_EQ(o->getStartFallingCount(), 1);
  ASSERT_NE(o->getODEBody(nullptr), nullptr);
  // The first hit wakes the body, which is why the second hit finds it awake and adds no sound.
  EXPECT_TRUE(BodyIsEnabled(o->getODEBody(nullptr)));
  // Awake, it falls silently.
  o->getHurt(hit(CVector(20, 8, 20), 1.0f));
  EXPECT_EQ(o->getStartFallingCount(), 1);
}

TEST_F(PhysicsPropTest, AFallingObjectDyingInMidAirDamagesAroundTheFloorBelow) {
  CFallingPhysicsObject* o = placeProp<CFallingPhysicsObject>(load(barrelFile()), CVector(20, 8, 20));
  o->m_fExplosionRadius = 4.0f;
  EXPECT_FLOAT_EQ(o->getFloorHeight(o->getWorldPosition()), 0.0f);
  // Half a unit above the floor point, with a radius of 4: the share is 1 - 0.5 / 4 = 0.875, or
  // 87.5 of the record's 100, above the 80 tested below.
  CWorldBoxActor* below = box(CVector(20, 0.5f, 20));
  // Three units from the object itself but about 8.5 from the floor point. It stays unhurt because
  // the damage is centred on the floor, not on the object.
  CWorldBoxActor* beside = box(CVector(20, 8, 23));
  m_game.enableActor(o, true);
  o->die();
  EXPECT_EQ(below->m_nHurt, 1);
  EXPECT_GT(below->m_fLastStrength, 80.0f);
  EXPECT_EQ(beside->m_nHurt, 0);
  EXPECT_EQ(o->nGetActs(eActHit), 1) << "its crash struck the box below";
}

// The crash is a hit only where it hurts something around the floor point: not where it
// reaches nothing, nor where it reaches only the object itself lying on the floor or
// something the hit only touches (a gun lying there, a pane that cannot break).
TEST_F(PhysicsPropTest, AFallingObjectsCrashThatHurtsNothingAroundIsNoHit) {
  enum EBelow { eNothing, eTouched };
  struct SCase {
    const char* szName;
    float fHeight;
    EBelow eBelow;
  };
  const SCase cases[] = {{"in mid-air over an empty floor", 8.0f, eNothing},
                         {"lying on the floor alone", 0.5f, eNothing},
                         {"over a box the hit only touches", 8.0f, eTouched}};
  float x = 40.0f;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // Each case gets its own spot, 20 units on, well outside the radius of 4, so a box from one
    // case cannot be reached by another.
    x += 20.0f;
    CPhysicsObjectDefinition* barrel = load(barrelFile());
    CFallingPhysicsObject* o = placeProp<CFallingPhysicsObject>(barrel, CVector(x, c.fHeight, 40));
    o->m_fExplosionRadius = 4.0f;
    // This box is within reach but refuses the hit, so it is touched without being hurt.
    if (c.eBelow == eTouched) box(CVector(x, 0.5f, 40))->m_bTakesHit = false;
    m_game.enableActor(o, true);
    o->die();
    EXPECT_EQ(o->nGetActs(eActHit), 0);
  }
}

}  // namespace

namespace {

// Enemies hear a prop hit or break and take the hero for its cause.
TEST_F(PhysicsPropTest, EnemiesHearAPropHitOrBreakAndTurnToTheHero) {
  CPhysicsObject* o = placeProp<CPhysicsObject>(load(rowFile(propPieces(10.0f))));
  CActor hero;
  CActor listener;
  const CVector near = o->getWorldPosition() + CVector(30, 0, 0);
  listener.setPos(&near, nullptr);
  // The hero and the listener live on this stack, so the global hero list has to be put back
  // before the function ends.
  CActor* const savedHero = gHeroList[0];
  const int savedCount = gHeroCount;
  gHeroList[0] = &hero;
  gHeroCount = 1;
  {
    // The ear lives in its own block. The second half starts with a new one that tracks nobody, so
    // tracking there can only come from the sound of the break.
    CAwareness ear;
    ear.init(&listener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
    o->hurtObject(5.0f);
    // Still alive, so what was heard is the hit and not the break.
    ASSERT_GT(o->getHitPoints(), 0.0f);
    EXPECT_TRUE(ear.bTracking(&hero)) << CAwarenessDefs::c_szSound_PhysicsObjectHit;
    EXPECT_EQ(ear.eGetSenseTriggered(&hero), CAwareness::eSense_Hearing);
  }
  {
    CAwareness ear;
    ear.init(&listener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
    o->die();
    EXPECT_TRUE(ear.bTracking(&hero)) << o->szAwareness_GetDieSound();
  }
  gHeroList[0] = savedHero;
  gHeroCount = savedCount;
}

}  // namespace
