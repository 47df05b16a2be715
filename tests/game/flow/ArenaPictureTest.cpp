// What a player sees in the arena (the level select's second level): the whole game run on
// the sample disc with the manual clock, the test leading the hero from one sight to the
// next, each picture compared with a golden one within a tolerance (scripts/remake-goldens.sh
// remakes them on purpose), and checked in ways that survive a change of art: the swinging
// soldier in the picture, the turret's beam drawn hot where it runs, the gun's shots
// bright in flight, the shot the hero's shield sent back bright on its way. Each picture is
// taken a fixed number of frames after the moment it shows begins (a soldier's swing, a
// turret's beam, the mounted gun's first shot, the first shot the shield turns back), so
// that a fight that lasts a frame longer moves no picture.
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/BCCharacter.h"
#include "game/flow/GameView.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/props/MountableActor.h"
#include "game/props/Spawner.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/TurretKinds.h"
#include "render/VisibilityCamera.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/pad/PADHost.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/game/flow/LevelPictures.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The rows a frame draws; a larger display copy another test left is cut to them.
const int kArenaDrawnRows = 448;
// The level's title and first wave's words leave the screen after four seconds: no sight
// begins before.
const int kArenaFirstSightFrame = 130;
// How far into each sight its picture is taken, in frames: the soldier's fist on its way,
// the beam at full length, the gun's shots in flight with their flash, the turned shot a
// moment out from the shield.
const int kArenaSwingFrames = 12;
const int kArenaBeamFrames = 10;
const int kArenaGunFrames = 20;
const int kArenaReflectFrames = 2;
// Longer than the three sights take together; the run ends after the last picture.
const int kArenaFrameLimit = 900;

enum EArenaSight { eArenaSwing, eArenaTurret, eArenaGun, eArenaReflect, eArenaSightCount };
const char* const kArenaGoldenNames[eArenaSightCount] = {"arena-enemy-attack", "arena-turret-fire",
                                                          "arena-mounted-gun", "arena-reflected-shot"};
const int kArenaSightDelays[eArenaSightCount] = {kArenaSwingFrames, kArenaBeamFrames, kArenaGunFrames,
                                                 kArenaReflectFrames};

struct SArenaFrames {
  int nToggles = 0;
  int eSight = eArenaSwing;
  int eEnd = eArenaSightCount;  // the run ends when this sight would begin
  bool bReflectSetUp = false;
  int nCaptureFrame = 0;  // the frame of the current sight's picture, 0 until its moment began
  bool bFiring = false;
  SGXPicture aoPictures[eArenaSightCount];
  CVisibilityCamera aoCameras[eArenaSightCount];
  // Where each picture's subject was as it was drawn: the soldier's middle, a point of
  // the beam, the shot nearest the gun.
  CVector avecSubject[eArenaSightCount];
  std::string oLog;  // what the run did, for a failure's message
};
SArenaFrames* s_poArenaFrames = nullptr;

CHarvik* arenaHero() { return dynamic_cast<CHarvik*>(gGameBase->findActorByName("Hero")); }

bool arenaIsA(const CActor* actor, const char* className) {
  return std::strcmp(actor->getClassType()->getName(), className) == 0;
}

// A soldier of the first wave in the middle of a swing at the hero.
CActor* arenaSwingingSoldier() {
  for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = actor->getNextActor()) {
    const CBCCharacter* soldier = dynamic_cast<const CBCCharacter*>(actor);
    if (soldier == nullptr || !arenaIsA(actor, "CDirerEreduze")) continue;
    if (soldier->poGetSM() != nullptr && soldier->poGetSM()->m_eCurrentState == S_MELEE) return actor;
  }
  return nullptr;
}

CLaserTurret* arenaLaserTurret() { return dynamic_cast<CLaserTurret*>(gGameBase->findActorByName("LaserTurret")); }

CMountableActor* arenaGun() { return dynamic_cast<CMountableActor*>(gGameBase->findActorByName("Gun")); }

// The gun's shot in flight nearest the gun, or null.
CActor* arenaNearestGunShot() {
  CMountableActor* gun = arenaGun();
  CActor* nearest = nullptr;
  for (CActor* actor = gGameBase->m_pFirstActor; gun != nullptr && actor; actor = actor->getNextActor()) {
    if (!arenaIsA(actor, "CMountableActorShot") || !actor->isEnabled()) continue;
    if (nearest == nullptr || (actor->getWorldPosition() - gun->getWorldPosition()).length() <
                                  (nearest->getWorldPosition() - gun->getWorldPosition()).length())
      nearest = actor;
  }
  return nearest;
}

// The shot nearest the hero that his shield has turned back, still in flight, or null: the
// first one, when the sight is waiting for one.
CActor* arenaReflectedShot() {
  CHarvik* hero = arenaHero();
  CActor* nearest = nullptr;
  for (CActor* actor = gGameBase->m_pFirstActor; hero != nullptr && actor; actor = actor->getNextActor()) {
    const CShotBase* shot = dynamic_cast<const CShotBase*>(actor);
    if (shot == nullptr || !actor->isEnabled() || shot->m_nReflections == 0) continue;
    if (nearest == nullptr || (actor->getWorldPosition() - hero->getWorldPosition()).length() <
                                  (nearest->getWorldPosition() - hero->getWorldPosition()).length())
      nearest = actor;
  }
  return nearest;
}

void arenaQueuePad(const char* script) {
  char error[128] = {};
  if (!PADHostParseScript(script, error, sizeof error)) s_poArenaFrames->oLog += std::string("pad: ") + error + "\n";
}

void arenaWarpHero(const CVector& position, float fHeadingDegrees) {
  if (CHarvik* hero = arenaHero())
    hero->vWarpCharacter(position, CEulerAngles(0.0f, fHeadingDegrees * 0.017453292f, 0.0f));
}

// The first wave leaves quietly (no wave follows it), the hero stands west of the turrets
// facing them, and the laser turret wakes: its beam runs straight out along its barrel.
void arenaBeginTurretSight() {
  if (CSpawner* wave = dynamic_cast<CSpawner*>(gGameBase->findActorByName("WaveOne"))) wave->vKill();
  arenaWarpHero(CVector(12.0f, 0.0f, -8.0f), 90.0f);
  if (CLaserTurret* laser = arenaLaserTurret()) laser->activate(true);
}

// The turret falls silent; the hero stands behind the mountable gun and takes it (Z).
void arenaBeginGunSight() {
  if (CLaserTurret* laser = arenaLaserTurret()) laser->kill();
  arenaWarpHero(CVector(-16.0f, 0.0f, -11.4f), 0.0f);
  arenaQueuePad("rest *4\nz *2\n");
}

// The first wave leaves quietly, the hero stands north-west of the machine turret with his
// shield raised (Z held), turned a little right of it so that the camera behind him sees the
// turret past his left side and his shield sends its shots off to the side, and the turret
// wakes and fires at him. It swings only so far either side of its facing and fires level
// from its muzzle: a hero past that edge is shot past, so he stands inside it, where the shots
// meet him.
void arenaBeginReflectSight() {
  if (CSpawner* wave = dynamic_cast<CSpawner*>(gGameBase->findActorByName("WaveOne"))) wave->vKill();
  arenaWarpHero(CVector(17.0f, 0.0f, -10.0f), 147.0f);
  CTurretBase* turret = dynamic_cast<CTurretBase*>(gGameBase->findActorByName("MachineTurret"));
  CHarvik* hero = arenaHero();
  if (turret == nullptr || hero == nullptr) return;
  CVector toHero = hero->getWorldPosition() - turret->getWorldPosition();
  toHero.y = 0.0f;
  toHero.normalize();
  const float fDegreesOff =
      std::acos(std::min(1.0f, turret->getOrientationMatrix().getBodyZAxisInInertialSpace().dotProduct(toHero))) *
      57.29578f;
  if (fDegreesOff > turret->m_fTurretFOMHorz)
    s_poArenaFrames->oLog += "the hero stands " + std::to_string(fDegreesOff) + " degrees off the turret's facing\n";
  turret->activate(true);
  arenaQueuePad("z *300\n");
}

// The current sight's subject once its moment has begun, else null.
CActor* arenaSightBegun(int frame) {
  SArenaFrames& frames = *s_poArenaFrames;
  switch (frames.eSight) {
    case eArenaSwing:
      return frame >= kArenaFirstSightFrame ? arenaSwingingSoldier() : nullptr;
    case eArenaTurret: {
      CLaserTurret* laser = arenaLaserTurret();
      return laser != nullptr ? laser->poGetBeam() : nullptr;
    }
    case eArenaGun: {
      // Manned, the gun fires (B) swung to the right (the stick), where the camera behind
      // its gunner sees its barrel.
      CMountableActor* gun = arenaGun();
      if (gun == nullptr) return nullptr;
      if (!frames.bFiring && gun->poGetMounter() != nullptr) {
        frames.bFiring = true;
        arenaQueuePad("b stick=1,0 *60\n");
      }
      return frames.bFiring && arenaNearestGunShot() != nullptr ? gun : nullptr;
    }
    case eArenaReflect:
      if (frame < kArenaFirstSightFrame) return nullptr;
      if (!frames.bReflectSetUp) {
        frames.bReflectSetUp = true;
        arenaBeginReflectSight();
      }
      return arenaReflectedShot();
  }
  return nullptr;
}

// The subject's place as the picture's frame is drawn.
CVector arenaSubjectNow(int sight, CActor* begun) {
  switch (sight) {
    case eArenaTurret:
      if (CLaserTurret* laser = arenaLaserTurret())
        if (CBeamBase* beam = laser->poGetBeam()) return beam->getStart() + beam->m_vecDirection * 10.0f;
      break;
    case eArenaGun:
      if (CActor* shot = arenaNearestGunShot()) return shot->getWorldPosition();
      break;
    case eArenaReflect:
      // The shot whose turn began the sight, followed on its way back (shots are kept in a
      // recycler, so it is still the same object).
      if (begun != nullptr && begun->isEnabled()) return begun->getWorldPosition();
      break;
    default:
      if (begun != nullptr) return begun->getBoundsCenter();
      break;
  }
  return CVector(0.0f, 0.0f, 0.0f);
}

void arenaKeepCamera(int sight) {
  levelPicturesKeepCamera(*gGameViewList[0], s_poArenaFrames->aoCameras[sight]);
}

CActor* s_poArenaSubject = nullptr;

void captureArenaFrames() {
  SArenaFrames& frames = *s_poArenaFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) levelPicturesStartClock();
  if (frames.eSight >= frames.eEnd) return;
  const int sight = frames.eSight;
  if (frames.nCaptureFrame == 0) {
    s_poArenaSubject = arenaSightBegun(frame);
    if (s_poArenaSubject == nullptr) return;
    frames.nCaptureFrame = frame + kArenaSightDelays[sight];
    frames.oLog += std::string(kArenaGoldenNames[sight]) + " begins at frame " + std::to_string(frame) + "\n";
  }
  // Drawing costs only around the pictures: each is drawn from the frame before it.
  if (frame == frames.nCaptureFrame - 1) GXHostSetDrawing(true);
  if (frame == frames.nCaptureFrame) {
    arenaKeepCamera(sight);
    frames.avecSubject[sight] = arenaSubjectNow(sight, s_poArenaSubject);
  }
  if (frame != frames.nCaptureFrame + 1) return;
  frames.aoPictures[sight] = levelPicturesLastPicture(kArenaDrawnRows);
  GXHostSetDrawing(false);
  frames.nCaptureFrame = 0;
  frames.eSight = sight + 1;
  if (frames.eSight == eArenaTurret) arenaBeginTurretSight();
  if (frames.eSight == eArenaGun) arenaBeginGunSight();
  if (frames.eSight == frames.eEnd) gQuitFlag = 1;
}

// The mean of each channel and the largest brightness over a square of the picture.
struct SArenaPatch {
  double afMean[3] = {0, 0, 0};
  int nBrightest = 0;
};

SArenaPatch arenaPatch(const SGXPicture& p, int cx, int cy, int half) {
  SArenaPatch patch;
  int n = 0;
  for (int y = std::max(cy - half, 0); y <= std::min(cy + half, p.nHeight - 1); ++y)
    for (int x = std::max(cx - half, 0); x <= std::min(cx + half, p.nWidth - 1); ++x) {
      const uint8_t* at = &p.oRgb[(static_cast<size_t>(y) * p.nWidth + x) * 3];
      for (int c = 0; c < 3; ++c) patch.afMean[c] += at[c];
      patch.nBrightest = std::max(patch.nBrightest, (at[0] + at[1] + at[2]) / 3);
      ++n;
    }
  for (double& mean : patch.afMean) mean /= n > 0 ? n : 1;
  return patch;
}

class ArenaPictureTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    s_poArenaFrames = &m_oFrames;
    OSHostUseManualClock(0);
    OSHostSetOption("level", "Level2.lvl");
  }
  void TearDown() override {
    GXHostSetDrawing(false);
    OSHostSetOption("level", nullptr);
    s_poArenaFrames = nullptr;
    s_poArenaSubject = nullptr;
    CGameRunTest::TearDown();
  }
  // Where the sight's subject lies in its picture; false (with a failure) when off it.
  bool subjectOnPicture(int sight, int& x, int& y) {
    const SGXPicture& seen = m_oFrames.aoPictures[sight];
    const CVisibilityCamera& camera = m_oFrames.aoCameras[sight];
    const CVector& at = m_oFrames.avecSubject[sight];
    const float point[3] = {at.x, at.y, at.z};
    float screen[2];
    EXPECT_GE(camera.worldToScreen(screen, point), 0) << kArenaGoldenNames[sight];
    x = static_cast<int>(screen[0] * seen.nWidth / (camera.m_afWindow[2] - camera.m_afWindow[0]));
    y = static_cast<int>(screen[1] * seen.nHeight / (camera.m_afWindow[3] - camera.m_afWindow[1]));
    EXPECT_TRUE(x >= 0 && y >= 0 && x < seen.nWidth && y < seen.nHeight) << kArenaGoldenNames[sight] << " at " << x
                                                                         << "," << y;
    return x >= 0 && y >= 0 && x < seen.nWidth && y < seen.nHeight;
  }
  // Plays the sights from first up to end (not included), each compared with its golden
  // picture; false (with a failure) when the run ended before the last was taken.
  bool playSights(int first, int end) {
    m_oFrames.eSight = first;
    m_oFrames.eEnd = end;
    OSHostSetOption("frames", std::to_string(kArenaFrameLimit).c_str());
    CMini3D::toggleCallback = captureArenaFrames;
    const std::string output = runGame();
    EXPECT_EQ(m_oFrames.eSight, end) << m_oFrames.oLog << output;
    if (m_oFrames.eSight != end) return false;
    for (int sight = first; sight < end; ++sight) {
      const SGXPicture& seen = m_oFrames.aoPictures[sight];
      EXPECT_EQ(seen.nWidth, 640) << kArenaGoldenNames[sight];
      EXPECT_EQ(seen.nHeight, kArenaDrawnRows) << kArenaGoldenNames[sight];
      if (seen.nWidth != 640 || seen.nHeight != kArenaDrawnRows) return false;
      expectGoldenPictureWithin(seen, "tests/game/flow/golden", kArenaGoldenNames[sight], 0.99, 8);
    }
    return true;
  }
  SArenaFrames m_oFrames;
};

TEST_F(ArenaPictureTest, TheHeroMeetsASwingATurretsBeamAndTheMountedGun) {
  ASSERT_TRUE(playSights(eArenaSwing, eArenaReflect));
  int x = 0, y = 0;
  // The swinging soldier stands in the picture.
  EXPECT_TRUE(subjectOnPicture(eArenaSwing, x, y));
  // Ten feet out of the turret the beam is drawn: a white-hot core in a red haze, where the
  // wall and the paving behind it are neither.
  if (subjectOnPicture(eArenaTurret, x, y)) {
    const SArenaPatch beam = arenaPatch(m_oFrames.aoPictures[eArenaTurret], x, y, 2);
    EXPECT_GT(beam.nBrightest, 240) << "at " << x << "," << y;
    EXPECT_GE(beam.afMean[0], beam.afMean[1]) << "at " << x << "," << y;
    EXPECT_GE(beam.afMean[0], beam.afMean[2]) << "at " << x << "," << y;
  }
  // The gun's nearest shot shows bright against the paving and the wall.
  if (subjectOnPicture(eArenaGun, x, y)) {
    EXPECT_GT(arenaPatch(m_oFrames.aoPictures[eArenaGun], x, y, 3).nBrightest, 200) << "at " << x << "," << y;
  }
}

// The machine turret's shots meet the hero's raised shield, which turns them: the first shot
// turned shows bright on its way off the shield.
TEST_F(ArenaPictureTest, TheHerosShieldSendsAShotBack) {
  ASSERT_TRUE(playSights(eArenaReflect, eArenaSightCount));
  const SGXPicture& seen = m_oFrames.aoPictures[eArenaReflect];
  int x = 0, y = 0;
  if (subjectOnPicture(eArenaReflect, x, y)) {
    EXPECT_GT(arenaPatch(seen, x, y, 3).nBrightest, 200) << "at " << x << "," << y;
  }
}

}  // namespace
