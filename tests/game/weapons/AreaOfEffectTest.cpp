// Areas of effect: the order of their states, the radius growing a fixed fraction a frame,
// each actor hurt once (a combat character until it reports the hit), the owner spared and
// credited, friendly fire, the fifteen classes with their pages, effects and refinements
// (hero warning, the grunt's loop time, the submarine's creeping marker, damage by
// difficulty), the ground probe, creation from bad class names and page numbers, and the
// blasts an area reports at the end of a run.
#include "effects/Lumivex.h"
#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "render/ParticleFx.h"
#include "tests/game/weapons/WeaponFixture.h"
#include "tools/EffectWriter.h"

#include <cmath>
#include <string>

namespace {

// A combat character that takes the area's hits as a box and, when it reports, tells the
// area it was hurt.
class CAreaTestFighter : public CWeaponTestTarget<CBCCharacter> {
 public:
  // The function-local static is built on the first call and names CBCCharacter's entry as its
  // parent, which ties the test class into the type tree.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CAreaTestFighter", nullptr, nullptr, 1, &CBCCharacter::registryEntry(),
                                 sizeof(CAreaTestFighter), nullptr);
    return type;
  }
  // Areas treat combat characters differently from other actors, so the test class has to answer
  // with an entry below CBCCharacter's.
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// An AI character whose ground-game loop lasts 2 seconds.
class CAreaTestGrunt : public CWeaponTestTarget<CAICharacter> {
 public:
  // The value differs from the 0.5 s that the grunt test puts on the page, so the timer shows
  // which of the two was taken.
  float fGetTweak_GroundGame_LoopTime() const override { return 2.0f; }
};

// The hero, as the areas find him in the hero list.
class CAreaTestHero : public CHarvik {};

// Ground for the floor probe: a box every query meets.
class CAreaTestGround : public CActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
};

// ---- The fifteen classes -------------------------------------------------------------------

struct SAreaClassRow {
  // One row states what a concrete class must choose for itself. A null effect means the class has
  // none, and pInitClass lets the fixture register the class from the same table.
  const char* szClass;
  EAreaOfEffectTweakPage ePage;
  const char* szDamageVFX;
  const char* szTelegraphVFX;
  bool bSnap;
  bool bWarnsHero;
  void (*pInitClass)(CEntityClassTypeRegistry*);
};

// GoogleTest uses this to print a parameter, so a failure names the class instead of dumping the
// bytes of the row.
void PrintTo(const SAreaClassRow& row, std::ostream* os) { *os << row.szClass; }

const char* const kAreaArc = "Explosion\\ArcCombust.lxa";
const char* const kAreaCursor = "Weapon\\Status\\MortarCursor.lxa";
const char* const kAreaMortar = "Weapon\\Hits\\Mortar\\Mortar_Explode.lxa";
const char* const kAreaSmall = "Explosion\\Explosion_Small.lxa";
const char* const kAreaCrater = "Objects\\ExplodeCrater\\ExplodeCraterVexler.lxa";

// This table drives the fixture's registration, the check of the type tree and the parameterised
// test, so a row added here is covered by all three.
const SAreaClassRow kAreaClassRows[] = {
    {"CAreaOfEffect_AdvancedGrunt", eAreaOfEffectTweakPage_AdvancedGrunt, kAreaArc, kAreaCursor, false, true,
     &CAreaOfEffect_AdvancedGrunt::initClass},
    {"CAreaOfEffect_Berserker", eAreaOfEffectTweakPage_Berserker, nullptr, nullptr, false, false,
     &CAreaOfEffect_Berserker::initClass},
    {"CAreaOfEffect_KolrathGroundPound", eAreaOfEffectTweakPage_KolrathGroundPound, nullptr, nullptr, false, false,
     &CAreaOfEffect_KolrathGroundPound::initClass},
    {"CAreaOfEffect_KolrathJetBootCrush", eAreaOfEffectTweakPage_KolrathJetBootCrush, nullptr, nullptr, false, false,
     &CAreaOfEffect_KolrathJetBootCrush::initClass},
    {"CAreaOfEffect_Syrelle", eAreaOfEffectTweakPage_Syrelle, "Characters\\Skorva\\MortarBomb.lxa", nullptr, false,
     false, &CAreaOfEffect_Syrelle::initClass},
    {"CAreaOfEffect_SyrelleGrenade", eAreaOfEffectTweakPage_SyrelleGrenade, kAreaSmall, kAreaCursor, false, false,
     &CAreaOfEffect_SyrelleGrenade::initClass},
    {"CAreaOfEffect_Mortar", eAreaOfEffectTweakPage_Mortar, kAreaMortar, kAreaCursor, false, true,
     &CAreaOfEffect_Mortar::initClass},
    {"CAreaOfEffect_TrumboltGrenade", eAreaOfEffectTweakPage_TrumboltGrenade, kAreaSmall, nullptr, false, false,
     &CAreaOfEffect_TrumboltGrenade::initClass},
    {"CAreaOfEffect_TrumboltMortar", eAreaOfEffectTweakPage_TrumboltMortar, kAreaMortar, kAreaCursor, true, true,
     &CAreaOfEffect_TrumboltMortar::initClass},
    {"CAreaOfEffect_MorthaneSub", eAreaOfEffectTweakPage_MorthaneSub, kAreaMortar, kAreaCursor, false, false,
     &CAreaOfEffect_MorthaneSub::initClass},
    {"CAreaOfEffect_Drevlin", eAreaOfEffectTweakPage_Drevlin, nullptr, nullptr, false, false,
     &CAreaOfEffect_Drevlin::initClass},
    {"CAreaOfEffect_DrevlinWounded", eAreaOfEffectTweakPage_DrevlinWounded, nullptr, nullptr, false, false,
     &CAreaOfEffect_DrevlinWounded::initClass},
    {"CAreaOfEffect_VexlerArtillery", eAreaOfEffectTweakPage_VexlerArtillery, kAreaMortar, kAreaCursor, false, false,
     &CAreaOfEffect_VexlerArtillery::initClass},
    {"CAreaOfEffect_VexlerCavalry", eAreaOfEffectTweakPage_VexlerCavalry, kAreaCrater, kAreaCursor, false, false,
     &CAreaOfEffect_VexlerCavalry::initClass},
    {"CAreaOfEffect_VexlerSpotlight", eAreaOfEffectTweakPage_VexlerSpotlight, kAreaCrater, kAreaCursor, false, false,
     &CAreaOfEffect_VexlerSpotlight::initClass},
};

// Times such as 0.25 or 0.35 lie between multiples of this step, so float rounding cannot move the
// end of a state by a frame: 0.25 leaves 0.15, then 0.05, and runs out on the third count.
const float kAreaFrame = 0.1f;

class AreaOfEffectFixture : public CWeaponFixture {
 protected:
  void SetUp() override {
    CWeaponFixture::SetUp();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
    // Parent classes are registered ahead of the classes derived from them, down to the concrete
    // areas, whose entries name CAreaOfEffect as parent.
    CCharacterBase::registryEntry().registerClass(gActorClassRegistry);
    // Properties are set up only when registerClass returns true.
    if (CCharacter::registryEntry().registerClass(gActorClassRegistry))
      CCharacter::initProperties(CCharacter::registryEntry());
    CBCCharacter::registryEntry().registerClass(gActorClassRegistry);
    CAreaOfEffect::initClass(gActorClassRegistry);
    for (const SAreaClassRow& row : kAreaClassRows) row.pInitClass(gActorClassRegistry);
    // The pages are static and shared by every area, so each test starts from the defaults,
    // whatever an earlier one wrote.
    resetAreaPages();
    m_nDifficulty = gSlotOptions->m_eDifficulty;
  }
  void TearDown() override {
    // The difficulty belongs to the global slot options. SetUp saved it, and some tests leave
    // another value behind.
    gSlotOptions->m_eDifficulty = m_nDifficulty;
    // The hero is an actor of the finished test, so the global list must not keep pointing at him.
    gHeroList[0] = nullptr;
    // The variables backed by the page array are removed by its address range. The debug,
    // spotlight and submarine variables are backed by other storage, so they are removed by group
    // and label below.
    gGVars->removeByOwner(CAreaOfEffect::sGVar_aoTweaks, sizeof(CAreaOfEffect::sGVar_aoTweaks));
    const char* debug[] = {"Debug",
                           "Debug_DamageA",
                           "Debug_DamageR",
                           "Debug_DamageG",
                           "Debug_DamageB",
                           "Debug_DamageFrames",
                           "Debug_TelegraphA",
                           "Debug_TelegraphR",
                           "Debug_TelegraphG",
                           "Debug_TelegraphB"};
    for (const char* label : debug) gGVars->remove("AreaOfEffect", label);
    for (const char* label : {"Damage_Easy", "Damage_Normal", "Damage_Hard"}) gGVars->remove("VexlerSpotlight", label);
    for (const char* label : {"TelegraphMoveLerp", "TelegraphMoveTime"})
      gGVars->remove("AreaOfEffect_MorthaneSub", label);
    resetAreaPages();
    CWeaponFixture::TearDown();
    gLumivex.kill();
  }
  static void resetAreaPages() {
    // The defaults that vInit restores carry many expectations here: start radius 0, end radius 5,
    // a growth of a tenth a frame, damage 100, and no telegraph or damage time.
    for (CAreaOfEffect::STweaks& p : CAreaOfEffect::sGVar_aoTweaks) p.vInit();
    // The submarine's two settings are statics of its own class, outside the page array, so vInit
    // does not reach them.
    CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveLerp = 0.5f;
    CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveTime = 3.0f;
  }
  static CAreaOfEffect::STweaks& areaPage(EAreaOfEffectTweakPage e) { return CAreaOfEffect::sGVar_aoTweaks[e]; }

  // A quiet page for the plain tests: no camera shake, no telegraph.
  static CAreaOfEffect::STweaks& quietPage(EAreaOfEffectTweakPage e) {
    CAreaOfEffect::STweaks& p = areaPage(e);
    // Only the shake needs switching off, because vInit already leaves the telegraph time at 0.
    // The page is returned by reference so that a test can change more of it, which must happen
    // before the area is created: radius and damage are read at set-up.
    p.m_fCameraShakeStrength = 0.0f;
    return p;
  }
  CAreaOfEffect* create(const char* name, CActor* owner, const CVector& at = CVector(0, 0, 0)) {
    CAreaOfEffect* area = CAreaOfEffect::poCreate(name, owner, at, CEulerAngles(0, 0, 0));
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and do not compile
    // in a function that returns one. Callers that use the pointer further can assert on it
    // themselves.
    EXPECT_NE(area, nullptr) << name;
    return area;
  }
  bool recycled(const CActor* actor) const {
    // Parked actors form a list linked through getNextActor. An area stays a valid object after
    // its death, which is why tests may go on asking it questions.
    for (CActor* a = m_poGame->m_pFirstRecycled; a != nullptr; a = a->getNextActor())
      if (a == actor) return true;
    return false;
  }
  // Frames until the area is dead (at most count); the frames it took.
  int runToDeath(CAreaOfEffect* area, int count = 100) {
    // The count includes the frame that leaves the waiting state. With the default page the answer
    // is 2: the first frame enters damage, the second hurts and dies. An area still alive after
    // the last frame gives -1.
    for (int i = 1; i <= count; ++i) {
      area->process(kAreaFrame);
      if (area->nGetState() == CAreaOfEffect::eState_Dead) return i;
    }
    return -1;
  }
  template <class T>
  T* placeActor(T* actor, const CVector& at, float h = 0.25f) {
    m_poGame->addActorToList(actor);
    // Box and position are set before insertIntoBsp, since the insertion files the actor by where
    // it is and how large it is. The half size h matters to the tests, because a blast reaches an
    // actor at the near face of its box and not at its centre.
    actor->setBoundingBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)));
    const CEulerAngles level(0, 0, 0);
    actor->setPosEulerAngles(&at, &level);
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(actor, true);
    actor->insertIntoBsp();
    return actor;
  }
  CAreaTestHero* makeHero(const CVector& at) {
    CAreaTestHero* hero = placeActor(new CAreaTestHero, at);
    // The areas look the hero up in this list, so placing the actor alone would not let them find
    // him.
    gHeroList[0] = hero;
    return hero;
  }

  int m_nDifficulty = 1;
};

// ---- States --------------------------------------------------------------------------------

struct SAreaStateRow {
  const char* szName;
  float fTelegraphTime;
  float fDamageTime;
  const char* szStates;  // the state after each frame, one digit a frame
};

void PrintTo(const SAreaStateRow& row, std::ostream* os) { *os << row.szName; }

// The digits are state numbers: 1 telegraph, 2 damage, 3 dead. For "11123" the first frame enters
// the telegraph, 0.25 s counts down to 0.15 and 0.05 while it lasts, the fourth frame enters
// damage, and the fifth deals it and dies. A damage time of 0 still gives one damage frame.
const SAreaStateRow kAreaStateRows[] = {
    // The first frame only leaves state 0; the telegraph counts down from the next.
    {"no telegraph, one damage frame", 0.0f, 0.0f, "23"},
    {"no telegraph, damage for 0.25 s", 0.0f, 0.25f, "2223"},
    {"telegraph of 0.25 s", 0.25f, 0.0f, "11123"},
    {"telegraph and damage", 0.15f, 0.1f, "1123"},
};

class AreaOfEffectStates : public AreaOfEffectFixture, public ::testing::WithParamInterface<SAreaStateRow> {};

TEST_P(AreaOfEffectStates, RunInOrderAndEndInTheRecycler) {
  const SAreaStateRow& row = GetParam();
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_Mortar);
  p.m_fTelegraphTime = row.fTelegraphTime;
  p.m_fDamageTime = row.fDamageTime;
  CAreaOfEffect* area = create("CAreaOfEffect_Mortar", m_poOwner);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->nGetState(), CAreaOfEffect::eState_Waiting);
  std::string states;
  int marker = 0;
  for (size_t i = 0; i < std::strlen(row.szStates); ++i) {
    area->process(kAreaFrame);
    states += static_cast<char>('0' + area->nGetState());
    // The handle is copied while the telegraph runs, so the effect can still be asked after once
    // the area has left that state.
    if (area->nGetState() == CAreaOfEffect::eState_Telegraph) marker = area->nGetVFX();
  }
  EXPECT_EQ(states, row.szStates);
  if (row.fTelegraphTime > 0.0f) {
    ASSERT_NE(marker, 0) << "the marker shows through the telegraph";
    EXPECT_FALSE(gFx.isEffectActive(marker)) << "leaving the telegraph takes the marker away";
  }
  // Death parks the area, drops its owner and disables it, so a parked area holds no pointer to an
  // actor that may go away before the area is used again.
  EXPECT_TRUE(recycled(area));
  EXPECT_EQ(area->poGetOwner(), nullptr);
  EXPECT_FALSE(area->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, AreaOfEffectStates, ::testing::ValuesIn(kAreaStateRows));

// The second area is the same object as the first, taken back from the recycler. Whatever belongs
// to one blast, such as state, team, attack id, position and source of damage, must be set anew,
// while the count of blasts runs on.
TEST_F(AreaOfEffectFixture, ARecycledAreaStartsAfreshForItsNextCreator) {
  quietPage(eAreaOfEffectTweakPage_Berserker);
  m_poOwner->vSetGameActorFlag(c_mGameActorFlag_TeamB, true);
  CAreaOfEffect* first = create("CAreaOfEffect_Berserker", m_poOwner);
  DynamicString report;
  EXPECT_FALSE(first->bReportState(report)) << "an area that has not gone off says nothing";
  ASSERT_EQ(runToDeath(first), 2);
  ASSERT_TRUE(first->bReportState(report)) << "a recycled area still tells how it went off";
  EXPECT_EQ(std::string(static_cast<const char*>(report)), "blasts 1");
  EXPECT_TRUE(first->bGetGameActorFlag(c_mGameActorFlag_TeamB)) << "the owner's team";
  const int firstAttack = first->oGetDamageInfo().attackId;
  CAreaOfEffect* second = create("CAreaOfEffect_Berserker", nullptr, CVector(5, 0, 0));
  ASSERT_EQ(second, first) << "taken back from the recycler";
  EXPECT_FALSE(recycled(second));
  EXPECT_EQ(second->nGetState(), CAreaOfEffect::eState_Waiting);
  // Were the old id kept, a victim that remembers the attack it was hurt by could take the second
  // blast for the first.
  EXPECT_NE(second->oGetDamageInfo().attackId, firstAttack) << "a new attack";
  EXPECT_FALSE(second->bGetGameActorFlag(c_mGameActorFlag_AllTeams)) << "no owner, no team left over";
  EXPECT_EQ(second->getWorldPosition().x, 5.0f);
  second->process(kAreaFrame);
  second->process(kAreaFrame);
  // The source is checked after the blast has run, at x = 5, where a value left over from the
  // first use would read 0.
  EXPECT_EQ(second->oGetDamageInfo().wSourceOfDamage.x, 5.0f) << "the blast comes from where it is now";
  // A second death (the creator's vDie on a dead area) parks it only once.
  EXPECT_EQ(second->nGetState(), CAreaOfEffect::eState_Dead);
  // Parking twice would link the object into the recycler's list a second time, so the loop below
  // counts how often it occurs there.
  second->vDie();
  int parked = 0;
  for (CActor* a = m_poGame->m_pFirstRecycled; a != nullptr; a = a->getNextActor()) parked += a == second ? 1 : 0;
  EXPECT_EQ(parked, 1);
  ASSERT_TRUE(second->bReportState(report));
  EXPECT_EQ(std::string(static_cast<const char*>(report)), "blasts 2") << "counted over its life";
}

// ---- Damage --------------------------------------------------------------------------------

TEST_F(AreaOfEffectFixture, TheRadiusGrowsAFixedFractionEachFrame) {
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_Drevlin);
  p.m_fRadiusStart = 1.0f;
  p.m_fRadiusEnd = 5.0f;
  // Each damage frame covers half of what is left to the end radius: 1 + (5 - 1) / 2 = 3, then 4,
  // 4.5 and 4.75. The damage time of 0.35 s allows four such frames, so the radius never arrives
  // at 5.
  p.m_fLerp = 0.5f;
  p.m_fDamageTime = 0.35f;
  // Each victim's box reaches 0.25 ft toward the centre: reached at radius 3, 4 and never.
  CWeaponTestVictim* near = makeVictim(CVector(3.1f, 0, 0));
  CWeaponTestVictim* middle = makeVictim(CVector(0, 0, 4.1f));
  CWeaponTestVictim* far = makeVictim(CVector(-5.3f, 0, 0));
  CAreaOfEffect* area = create("CAreaOfEffect_Drevlin", m_poOwner);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->fGetRadius(), 1.0f);
  // This frame only changes the state. The radius is still 1 afterwards, or the first value in the
  // table below could not be 3.
  area->process(kAreaFrame);  // to the damage state
  const float radii[] = {3.0f, 4.0f, 4.5f, 4.75f};
  const size_t nearHurts[] = {1, 1, 1, 1};
  const size_t middleHurts[] = {0, 1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    area->process(kAreaFrame);
    EXPECT_FLOAT_EQ(area->fGetRadius(), radii[i]) << "frame " << i;
    EXPECT_EQ(near->m_vecStrengths.size(), nearHurts[i]) << "frame " << i;
    EXPECT_EQ(middle->m_vecStrengths.size(), middleHurts[i]) << "frame " << i;
  }
  EXPECT_EQ(area->nGetState(), CAreaOfEffect::eState_Dead);
  EXPECT_TRUE(far->m_vecStrengths.empty()) << "never reaches the end radius";
  EXPECT_EQ(near->m_vecStrengths[0], 100.0f);
  EXPECT_EQ(near->m_vecAttackIds[0], middle->m_vecAttackIds[0]) << "the whole area is one attack";
}

TEST_F(AreaOfEffectFixture, OneFrameOfDamageWithTheDefaultsReachesHalfAFoot) {
  quietPage(eAreaOfEffectTweakPage_Syrelle);
  // One frame takes the radius from 0 to a tenth of 5, which is 0.5. The near faces lie at 0.45
  // and 0.55, on either side of it.
  CWeaponTestVictim* inside = makeVictim(CVector(0.7f, 0, 0));
  CWeaponTestVictim* outside = makeVictim(CVector(0.8f, 0, 0));
  CAreaOfEffect* area = create("CAreaOfEffect_Syrelle", m_poOwner);
  ASSERT_EQ(runToDeath(area), 2);
  EXPECT_FLOAT_EQ(area->fGetRadius(), 0.5f);
  EXPECT_EQ(inside->m_vecStrengths.size(), 1u);
  EXPECT_TRUE(outside->m_vecStrengths.empty());
}

TEST_F(AreaOfEffectFixture, EachActorIsHurtOnceAndTheOwnerNever) {
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_KolrathGroundPound);
  // Equal start and end radii keep the blast at 3 ft, so every target is in reach on all five
  // damage frames and the number of hits depends on the area's memory alone.
  p.m_fRadiusStart = 3.0f;
  p.m_fRadiusEnd = 3.0f;
  p.m_fDamageTime = 0.45f;  // five damage frames
  // The owner stands well inside the blast, so he escapes because he is the owner and not because
  // of his distance.
  const CVector ownerAt(0.5f, 0, 0);
  m_poOwner->setPosEulerAngles(&ownerAt, nullptr);
  m_poOwner->insertIntoBsp();
  // More props than the query's ignore list holds, a character that reports the hit and
  // one that does not.
  std::vector<CWeaponTestVictim*> props;
  for (int i = 0; i < 30; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / 30.0f;
    // The props form a ring 2 ft out and 1 ft up, about 2.24 ft from the centre and within the
    // radius of 3.
    props.push_back(makeVictim(CVector(2.0f * std::cos(angle), 1.0f, 2.0f * std::sin(angle)), 0.1f));
  }
  CAreaTestFighter* reporting = placeActor(new CAreaTestFighter, CVector(0, -1, 1));
  // A prop is crossed off as soon as it is struck, but a combat character only when it reports the
  // hit. That is why this one is hurt once and the silent one on each of the five frames.
  reporting->m_bReport = true;
  CAreaTestFighter* silent = placeActor(new CAreaTestFighter, CVector(0, -1, -1));
  CAreaOfEffect* area = create("CAreaOfEffect_KolrathGroundPound", m_poOwner);
  // One frame to leave the waiting state and five of damage.
  ASSERT_EQ(runToDeath(area), 6);
  for (CWeaponTestVictim* prop : props) EXPECT_EQ(prop->m_vecStrengths.size(), 1u);
  EXPECT_EQ(reporting->m_vecStrengths.size(), 1u);
  EXPECT_EQ(silent->m_vecStrengths.size(), 5u) << "a character is hurt until the area learns it was";
  EXPECT_TRUE(m_poOwner->m_vecStrengths.empty()) << "the owner is spared";
  ASSERT_EQ(m_poOwner->m_vecReports.size(), 1u) << "the owner is credited with the reported hit";
  EXPECT_EQ(m_poOwner->m_vecReports[0], reporting);
  // The blast counts as one act however many actors it hurts or frames it lasts, both for the area
  // and for its owner.
  EXPECT_EQ(area->nGetActs(eActBlew), 1) << "one blast, its job";
  EXPECT_EQ(m_poOwner->nGetActs(eActAttacked), 1) << "the blast is its owner's attack";
}

struct SAreaTeamRow {
  const char* szName;
  bool bFriendlyFire;
  uint32_t nVictimTeam;
  bool bHurt;
};

void PrintTo(const SAreaTeamRow& row, std::ostream* os) { *os << row.szName; }

// Only a shared team with friendly fire off spares the victim. A victim without a team is nobody's
// teammate and is hurt.
const SAreaTeamRow kAreaTeamRows[] = {
    {"teammate, friendly fire", true, c_mGameActorFlag_TeamB, true},
    {"teammate spared", false, c_mGameActorFlag_TeamB, false},
    {"enemy, no friendly fire", false, c_mGameActorFlag_TeamA, true},
    {"no team, no friendly fire", false, 0, true},
};

class AreaOfEffectTeams : public AreaOfEffectFixture, public ::testing::WithParamInterface<SAreaTeamRow> {};

TEST_P(AreaOfEffectTeams, FriendlyFireDecidesForTheOwnersTeammates) {
  const SAreaTeamRow& row = GetParam();
  quietPage(eAreaOfEffectTweakPage_Syrelle).m_bFriendlyFire = row.bFriendlyFire;
  m_poOwner->vSetGameActorFlag(c_mGameActorFlag_TeamB, true);
  // The near face lies at 0.25, inside the 0.5 ft of the single damage frame, so the team rule
  // alone decides the outcome.
  CWeaponTestVictim* victim = makeVictim(CVector(0.5f, 0, 0), 0.25f, row.nVictimTeam);
  CAreaOfEffect* area = create("CAreaOfEffect_Syrelle", m_poOwner, CVector(0, 0, 0));
  ASSERT_EQ(runToDeath(area), 2);
  EXPECT_EQ(victim->m_vecStrengths.size(), row.bHurt ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, AreaOfEffectTeams, ::testing::ValuesIn(kAreaTeamRows));

// The damage record is complete as soon as the area is created, before any frame runs. It names
// the area as the weapon and the owner as the one who fired, so a victim can tell the two apart.
TEST_F(AreaOfEffectFixture, TheRecordCarriesThePageTypeWeightAndCreator) {
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_VexlerCavalry);
  p.m_fDamage = 250.0f;
  p.m_eDamageType = eDamageExplosion;
  p.m_fWeight = 10.0f;
  CAreaOfEffect* area = create("CAreaOfEffect_VexlerCavalry", m_poOwner, CVector(1, 2, 3));
  ASSERT_NE(area, nullptr);
  const SDamageInfo& d = area->oGetDamageInfo();
  EXPECT_EQ(d.strength, 250.0f);
  EXPECT_EQ(d.damageType, eDamageExplosion);
  EXPECT_EQ(d.getWeapon(), area);
  EXPECT_EQ(d.getWhoFired(), m_poOwner);
  // The page gives the weight in pounds, while the collision record wants the inverse of a mass,
  // so the value is converted before it is inverted.
  EXPECT_FLOAT_EQ(d.collisionNotify.m_fInvEffectiveMass, 1.0f / CPhysics::convertLbsToMass(10.0f));
  EXPECT_EQ(d.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse], 1);
  EXPECT_EQ(d.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue], 1);
  EXPECT_FALSE(area->getActorFlags() & CActorBase::kFlagListedForRendering) << "never drawn";
}

TEST_F(AreaOfEffectFixture, TheBlastShakesTheMainViewWhenThePageAsks) {
  // The view made here dies with the test, so the global pointer is saved and put back before the
  // end.
  CGameView* saved = gMainView;
  std::unique_ptr<CGameView> view(new CGameView);
  gMainView = view.get();
  // The page is taken as it stands and not through quietPage, which would set the strength to 0
  // and hide the shake.
  CAreaOfEffect::STweaks& p = areaPage(eAreaOfEffectTweakPage_VexlerArtillery);
  p.m_fCameraShakeSpeed = 7.0f;
  CAreaOfEffect* shaking = create("CAreaOfEffect_VexlerArtillery", m_poOwner);
  // One frame is enough: without a telegraph it enters the damage state, and the shake starts
  // there.
  shaking->process(kAreaFrame);
  EXPECT_EQ(view->m_oScriptShaker.m_fStrength, 5.0f);
  EXPECT_EQ(view->m_oScriptShaker.m_fDuration, 0.3f);
  EXPECT_EQ(view->m_oScriptShaker.m_fRampUp, 0.1f);
  EXPECT_EQ(view->m_oScriptShaker.m_fRampDown, 0.1f);
  EXPECT_EQ(view->m_oScriptShaker.m_fSpeed, 7.0f);
  // The first shake is wiped, so the 0 found after the second area means that it added none.
  view->m_oScriptShaker.clear();
  p.m_fCameraShakeStrength = 0.0f;
  CAreaOfEffect* still = create("CAreaOfEffect_VexlerArtillery", m_poOwner);
  still->process(kAreaFrame);
  EXPECT_EQ(view->m_oScriptShaker.m_fStrength, 0.0f) << "no shake at strength 0";
  gMainView = saved;
}

// A grunt's blast is heard by the enemies within earshot, who turn to the hero; a blast that
// alerts no one (the artillery's) and a listener beyond earshot leave them as they were.
TEST_F(AreaOfEffectFixture, TheGruntsBlastTurnsListenersWithinEarshotToTheHero) {
  CAreaTestHero* hero = makeHero(CVector(3, 0, 0));
  CAwareness nearListener;
  CAwareness farListener;
  // The listeners stand 40 and 200 ft away. 40 is beyond the passive hearing of 20 ft but within
  // the blast's 50, so only the blast can explain a reaction there.
  nearListener.init(makeVictim(CVector(40, 0, 0)), c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr);
  farListener.init(makeVictim(CVector(200, 0, 0)), c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
  // The silent artillery has to go first. Once the grunt's blast had alerted the near listener, a
  // later check that nothing happened could not pass.
  CAreaOfEffect* quiet = create("CAreaOfEffect_VexlerArtillery", m_poOwner);
  runToDeath(quiet);
  EXPECT_FALSE(nearListener.oGetEntry().bActive) << "the artillery alerts no one";
  CAreaOfEffect* blast = create("CAreaOfEffect_AdvancedGrunt", m_poOwner);
  runToDeath(blast);
  // The listener tracks the hero, although the area belongs to another actor and the sound came
  // from the origin.
  EXPECT_TRUE(nearListener.bTracking(hero));
  EXPECT_EQ(nearListener.eGetSenseTriggered(hero), CAwareness::eSense_Hearing);
  EXPECT_FALSE(farListener.oGetEntry().bActive) << "beyond the passive 20 ft hearing and the blast's 50 ft";
}

class AreaOfEffectClasses : public AreaOfEffectFixture, public ::testing::WithParamInterface<SAreaClassRow> {};

TEST_P(AreaOfEffectClasses, EachPicksItsPageAndEffectsAndGoesOff) {
  const SAreaClassRow& row = GetParam();
  // Every page gets its own damage, so a class on the wrong page deals the wrong amount.
  for (int n = 0; n < eAreaOfEffectTweakPage_Count; ++n) {
    // The page number is folded into the damage, so page 4 deals 104. The single hit at the end
    // then shows which page the class really read.
    quietPage(static_cast<EAreaOfEffectTweakPage>(n)).m_fDamage = 100.0f + n;
    areaPage(static_cast<EAreaOfEffectTweakPage>(n)).m_fTelegraphTime = 0.2f;
  }
  gSlotOptions->m_eDifficulty = 7;                             // the spotlight falls back on its page's "Damage"
  CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveTime = 0.0f;  // the submarine's marker stays put
  CAreaTestHero* hero = makeHero(CVector(3, 0, 0));
  CWeaponTestVictim* victim = makeVictim(CVector(0.5f, 0, 0));
  CAreaOfEffect* area = create(row.szClass, m_poOwner);
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->getClassType()->getName(), row.szClass);
  EXPECT_TRUE(area->isOfType("CAreaOfEffect"));
  EXPECT_EQ(area->eGetTweakPage(), row.ePage);
  EXPECT_EQ(area->bGetSnapToGround(), row.bSnap);
  if (row.szDamageVFX == nullptr)
    EXPECT_EQ(area->szGetDamageVFX(), nullptr);
  else
    EXPECT_STREQ(area->szGetDamageVFX(), row.szDamageVFX);
  if (row.szTelegraphVFX == nullptr)
    EXPECT_EQ(area->szGetTelegraphVFX(), nullptr);
  else
    EXPECT_STREQ(area->szGetTelegraphVFX(), row.szTelegraphVFX);
  area->process(kAreaFrame);
  // The wait depends on the page's telegraph time alone, so a class without a marker effect passes
  // through the telegraph like the others.
  ASSERT_EQ(area->nGetState(), CAreaOfEffect::eState_Telegraph) << "a class without a marker still waits";
  EXPECT_EQ(area->nGetVFX() != 0, row.szTelegraphVFX != nullptr);
  // The second frame leaves 0.1 of the 0.2 s telegraph, so the area is still warning when the hero
  // is checked.
  area->process(kAreaFrame);
  // The hero stands 3 ft off: within the start radius 0 plus the end radius 5.
  EXPECT_EQ(hero->bGetInDangerArea(), row.bWarnsHero);
  EXPECT_GT(runToDeath(area), 0);
  // The blast grows to 0.5 ft, which reaches the victim's near face at 0.25.
  ASSERT_EQ(victim->m_vecStrengths.size(), 1u);
  EXPECT_EQ(victim->m_vecStrengths[0], 100.0f + row.ePage);
}

INSTANTIATE_TEST_SUITE_P(Table, AreaOfEffectClasses, ::testing::ValuesIn(kAreaClassRows));

TEST_F(AreaOfEffectFixture, TheClassesRegisterUnderTheAbstractBase) {
  DynamicString error;
  // The base is registered so that the others can name it as parent, yet creating it by name must
  // give null.
  EXPECT_EQ(gActorClassRegistry->createByClassName("CAreaOfEffect", error), nullptr) << "abstract";
  for (const SAreaClassRow& row : kAreaClassRows) {
    const CEntityClassType* type = gActorClassRegistry->findByClassName(row.szClass);
    ASSERT_NE(type, nullptr) << row.szClass;
    // The parent is compared by address, so a class hung below another area class would fail.
    EXPECT_EQ(type->getParent(), &CAreaOfEffect::registryEntry()) << row.szClass;
  }
  for (int n = 0; n < eAreaOfEffectTweakPage_Count; ++n) {
    // Every page publishes its settings under its own group name, so the lookup proves that the
    // page was set up, and the value that it holds the default.
    const CGlobalVariable* radius = gGVars->findMember(s_aszAreaOfEffectTweakPage[n], "RadiusEnd");
    ASSERT_NE(radius, nullptr) << s_aszAreaOfEffectTweakPage[n];
    EXPECT_EQ(radius->getValue(), 5.0f);
  }
  EXPECT_NE(gGVars->findMember("AreaOfEffect_MorthaneSub", "TelegraphMoveTime"), nullptr);
  EXPECT_NE(gGVars->findMember("VexlerSpotlight", "Damage_Hard"), nullptr);
  EXPECT_NE(gGVars->findMember("AreaOfEffect", "Debug_DamageFrames"), nullptr);
}

// ---- Refinements -----------------------------------------------------------------------------

struct SAreaWarningRow {
  const char* szName;
  CVector vecHero;
  bool bWarned;
};

void PrintTo(const SAreaWarningRow& row, std::ostream* os) { *os << row.szName; }

// The rows at 6.1 ft place the hero to the side and straight above. A distance measured on the
// ground would be 0 for the one above and would warn him. The diagonal one is the root of 4*4 +
// 4*4, about 5.66 ft away.
const SAreaWarningRow kAreaWarningRows[] = {
    // Start radius 1 plus end radius 5: 6 ft, measured in three dimensions.
    {"inside", CVector(5.9f, 0, 0), true},
    {"just outside", CVector(6.1f, 0, 0), false},
    {"above", CVector(0, 6.1f, 0), false},
    {"diagonal inside", CVector(4, 4, 0), true},
};

class AreaOfEffectWarning : public AreaOfEffectFixture, public ::testing::WithParamInterface<SAreaWarningRow> {};

TEST_P(AreaOfEffectWarning, TheMortarMarkerWarnsTheHeroWithinItsReach) {
  const SAreaWarningRow& row = GetParam();
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_Mortar);
  p.m_fTelegraphTime = 1.0f;
  p.m_fRadiusStart = 1.0f;
  CAreaTestHero* hero = makeHero(row.vecHero);
  CAreaOfEffect* area = create("CAreaOfEffect_Mortar", m_poOwner);
  area->process(kAreaFrame);
  EXPECT_FALSE(hero->bGetInDangerArea()) << "not before the telegraph runs";
  // The first frame only enters the telegraph. The warning is given while the telegraph is
  // processed, which happens from the second frame on.
  area->process(kAreaFrame);
  EXPECT_EQ(hero->bGetInDangerArea(), row.bWarned);
}

INSTANTIATE_TEST_SUITE_P(Table, AreaOfEffectWarning, ::testing::ValuesIn(kAreaWarningRows));

TEST_F(AreaOfEffectFixture, TheGruntsMarkerLastsItsOwnersGroundGameLoop) {
  quietPage(eAreaOfEffectTweakPage_AdvancedGrunt).m_fTelegraphTime = 0.5f;
  CAreaTestGrunt* grunt = placeActor(new CAreaTestGrunt, CVector(20, 0, 0));
  CAreaOfEffect* fromGrunt = create("CAreaOfEffect_AdvancedGrunt", grunt);
  CAreaOfEffect* fromOther = create("CAreaOfEffect_AdvancedGrunt", m_poOwner);
  fromGrunt->process(kAreaFrame);
  fromOther->process(kAreaFrame);
  // The frame that enters the telegraph loads the timer without counting it down, so both values
  // can be compared exactly. The page's 0.5 s is replaced only for an owner that is an AI
  // character.
  EXPECT_EQ(fromGrunt->fGetTimer(), 2.0f);
  EXPECT_EQ(fromOther->fGetTimer(), 0.5f) << "an owner that is no AI character keeps the page's time";
}

TEST_F(AreaOfEffectFixture, TheSubmarineMarkerCreepsTowardTheHeroThenStays) {
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_MorthaneSub);
  p.m_fTelegraphTime = 1.0f;
  CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveTime = 0.35f;
  CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveLerp = 0.5f;
  makeHero(CVector(8, 3, 4));
  CAreaOfEffect_MorthaneSub* area =
      static_cast<CAreaOfEffect_MorthaneSub*>(create("CAreaOfEffect_MorthaneSub", m_poOwner, CVector(0, 1, 0)));
  ASSERT_NE(area, nullptr);
  area->process(kAreaFrame);  // telegraph begins
  // Each frame covers half the distance left to the hero at x = 8: 4, 6, 7. The 0.35 s run out on
  // the fourth frame, which no longer moves the marker. In z the hero is at 4, so every value is
  // half of that in x, while the height stays at 1 although the hero is at 3.
  const float xs[] = {4, 6, 7, 7, 7};
  for (int i = 0; i < 5; ++i) {
    area->process(kAreaFrame);
    EXPECT_FLOAT_EQ(area->getWorldPosition().x, xs[i]) << "frame " << i;
    EXPECT_FLOAT_EQ(area->getWorldPosition().z, xs[i] / 2.0f) << "frame " << i;
    EXPECT_EQ(area->getWorldPosition().y, 1.0f) << "its own height";
  }
  // No submarine in the level: the muzzle effect is skipped, the flag still set once.
  EXPECT_TRUE(area->bGetMuzzleFired());
  EXPECT_EQ(area->nGetState(), CAreaOfEffect::eState_Telegraph);
  // Ending the area by hand parks it in the middle of its telegraph, so the next creation takes
  // back the same object, as the check on the pointer confirms.
  area->vDie();
  // A telegraph shorter than the creep: the marker creeps until the damage begins.
  CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveTime = 10.0f;
  CAreaOfEffect_MorthaneSub* again =
      static_cast<CAreaOfEffect_MorthaneSub*>(create("CAreaOfEffect_MorthaneSub", m_poOwner, CVector(0, 1, 0)));
  ASSERT_EQ(again, area);
  EXPECT_GT(runToDeath(again), 0);
  // The flag was true at the end of the first use. Finding it false shows that it is cleared for
  // the new use, and that it is set when the creep ends, which 10 s do not do within a telegraph
  // of 1 s.
  EXPECT_FALSE(again->bGetMuzzleFired());
}

TEST_F(AreaOfEffectFixture, AMarkerThatMovesWithItsOwnerStrikesWhereTheOwnerIs) {
  CAreaOfEffect::STweaks& p = quietPage(eAreaOfEffectTweakPage_KolrathJetBootCrush);
  p.m_fTelegraphTime = 0.25f;
  p.m_bTelegraphMoveWithOwner = true;
  CWeaponTestVictim* left = makeVictim(CVector(0.5f, 0, 0));
  CWeaponTestVictim* reached = makeVictim(CVector(10.5f, 0, 0));
  CAreaOfEffect* area = create("CAreaOfEffect_KolrathJetBootCrush", m_poOwner);
  area->process(kAreaFrame);
  const CVector moved(10, 0, 0);
  // The owner moves after the telegraph has begun, so a marker that took his position only at
  // creation would stay at 0 and hurt the wrong victim.
  m_poOwner->setPosEulerAngles(&moved, nullptr);
  area->process(kAreaFrame);
  EXPECT_EQ(area->getWorldPosition().x, 10.0f);
  EXPECT_GT(runToDeath(area), 0);
  EXPECT_TRUE(left->m_vecStrengths.empty());
  EXPECT_EQ(reached->m_vecStrengths.size(), 1u);
}

struct SAreaDifficultyRow {
  int nDifficulty;
  float fDamage;
};

// Difficulties 0, 1 and 2 have a damage of their own. Values on either side of that range, 3 and
// -1, fall back on the page's default of 100.
const SAreaDifficultyRow kAreaDifficultyRows[] = {{0, 800.0f}, {1, 1000.0f}, {2, 1200.0f}, {3, 100.0f}, {-1, 100.0f}};

TEST_F(AreaOfEffectFixture, TheSpotlightDealsDamageByDifficulty) {
  quietPage(eAreaOfEffectTweakPage_VexlerSpotlight);
  for (const SAreaDifficultyRow& row : kAreaDifficultyRows) {
    gSlotOptions->m_eDifficulty = row.nDifficulty;
    CAreaOfEffect* area = create("CAreaOfEffect_VexlerSpotlight", m_poOwner);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->oGetDamageInfo().strength, row.fDamage) << row.nDifficulty;
    // Read at set-up: a change of difficulty later leaves this one's damage.
    gSlotOptions->m_eDifficulty = 2;
    EXPECT_EQ(area->oGetDamageInfo().strength, row.fDamage) << row.nDifficulty;
    // Dying parks the area, so the next row runs through the set-up of a reused object and must
    // still get its own damage.
    area->vDie();
  }
}

TEST_F(AreaOfEffectFixture, TheGroundProbeDropsThePointOntoWhatLiesBelow) {
  // The box is centred at -10 with a half size of 1, so its top is at -9 and it spans -1 to 1 in x
  // and z. The point at x = 5 therefore passes beside it and comes back unchanged.
  CAreaTestGround* ground = placeActor(new CAreaTestGround, CVector(0, -10, 0), 1.0f);
  quietPage(eAreaOfEffectTweakPage_TrumboltMortar);
  CAreaOfEffect* area = create("CAreaOfEffect_TrumboltMortar", m_poOwner);
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->vecGetGroundPos(CVector(0, 0, 0)).y, -9.0f, 1e-3f) << "the top of the ground box";
  EXPECT_EQ(area->vecGetGroundPos(CVector(0, 25, 0)).y, 25.0f) << "more than 29 ft above: no ground";
  EXPECT_EQ(area->vecGetGroundPos(CVector(5, 0, 0)).x, 5.0f);
  EXPECT_EQ(area->vecGetGroundPos(CVector(5, 0, 0)).y, 0.0f) << "nothing below";
  // A snapping area hurts at the ground: a victim standing on it, 9 ft below the point.
  CWeaponTestVictim* onGround = makeVictim(CVector(0.4f, -8.7f, 0));
  CWeaponTestVictim* atPoint = makeVictim(CVector(0.4f, 0, 0));
  EXPECT_EQ(runToDeath(area), 2);
  EXPECT_EQ(onGround->m_vecStrengths.size(), 1u);
  EXPECT_TRUE(atPoint->m_vecStrengths.empty());
  (void)ground;
}

// ---- Bad input -------------------------------------------------------------------------------

TEST_F(AreaOfEffectFixture, UnknownOrWrongClassesGiveNothing) {
  // The count of actors is taken first, because a class of the wrong kind may be created before it
  // is found to be no area and must then be removed again.
  const int before = m_poGame->getActorCount();
  EXPECT_EQ(CAreaOfEffect::poCreate("CNoSuchArea", m_poOwner, CVector(0, 0, 0), CEulerAngles(0, 0, 0)), nullptr);
  EXPECT_EQ(CAreaOfEffect::poCreate(nullptr, m_poOwner, CVector(0, 0, 0), CEulerAngles(0, 0, 0)), nullptr);
  EXPECT_EQ(CAreaOfEffect::poCreate("CWeaponTestVictim", m_poOwner, CVector(0, 0, 0), CEulerAngles(0, 0, 0)), nullptr)
      << "an actor that is no area";
  EXPECT_EQ(m_poGame->getActorCount(), before) << "nothing left behind";
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(CAreaOfEffect::bCreateTempAndCache(error, warnings, "CNoSuchArea"));
  EXPECT_TRUE(CAreaOfEffect::bCreateTempAndCache(error, warnings, "CAreaOfEffect_Mortar"));
  // A second call for the same class must also succeed, but without parking another object, as the
  // count below shows.
  EXPECT_TRUE(CAreaOfEffect::bCreateTempAndCache(error, warnings, "CAreaOfEffect_Mortar")) << "already parked";
  int parked = 0;
  for (CActor* a = m_poGame->m_pFirstRecycled; a != nullptr; a = a->getNextActor())
    parked += a->isOfType("CAreaOfEffect");
  EXPECT_EQ(parked, 1);
}

TEST_F(AreaOfEffectFixture, APageOutOfRangeIsRefusedOrFatal) {
  CAreaOfEffect_Mortar area;
  // The valid pages run from 0 to 14, so 15 is the first value beyond them and -1 the first before
  // them. The setter ignores both and keeps the page chosen by the constructor.
  area.vSetTweakPage(static_cast<EAreaOfEffectTweakPage>(15));
  EXPECT_EQ(area.eGetTweakPage(), eAreaOfEffectTweakPage_Mortar);
  area.vSetTweakPage(static_cast<EAreaOfEffectTweakPage>(-1));
  EXPECT_EQ(area.eGetTweakPage(), eAreaOfEffectTweakPage_Mortar);
  // Setting up a page with bad arguments ends the program. EXPECT_DEATH runs the call in a child
  // process and matches its error output, so the test itself goes on.
  EXPECT_DEATH(CAreaOfEffect::vSetupTweakPage(15, "Extra"), "nTweakPage 15 OOB");
  EXPECT_DEATH(CAreaOfEffect::vSetupTweakPage(3, ""), "szTweakPage NULL");
}

}  // namespace
