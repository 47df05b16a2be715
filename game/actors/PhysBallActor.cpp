/*
 * Turns a player's stick and buttons into forces and torque on a rigid body. The set-up makes that
 * body and one geom from the model's bounding box, and nothing in process touches physics until
 * the body exists. Each frame process reads the controls, applies drag and speed limits, then
 * pushes the body relative to the main view's heading. Control comes back from the physics through
 * the moved callback, which runs simUpdate on the ball. Drawing uses the same bounding box, tested
 * under the actor's transform.
 */
#include "game/actors/PhysBallActor.h"

#include "core/CString.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "physics/Body.h"
#include "physics/GeomInfo.h"
#include "physics/Physics.h"
#include "physics/core/Mass.h"
#include "platform/input/ControlInstance.h"
#include "render/DisplayList.h"
#include "render/Model.h"

#include <algorithm>
#include <cmath>
#include <new>

int CPhysBallActor::fileVersion = 1;

namespace {

const unsigned kBallCategoryBits = 4u;
const unsigned kBallCollideBits = 0x10D7u;
const int kBallOpaqueBit = 0x1;
const int kBallShadowBit = 0x4;
// The scenes a box test may find the ball in: the views and the shadow pass.
const int kBallSceneBits = 0x807;
// Parts of the drum model that the ball never shows.
const char* const kBallHiddenParts[3] = {"*chunk", "*damaged", "Wheel*"};

// The context arrives as a bare pointer, so the cast holds only because setup registers a
// CPhysBallActor pointer; a base-class pointer registered there could be misread here.
void ballMovedCallback(void* context) {
  if (CPhysBallActor* ball = static_cast<CPhysBallActor*>(context)) ball->simUpdate();
}

}  // namespace

CEntityClassType& CPhysBallActor::registryEntry() {
  // Being local to the function, the entry is built on the first call, after the parent's entry it
  // refers to, whatever order the program's other statics start in.
  static CEntityClassType type("CPhysBallActor", &CPhysBallActor::CreateFunc, &fileVersion, 1,
                               &CVehicle::registryEntry(), sizeof(CPhysBallActor), nullptr);
  return type;
}

CEntity* CPhysBallActor::CreateFunc() { return new (std::nothrow) CPhysBallActor; }

CPhysBallActor::CPhysBallActor() { m_oBallModel.setModelName("50GallonDrumGreen.smf"); }

CPhysBallActor::~CPhysBallActor() {}

// ---- Pure steps --------------------------------------------------------------------------------

bool CPhysBallActor::pressEdge(bool bDown, bool& bWasDown) {
  // A button held for three frames gives true, false, false. Only a frame with the button up
  // rearms it, so the caller must pass every frame's state, not just the pressed ones.
  if (!bDown) {
    bWasDown = false;
    return false;
  }
  if (bWasDown) return false;
  bWasDown = true;
  return true;
}

CVector CPhysBallActor::flatForward(const CVector& viewDirection) {
  // Rescaling after dropping y keeps the push equal at any camera pitch: (0.6, -0.8, 0) becomes
  // (0.6, 0, 0) and then (1, 0, 0).
  CVector forward(viewDirection.x, 0.0f, viewDirection.z);
  forward.normalize();
  return forward;
}

CVector CPhysBallActor::rollTorque(const CVector& forward, float stickX, float stickZ, float torquePerUnit) {
  CVector torque(0.0f, 0.0f, 0.0f);
  // Each axis is tested again below, so a stick at x 0.05 and z 0.5 rolls by z alone. With 500 per
  // unit that is a torque of 250 about the side axis. The two parts are at right angles and their
  // sum is not capped: both axes at 1 give about 707.
  if (std::fabs(stickX) <= kStickDeadZone && std::fabs(stickZ) <= kStickDeadZone) return torque;
  CVector side = forward.crossProduct(CVector(0.0f, 1.0f, 0.0f));
  side.normalize();
  if (std::fabs(stickZ) > kStickDeadZone) torque += side * (stickZ * torquePerUnit);
  if (std::fabs(stickX) > kStickDeadZone) torque += forward * -(stickX * torquePerUnit);
  return torque;
}

// ---- The ball ----------------------------------------------------------------------------------

void CPhysBallActor::setMyBoundingBox() {
  // Without a loaded model the old box stays, which is why setup caches the model before calling
  // this.
  if (CModel* model = m_oBallModel.getModelPtr()) setBoundingBox(model->boundingBox);
}

CVector CPhysBallActor::getCenterOfBall() const {
  // The box centre is in the body's own space, so it is turned by the orientation before the
  // position is added; a model whose origin is off its middle needs this.
  const CBoundingBox3D& box = getBoundingBox();
  return getWorldPosition() + m_orientationMatrix.xformB2I((box.min + box.max) * 0.5f);
}

bool CPhysBallActor::setup(String& error, CStrList& warnings) {
  // The call goes straight to CActor, passing over any set-up that CVehicle, the direct parent,
  // has of its own.
  if (!CActor::setup(error, warnings) || !m_oBallModel.cache(error, warnings, false)) return false;
  m_actorFlags |= 0x4;
  CModel* model = m_oBallModel.getModelPtr();
  for (int i = 0; model && i < model->getRenderPartCount(); ++i)
    for (const char* pattern : kBallHiddenParts)
      if (simplePatternMatch(pattern, model->partNames[i], true)) m_oBallModel.setPartStatus(i, false);
  // A repeated set-up drops the earlier body first, so the world never keeps two for one ball.
  if (m_poBody) BodyDestroy(m_poBody);
  m_poBody = nullptr;
  setMyBoundingBox();
  const CBoundingBox3D& box = getBoundingBox();
  const CVector size = box.max - box.min;
  // Half the longest side: a box of 2 by 3 by 2 gives a radius of 1.5, and the geom below becomes
  // a cube of side 3 around the box's centre.
  m_fRadius = 0.5f * std::max(std::max(std::max(size.x, size.y), size.z), -1.0f);
  Mass mass;
  MassSetBoxTotal(&mass, m_fBallMass, m_fRadius, m_fRadius, m_fRadius);
  MassTranslate(&mass, 0.0f, -m_fRadius, 0.0f);
  m_poBody = BodyCreate(gPhysics->m_poWorld);
  BodySetMass(m_poBody, &mass);
  BodySetNotifyContext(m_poBody, this);
  BodySetNotifyMovedCallback(m_poBody, &ballMovedCallback);
  m_vecCentreOffset = CVector(0.0f, 0.0f, 0.0f);
  SGeomInfo geom;
  geom.m_eKind = static_cast<EGeomType>(2);
  geom.m_vSize = CVector(2.0f * m_fRadius, 2.0f * m_fRadius, 2.0f * m_fRadius);
  geom.m_vOffset = (box.min + box.max) * 0.5f;
  char message[256] = "";
  if (!m_oGeoms.setup(1, &geom, m_poBody, m_fBallMass, kBallCategoryBits, kBallCollideBits, &m_vecCentreOffset,
                      message)) {
    error = message;
    return false;
  }
  m_oGeoms.setActor(this);
  // The body takes the actor's position before it and its geoms are enabled, so they do not start
  // out where they were created.
  placeBody(getWorldPosition());
  enableBodyAndGeoms();
  m_actorFlags |= 0x1;
  return true;
}

void CPhysBallActor::process(float dt) {
  // A negative index means no local player drives the ball. When there is a player but no control
  // instance, the fields keep the last frame's values.
  if (m_nLocalPlayerIndex >= 0 && gGameBase) {
    if (const SControlInstance* controls = gGameBase->getControlInstance(m_nLocalPlayerIndex)) {
      m_fStickX = controls->getControlState(eControlCharacterX);
      m_fStickZ = controls->getControlState(eControlCharacterZ);
      m_fCameraH = controls->getControlState(eControlCameraH);
      m_fCameraP = controls->getControlState(eControlCameraP);
      m_bJumpDown = controls->isPressed(eControlAction3);
      m_bBurstDown = controls->isPressed(eControlAction5);
    }
  } else {
    // Handed back, the ball holds nothing its last player held: it would roll on under a
    // stick nobody pushes, turned by whatever camera the view moves to next.
    m_fStickX = m_fStickZ = m_fCameraH = m_fCameraP = 0.0f;
    // With these false, pressEdge below also forgets the last press, so a new player's first press
    // counts.
    m_bJumpDown = m_bBurstDown = false;
  }
  if (!m_poBody) return;
  BodySetAutoDisableTimerToMax(m_poBody);
  BodyAddDrag(m_poBody, m_fDampening);
  // The limits are handed over again each frame, so a change to these members takes effect at the
  // next process.
  BodySetAngularVelLimit(m_poBody, m_fMaxAngularVel);
  BodySetLinearVelLimit(m_poBody, m_fMaxLinearVel);
  // Without a main view this stays zero, which leaves burst and roll without effect; the jump
  // still works because it needs no heading.
  CVector forward(0.0f, 0.0f, 0.0f);
  if (gMainView) {
    CMatrix view;
    view.genMatrix(gMainView->m_oAngles);
    forward = flatForward(view.getBodyZAxisInInertialSpace());
  }
  // Both edges are taken every frame, outside the tests that use them, so the remembered states
  // cannot go stale. Holding a button gives one push, while the roll torque below is added on
  // every frame.
  m_bJumpPressed = pressEdge(m_bJumpDown, m_bJumpWasDown);
  m_bBurstPressed = pressEdge(m_bBurstDown, m_bBurstWasDown);
  if (m_bJumpPressed) BodyAddForce(m_poBody, 0.0f, m_fJumpForce, 0.0f);
  if (m_bBurstPressed) {
    const CVector burst = forward * m_fBurstForce;
    BodyAddForce(m_poBody, burst.x, burst.y, burst.z);
  }
  const CVector torque = rollTorque(forward, m_fStickX, m_fStickZ, m_fRollTorque);
  BodyAddTorque(m_poBody, torque.x, torque.y, torque.z);
}

int CPhysBallActor::displayFlags(int modelFlags, bool bCastsShadows) {
  // Flags 0x1 become 0x5 when the actor casts shadows; flags without the opaque bit come back
  // unchanged.
  if ((modelFlags & kBallOpaqueBit) && bCastsShadows) modelFlags |= kBallShadowBit;
  return modelFlags;
}

CDisplayListNode* CPhysBallActor::addToDisplayList(CDisplayList& displayList) {
  // The box is in the actor's space, so the transform must be set before the test. It has to be
  // restored on both outcomes, hence the single exit.
  instance(displayList);
  const int flags = displayFlags(m_oBallModel.getDisplayListFlags(), getCastShadows());
  const int result = displayList.checkBox(getBoundingBox(), flags);
  CDisplayListNode* node = nullptr;
  if (result & kBallSceneBits)
    node = m_oBallModel.addToDisplayListNoTrivialReject(displayList, result, this, SModelRenderOptions());
  displayList.instanceRestore();
  return node;
}
