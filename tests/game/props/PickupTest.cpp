// Pickups: their life from the throw to rest, blinking, expiry, homing and collection; the
// creation operations and the mixed drop; the tweak pages; the kinds' own rules and the
// script spawning with its angles in degrees; the saved byte.
#include "io/MemoryStream.h"
#include "tests/game/props/PickupFixture.h"

#include <cmath>

namespace {

// ---- Life from throw to rest -------------------------------------------------------------

TEST_F(CPickupFixture, ALaunchWithoutSpeedRestsInItsFirstFrameWhereItWasSpawned) {
  // No velocity is given, so the launch has no speed. The state stays at Start until the first
  // process() call, which takes the pickup straight to Idle without a flight.
  CPickup* pickup = spawn(c_ePickup_Health, CVector(1.0f, 5.0f, 2.0f));
  EXPECT_TRUE(pickup->bIsDynamic());
  EXPECT_EQ(pickup->getPickupState(), c_ePickupState_Start);
  pickup->process(kPickupFrame);
  EXPECT_EQ(pickup->getPickupState(), c_ePickupState_Idle);
  EXPECT_EQ(pickup->getBody(), nullptr) << "a resting pickup costs the physics nothing";
  EXPECT_FLOAT_EQ(pickup->getWorldPosition().y, 5.0f) << "it does not fall";
  EXPECT_NE(pickup->m_nEffect, 0) << "its look effect runs";
}

// Homing starts once the suck delay is over and the hero is within the radius (or at once
// with suck-immediately), even while the pickup still flies.
struct SSuckCase {
  const char* name;
  float fPreSuckTime;
  float fHeroDistance;
  bool bSuckImmediately;
  // The state after a single process() call; the table below uses just Suck and Thrown.
  EPickupState eAfterFirstFrame;
};

TEST_F(CPickupFixture, HomingStartsWhenTheDelayIsOverAndTheHeroIsNear) {
  // Every pickup is launched upwards at 8, so without homing it would still be flying after one
  // frame. The third row shows that suck-immediately overrides the distance, the fourth that a
  // running delay holds homing back even with the hero 3 units away.
  const SSuckCase cases[] = {
      {"no delay, hero inside", 0.0f, 3.0f, false, c_ePickupState_Suck},
      {"no delay, hero outside", 0.0f, 20.0f, false, c_ePickupState_Thrown},
      {"no delay, hero outside, at once", 0.0f, 20.0f, true, c_ePickupState_Suck},
      {"delay, hero inside", 1.0f, 3.0f, false, c_ePickupState_Thrown},
  };
  for (const SSuckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the spawn, and it stays set for the rest of the test; the fixture puts the saved
    // pages back afterwards.
    CPickup::sGVar_aoTweaks[c_ePickupTweakPage_Health].fPreSuckTime = c.fPreSuckTime;
    placeHero(CVector(c.fHeroDistance, 0.0f, 0.0f));
    CPickup* pickup = spawn(c_ePickup_Health, CVector(0, 1, 0), CVector(0, 8, 0), c.bSuckImmediately);
    pickup->process(kPickupFrame);
    EXPECT_EQ(pickup->getPickupState(), c.eAfterFirstFrame);
    if (c.eAfterFirstFrame == c_ePickupState_Suck) {
      // Homing moves the pickup without the physics, so a flight that is cut short has to give up
      // its body at that moment.
      EXPECT_EQ(pickup->getBody(), nullptr) << "the body lives only while thrown";
      EXPECT_NE(pickup->m_nTrailEffect, 0) << "the trail runs while homing";
    }
  }
}

TEST_F(CPickupFixture, AHomingPickupReachesTheHeroAndHealsHim) {
  m_poHero->m_fHealthMax = 100.0f;
  // 40 plus the pickup's value of 100 would be 140, so the result of 100 shows the cap at the
  // maximum and not just the healing.
  m_poHero->m_fHealth = 40.0f;
  placeHero(CVector(4.0f, 0.0f, 0.0f));
  CPickup* pickup = spawn(c_ePickup_Health, CVector(0, 1, 0));
  pickup->process(kPickupFrame);
  // The hero is only 4 away, but the suck delay has not run out after one frame, so the pickup
  // rests first and homes later.
  ASSERT_EQ(pickup->getPickupState(), c_ePickupState_Idle);
  run(pickup, 5.0f);
  EXPECT_EQ(pickup->getPickupState(), c_ePickupState_Done);
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f) << "Value 100, kept within the hero's maximum";
  // The pointer can still be read after Done because the actor is recycled and not deleted.
  EXPECT_EQ(pickup->nGetActs(eActCollected), 1) << "collected: its job done";
  EXPECT_TRUE(pickup->bDidJob());
  EXPECT_TRUE(livePickups().empty()) << "the collected pickup went back to the recycler";
  // Asking for the same kind gives back the same pointer, so all that belongs to one life has to
  // be reset on the way. The checks below cover the state and the report of having been collected.
  CPickup* again = spawn(c_ePickup_Health);
  EXPECT_EQ(again, pickup) << "the recycler hands the same actor out again";
  EXPECT_EQ(again->getPickupState(), c_ePickupState_Start);
  again->process(kPickupFrame);
  DynamicString state;
  ASSERT_TRUE(again->bReportState(state));
  EXPECT_STREQ(state, "idle") << "its new life is not collected until the hero takes it again";
}

TEST_F(CPickupFixture, APlacedPickupNeverBlinksAndASpawnedOneBlinksThenVanishes) {
  CPickup* placed = spawn(c_ePickup_Health);
  // Clearing the dynamic flag is what turns a spawned pickup into a placed one here. Both are
  // otherwise the same, so the flag alone decides about blinking and expiry.
  placed->setActorFlags(placed->getActorFlags() & ~CActorBase::kFlagDynamic);
  CPickup* spawned = spawn(c_ePickup_Health);
  // Negative means not hidden yet, so that the loop records just the first hidden frame.
  float firstHidden = -1.0f;
  float t = 0.0f;
  // The limit of 20 s ends the loop even if the pickup should not expire. The time is declared
  // outside because the moment of vanishing is checked afterwards.
  for (; t < 20.0f && spawned->getPickupState() != c_ePickupState_Done; t += kPickupFrame) {
    frame({placed, spawned});
    EXPECT_FALSE(placed->bLookEffectHidden()) << "at " << t;
    if (firstHidden < 0.0f && spawned->bLookEffectHidden()) firstHidden = t;
  }
  EXPECT_EQ(placed->getPickupState(), c_ePickupState_Idle);
  EXPECT_EQ(spawned->getPickupState(), c_ePickupState_Done);
  EXPECT_NEAR(firstHidden, 7.0f, 0.1f) << "ExpireStartTime";
  // About 3 s of blinking follow the 7 s of rest. The tolerances cover a few frames of 1/30 s.
  EXPECT_NEAR(t, 10.0f, 0.15f) << "ExpireTime after that";
}

TEST_F(CPickupFixture, BlinksComeFasterAsTheIntervalShrinks) {
  CPickup* pickup = spawn(c_ePickup_Focus);
  // Runs up to the moment blinking begins; the loop below watches from there and stops at 9.9,
  // just before the pickup vanishes at 10.
  run(pickup, 7.0f);
  std::vector<float> hides;
  bool wasHidden = false;
  for (float t = 7.0f; t < 9.9f && pickup->getPickupState() == c_ePickupState_Idle; t += kPickupFrame) {
    frame({pickup});
    // Counts a blink once, at its change from shown to hidden, however many frames it stays
    // hidden.
    if (pickup->bLookEffectHidden() && !wasHidden) hides.push_back(t);
    wasHidden = pickup->bLookEffectHidden();
  }
  // Four starts give at least three gaps, so the first and the last gap compared below are
  // different ones and every index is in range.
  ASSERT_GE(hides.size(), 4u);
  EXPECT_LT(hides.back() - hides[hides.size() - 2], hides[1] - hides[0]);
}

// ---- Creation ----------------------------------------------------------------------------

TEST_F(CPickupFixture, ASinglePickupHasNoSpreadAndADropFansOverIt) {
  const SPickupAllocation one = {c_ePickup_Health, 1};
  // The spread of 3 is given on purpose: with a count of 1 it must have no effect, and the launch
  // stays along z.
  CPickup::vCreateMultipleTypes(&one, 1, 3.0f, CVector(0, 1, 0), CVector(0, 0, 6), false);
  ASSERT_EQ(livePickups().size(), 1u);
  EXPECT_NEAR(livePickups()[0]->getVelocity().x, 0.0f, 1e-5f);
  EXPECT_NEAR(livePickups()[0]->getVelocity().z, 6.0f, 1e-5f);
  // Sends the pickup back, so that the next drop is counted from an empty level.
  livePickups()[0]->vStateChange(c_ePickupState_Done);

  const SPickupAllocation three = {c_ePickup_Health, 3};
  const float spread = 1.0f;
  CPickup::vCreateMultipleTypes(&three, 1, spread, CVector(0, 1, 0), CVector(0, 0, 6), false);
  std::vector<CPickup*> fan = livePickups();
  ASSERT_EQ(fan.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The fan is centred on the launch direction and reaches half the spread to each side. Three
    // pickups over a spread of 1 are 1 / (3 - 1) = 0.5 apart: -0.5, 0 and 0.5, in the order they
    // were made.
    const CEulerAngles o = delta2Orient(fan[i]->getVelocity());
    EXPECT_NEAR(o.heading, -0.5f + 0.5f * static_cast<float>(i), 1e-4f) << i;
    // The fan turns the launch without changing its speed.
    EXPECT_NEAR(fan[i]->getVelocity().length(), 6.0f, 1e-4f);
  }
}

TEST_F(CPickupFixture, AMixedDropDrawsOnlyAmongEntriesThatCanStillBeChosen) {
  unlockEveryUpgrade(m_oData);
  // Just one of the three entries can be drawn: experience is ruled out because every upgrade is
  // held, and focus has a count of 0. The drop must therefore be three health pickups, whatever
  // the random number says.
  const SPickupAllocation mixed[] = {{c_ePickup_Experience, 3}, {c_ePickup_Health, 3}, {c_ePickup_Focus, 0}};
  for (uint32_t seed = 1; seed < 20; ++seed) {
    // A new seed for each round changes the draws. A draw that landed on a ruled out entry and was
    // simply lost would show up as fewer than three pickups.
    gRandomNumber = seed;
    CPickup::vCreateMultipleTypes(mixed, 3, 2.0f, CVector(0, 1, 0), CVector(0, 0, 4), false);
    std::vector<CPickup*> made = livePickups();
    ASSERT_EQ(made.size(), 3u) << "every health slot is filled, seed " << seed;
    for (CPickup* p : made) {
      EXPECT_EQ(p->getPickupKind(), c_ePickup_Health);
      // Empties the level before the next seed; otherwise the count of 3 would fail in the second
      // round.
      p->vStateChange(c_ePickupState_Done);
    }
  }
  const SPickupAllocation onlyExperience = {c_ePickup_Experience, 4};
  CPickup::vCreateMultipleTypes(&onlyExperience, 1, 2.0f, CVector(0, 1, 0), CVector(0, 0, 4), false);
  EXPECT_TRUE(livePickups().empty()) << "no experience once every upgrade is held";
  // One upgrade still locked is enough to bring back the full count of 4.
  m_oData.m_abUpgradeUnlocked[0] = 0;
  CPickup::vCreateMultipleTypes(&onlyExperience, 1, 2.0f, CVector(0, 1, 0), CVector(0, 0, 4), false);
  EXPECT_EQ(livePickups().size(), 4u);
}

TEST_F(CPickupFixture, BadKindsAndActorsCreateNothing) {
  // The kinds run from 0 to 7, so 8 and -1 are the first values outside at either end.
  EXPECT_EQ(szGetPickupClass(8), nullptr);
  EXPECT_EQ(szGetPickupClass(-1), nullptr);
  EXPECT_EQ(CPickup::poCreateOne(static_cast<EPickup>(9), CVector(0, 0, 0), CVector(0, 0, 0), false), nullptr);
  EXPECT_EQ(CPickup::poCreateOne("CNoSuchPickup", CVector(0, 0, 0), CVector(0, 0, 0), false), nullptr);
  EXPECT_EQ(CPickup::poCreateOne("CPickup", CVector(0, 0, 0), CVector(0, 0, 0), false), nullptr)
      << "the base has no factory";
  CPickup::vCreateMultipleFromActor(c_ePickup_Health, 2, 1.0f, nullptr, 0, 0, 1, false, CVector(0, 0, 0));
  EXPECT_TRUE(livePickups().empty());
  // Nine entries are one more than the number of kinds. The list is refused with a warning; the
  // entries' contents do not matter.
  const SPickupAllocation nine[9] = {};
  const std::string text = warnings([&] { CPickup::vCreateMultipleTypes(nine, 9, 0, CVector(), CVector(), false); });
  EXPECT_NE(text.find("c_nPickupDefs exceeded"), std::string::npos);
}

TEST_F(CPickupFixture, FromAnActorThePickupsStartAtItsCentrePlusTheOffset) {
  CActor* from = makeActor("Grunt", CVector(10, 0, 0), 0.0f);
  // The box reaches from the feet at 0 to 2, so its centre is 1 above the actor's position. With
  // the offset of 1 the pickup should start 2 above it.
  from->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 1)));
  from->setPos(&from->getWorldPosition(), nullptr);
  CPickup::vCreateMultipleFromActor(c_ePickup_Focus, 1, 0.0f, from, 0.0f, 0.0f, 3.0f, false, CVector(0, 1, 0));
  ASSERT_EQ(livePickups().size(), 1u);
  const CPickup* p = livePickups()[0];
  EXPECT_NEAR(p->getWorldPosition().x, from->getBoundsCenter().x, 1e-4f);
  EXPECT_NEAR(p->getWorldPosition().y, from->getBoundsCenter().y + 1.0f, 1e-4f);
  // Heading 0 faces along positive z, so the whole speed of 3 appears there.
  EXPECT_NEAR(p->getVelocity().z, 3.0f, 1e-4f) << "along the actor's facing";
}

// ---- Tweak pages -------------------------------------------------------------------------

TEST_F(CPickupFixture, TweakPagesFollowTheirNamesAndRefuseOutOfRangePages) {
  // The pages have a numbering of their own: Relic has page 5 and Invincible page 4, though they
  // are listed the other way round here. Kind and page must not be used for one another.
  const struct {
    EPickup kind;
    int page;
    const char* name;
  } rows[] = {{c_ePickup_Challenge, 0, "Pickup_Challenge"}, {c_ePickup_Experience, 1, "Pickup_Experience"},
              {c_ePickup_Focus, 2, "Pickup_Focus"},         {c_ePickup_Health, 3, "Pickup_Health"},
              {c_ePickup_Relic, 5, "Pickup_Relic"},         {c_ePickup_Invincible, 4, "Pickup_Invincible"},
              {c_ePickup_SonicBlast, 6, "Pickup_SonicBlast"}, {c_ePickup_Invisible, 7, "Pickup_Invisible"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The definition table is indexed by kind, so each entry has to stand at the index of its own
    // kind. An entry inserted out of order fails here.
    EXPECT_EQ(c_aoPickupDef[row.kind].ePickup, row.kind);
    // Nothing is processed in this loop, so even the challenge token stays alive although no
    // challenge runs.
    CPickup* p = spawn(row.kind);
    EXPECT_STREQ(p->getClassType()->getName(), c_aoPickupDef[row.kind].szClass);
    EXPECT_EQ(p->getTweakPage(), row.page);
    EXPECT_STREQ(CPickup::s_aszPickupTweakPage[row.page], row.name);
    EXPECT_NE(gGVars->findMember(row.name, "Value"), nullptr);
  }
  CPickup* p = spawn(c_ePickup_Health);
  // A bad page on a single pickup is just a warning, and the pickup goes on with its old page. A
  // bad page while the pages themselves are being set up ends the program, as the two death checks
  // below expect.
  const std::string text = warnings([&] { p->vSetTweakPage(8); });
  EXPECT_NE(text.find("eTweakPage 8 OOB (0-7)"), std::string::npos);
  EXPECT_EQ(p->getTweakPage(), 3) << "the old page is kept";
  // The expected text is a regular expression, which is why its brackets are escaped.
  EXPECT_DEATH(CPickup::vSetupTweakPage(8, "Pickup_Extra"), "nTweakPage 8 OOB \\(0-7\\)");
  EXPECT_DEATH(CPickup::vSetupTweakPage(2, ""), "szTweakPage NULL");
}

// ---- Saved state -------------------------------------------------------------------------

TEST_F(CPickupFixture, TheSavedByteRestoresDoneAndAShortRecordFails) {
  CPickup* p = spawn(c_ePickup_Relic);
  // A pickup adds a single byte to what the base actor saves.
  EXPECT_EQ(p->getSaveStateSize(), CActor().getSaveStateSize() + 1);
  p->vStateChange(c_ePickupState_Done);
  unsigned char record[64] = {};
  COutStreamMemory out(record, sizeof(record));
  p->saveState(out);
  // Ties the announced size to what is really written; a field added to one of the two and not to
  // the other fails here.
  EXPECT_EQ(out.tell(), p->getSaveStateSize());
  EXPECT_EQ(record[0], 1);
  CPickup* fresh = spawn(c_ePickup_Relic);
  // The stream is limited to the bytes written, not to the 64 of the buffer, so reading too far
  // would be an error and not a run of zeros.
  CInStreamMemory in(record, out.tell());
  DynamicString error;
  ASSERT_TRUE(fresh->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_EQ(fresh->getPickupState(), c_ePickupState_Done);
  // Length 0 leaves nothing for the first field, and the error has to name it.
  CInStreamMemory empty(record, 0);
  EXPECT_FALSE(fresh->loadState(empty, error));
  EXPECT_STREQ(error, "CPickup::loadState: error reading bDone");
}

// ---- Kinds -------------------------------------------------------------------------------

TEST_F(CPickupFixture, AChallengeTokenLivesOnlyWhileAChallengeRuns) {
  CPickup* token = spawn(c_ePickup_Challenge);
  // The token checks for a running challenge when it is processed, not when it is spawned: the
  // spawn succeeds and the first frame ends it.
  token->process(kPickupFrame);
  EXPECT_EQ(token->getPickupState(), c_ePickupState_Done) << "no challenge runs";

  CVexlerChallenge console;
  // Gives the run a remaining time that the token can take over as its own lifetime.
  console.m_fResetTime = 12.0f;
  gActiveChallenge = &console;
  token = spawn(c_ePickup_Challenge);
  token->process(kPickupFrame);
  EXPECT_EQ(token->getPickupState(), c_ePickupState_Idle);
  EXPECT_FLOAT_EQ(token->m_fExpireStart, console.fGetRemainingTime()) << "it lasts as long as the run";
  EXPECT_FLOAT_EQ(token->m_fExpireTime, 0.0f) << "and vanishes without blinking";
  {
    // A console that both globals point to is destroyed at the end of this block. Its destructor
    // has to clear them, or they would point to a dead object on the stack.
    CVexlerChallenge gone;
    gPendingChallenge = &gone;
    gActiveChallenge = &gone;
  }
  EXPECT_EQ(gActiveChallenge, nullptr) << "nothing follows a deleted console";
  EXPECT_EQ(gPendingChallenge, nullptr);
}

TEST_F(CPickupFixture, ARelicRestsUntilCollected) {
  CPickup* relic = spawn(c_ePickup_Relic);
  // 60 s is far beyond the 10 s after which a spawned health pickup is gone, so the relic has no
  // expiry within that time.
  run(relic, 60.0f);
  EXPECT_EQ(relic->getPickupState(), c_ePickupState_Idle);
  EXPECT_FALSE(relic->bLookEffectHidden());
}

TEST_F(CPickupFixture, OnlySomeKindsAreDrawnByTheShieldAndKeepTheirLaunchVelocity) {
  const struct {
    EPickup kind;
    bool bDrawn;
  } rows[] = {{c_ePickup_Health, true},  {c_ePickup_Focus, true},       {c_ePickup_Experience, true},
              {c_ePickup_Relic, false},  {c_ePickup_Invincible, false}, {c_ePickup_SonicBlast, false},
              {c_ePickup_Invisible, false}};
  CVexlerChallenge console;
  gActiveChallenge = &console;
  for (const auto& row : rows) {
    SCOPED_TRACE(c_aoPickupDef[row.kind].szClass);
    // Launched with speed and with the hero far away, so the pickup is still flying when the
    // shield calls it and has not begun to home by itself.
    CPickup* p = spawn(row.kind, CVector(0, 1, 0), CVector(0, 3, 2));
    p->process(kPickupFrame);
    ASSERT_EQ(p->getPickupState(), c_ePickupState_Thrown);
    p->vForceSuck(CEntityHandle<CHarvik>(m_poHero));
    // For a kind that is not drawn the call changes nothing: the pickup simply flies on.
    EXPECT_EQ(p->getPickupState(), row.bDrawn ? c_ePickupState_Suck : c_ePickupState_Thrown);
    if (row.bDrawn) {
      EXPECT_FLOAT_EQ(p->getVelocity().y, 3.0f) << "the launch velocity, not the aimed one";
      EXPECT_FLOAT_EQ(p->getVelocity().z, 2.0f);
    }
  }
  CPickup* p = spawn(c_ePickup_Health);
  // An empty hero handle is reported with a warning instead of being followed.
  const std::string text = warnings([&] { p->vForceSuck(CEntityHandle<CHarvik>()); });
  EXPECT_NE(text.find("CPickup::vForceSuck: hHero NULL"), std::string::npos);
  // The console is a local of this test, so the global must not keep its address.
  gActiveChallenge = nullptr;
}

TEST_F(CPickupFixture, SpawnPickupsTurnsDegreesIntoRadians) {
  CActor* from = makeActor("Chest", CVector(0, 0, 0), 0.0f);
  // The angles are in degrees here: heading 0 and a spread of 360, with a speed of 0 between them.
  PickupGlobalFunctions::vSpawnPickups(from, c_ePickup_Health, 1, 0.0f, 0.0f, 0.0f, 360.0f, false);
  ASSERT_EQ(livePickups().size(), 1u);
  CPickup* rests = livePickups()[0];
  rests->process(kPickupFrame);
  EXPECT_EQ(rests->getPickupState(), c_ePickupState_Idle) << "no speed: it rests at the actor's centre";
  EXPECT_NEAR((rests->getWorldPosition() - from->getBoundsCenter()).length(), 0.0f, 1e-4f);
  // Taken out so that the list below holds just the fan.
  rests->vStateChange(c_ePickupState_Done);

  PickupGlobalFunctions::vSpawnPickups(from, c_ePickup_Focus, 3, 90.0f, 0.0f, 5.0f, 90.0f, false);
  std::vector<CPickup*> fan = livePickups();
  ASSERT_EQ(fan.size(), 3u);
  const float quarter = 1.5707964f;
  // Heading 90 with a spread of 90 gives three pickups 90 / (3 - 1) = 45 degrees apart, at 45, 90
  // and 135. The expected values are the same in radians; a missing conversion of either angle
  // would miss them by far.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(delta2Orient(fan[i]->getVelocity()).heading, quarter + quarter * (static_cast<float>(i) - 1.0f) * 0.5f,
                1e-4f);
  const std::string text = warnings([] {
    PickupGlobalFunctions::vSpawnPickups(nullptr, c_ePickup_Focus, 1, 0.0f, 0.0f, 0.0f, 360.0f, false);
  });
  EXPECT_NE(text.find("CPickup::vSpawnPickups: poActor NULL"), std::string::npos);
}

TEST_F(CPickupFixture, ScriptsSeeTheKindsAndTheSpawnFunction) {
  // Both registrations have to come before the lookups below, which search the script machine's
  // exports by their full text.
  PickupGlobals::initClass();
  PickupGlobalFunctions::initClass();
  for (int kind = 0; kind < c_nPickupDefs; ++kind) {
    const std::string key = std::string("EPickup ") + PickupGlobals::kPickupNames[kind];
    const OstrelExport* value = OstrelVirtualMachine::findExport(key.c_str());
    ASSERT_NE(value, nullptr) << key;
    // The exported number has to equal the kind itself, since a script passes it straight on to
    // the spawn function.
    EXPECT_EQ(value->value, kind) << key;
  }
  const OstrelExport* function =
      OstrelVirtualMachine::findExport("void vSpawnPickups(@CActor,EPickup,int,float,float,float,float,bool)");
  ASSERT_NE(function, nullptr);
  int bytes = 0;
  // For a function the export's value is the number under which its native code is found, not the
  // code itself.
  OstrelNativeFunction native = OstrelVirtualMachine::findNative(static_cast<uint32_t>(function->value), &bytes);
  ASSERT_NE(native, nullptr);
  // Eight arguments of 4 bytes each; the bool takes a full slot as well.
  EXPECT_EQ(bytes, 32);
  // The slots follow the signature: actor, kind, count, four floats and the bool. The first 0 is
  // the missing actor, and zero bits read as a float are 0.0.
  uint32_t block[8] = {0, c_ePickup_Health, 1, 0, 0, 0, 0, 0};
  const std::string text = warnings([&] { native(block); });
  EXPECT_NE(text.find("CPickup::vSpawnPickups: poActor NULL"), std::string::npos) << "no actor names nothing";
  EXPECT_TRUE(livePickups().empty());
}

}  // namespace
