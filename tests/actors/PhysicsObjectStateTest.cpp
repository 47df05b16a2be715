// A physics object's saved record (its exact bytes, a round trip, a dead object, every
// short read), its replicated movement record, its joints, and how it answers collision
// queries and draws.
#include "tests/actors/PhysicsObjectFixture.h"

#include "collision/CollisionInfo.h"
#include "entity/EntityProperty.h"
#include "entity/net/NetworkBase.h"
#include "io/MemoryStream.h"
#include "physics/Body.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "render/DisplayList.h"
#include "sdk/os/OSHost.h"
#include "tools/PhysicsObjectStateWriter.h"

#include <cstring>

namespace {

// Runs saveState into a memory stream and copies the bytes out, because the stream's buffer is
// gone once this function returns. Two calls can therefore be compared byte for byte.
std::vector<uint8_t> saveRecord(CPhysicsObjectBase& o) {
  COutStreamMemory out;
  o.saveState(out);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.getBuffer());
  return std::vector<uint8_t>(bytes, bytes + out.getLength());
}

// Puts four bytes together with the first as the highest, so 00 00 01 02 gives 258 on any host.
// There is no range check: at + 3 must lie inside the vector.
uint32_t beWord(const std::vector<uint8_t>& b, int at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Takes the word in host order first and then copies its bits into a float. memcpy does this
// without breaking the aliasing rules, as a pointer cast would.
float beFloat(const std::vector<uint8_t>& b, int at) {
  const uint32_t w = beWord(b, at);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Checks the layout twice: first by fixed offsets into the bytes, then against the whole record
// built by the separate writer. A change to the order or width of a field in saveState must be
// matched in both places.
TEST_F(PhysicsObjectTest, TheSaveRecordIsBigEndianFieldByField) {
  CTestPhysicsObject* o = place(load(rowFile({{2, 10.0f, {1}}, {1, 7.5f, {0}}})), CVector(1, 2, 3));
  const std::vector<uint8_t> b = saveRecord(*o);
  ASSERT_EQ(static_cast<int>(b.size()), o->getSaveStateSize());
  // The fixed part is 4 (hit points) + 1 (dead flag) + 16 (pos) + 16 (lastPos) + 48 (rotation) +
  // 16 (quaternion) = 101 bytes. Each component adds 8 and each logical part 4, so two of both
  // give 125.
  ASSERT_EQ(b.size(), 101u + 8u * 2u + 4u * 2u);
  // The object's hit points are the sum over its components, 10 + 7.5.
  EXPECT_EQ(beFloat(b, 0), 17.5f);  // hit points
  EXPECT_EQ(b[4], 0);               // not dead
  const float* pos = BodyGetPosition(o->getODEBody(nullptr));
  EXPECT_EQ(beFloat(b, 5), pos[0]);
  EXPECT_EQ(beFloat(b, 9), pos[1]);
  EXPECT_EQ(beFloat(b, 13), pos[2]);
  EXPECT_EQ(beFloat(b, 37), 1.0f);  // the rotation's first entry: identity
  // Components: enabled (16 bits), damage state (16 bits), hit points.
  const int components = 101;
  // The 16-bit enabled value 1 is stored high byte first, so the 1 stands in the second byte.
  EXPECT_EQ(b[components], 0);
  EXPECT_EQ(b[components + 1], 1);
  EXPECT_EQ(beFloat(b, components + 4), 10.0f);
  // A component's hit points follow its two 16-bit fields, at offset 4. The second component
  // starts 8 bytes on, so its hit points are at 8 + 4 = 12.
  EXPECT_EQ(beFloat(b, components + 12), 7.5f);
  // Then the logical parts' status words.
  EXPECT_EQ(beWord(b, components + 16), o->getLogicalPartStatus(0));
  // The whole record as the format's writer lays it out.
  dxBody* body = o->getODEBody(nullptr);
  // Filled from the live body rather than from constants, so this comparison also covers what the
  // offsets above do not read: the previous position, the quaternion and the damage states.
  SPhysObjectStateDesc desc;
  desc.hitPoints = 17.5f;
  // Positions are saved with all four stored floats, not just x, y and z, which is why each takes
  // 16 bytes.
  for (int i = 0; i < 4; ++i) {
    desc.pos[i] = body->m_vecPosition[i];
    desc.lastPos[i] = body->m_vecPrevPosition[i];
    desc.quaternion[i] = body->m_oQuat[i];
  }
  for (int i = 0; i < 12; ++i) desc.rotation[i] = body->m_oRotation[i];
  desc.components = {{1, 0, 10.0f}, {1, 0, 7.5f}};
  desc.partStatus = {o->getLogicalPartStatus(0), o->getLogicalPartStatus(1)};
  const Bytes expected = writePhysicsObjectState(desc);
  EXPECT_EQ(b, std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST_F(PhysicsObjectTest, ARecordRestoresStatusesAndPlacementThroughTheStream) {
  // Both objects are placed from this one definition, so the record's component and part counts
  // fit the object that loads it.
  CPhysicsObjectDefinition* def = load(rowFile({{1, 10.0f, {1}}, {1, 10.0f, {0}}}));
  CTestPhysicsObject* saved = place(def, CVector(4, 0, 0));
  SDamageInfo& d = hit(CVector(4, 0, 0), 4.0f);
  saved->getHurt(d);
  const float* moved = BodyGetPosition(saved->getODEBody(nullptr));
  // Only the height changes. The restored object is placed at another x and at height 0, so a
  // height of 3 can only have come from the record.
  BodySetPosition(saved->getODEBody(nullptr), moved[0], 3.0f, moved[2]);
  const std::vector<uint8_t> b = saveRecord(*saved);

  CTestPhysicsObject* restored = place(def, CVector(-4, 0, 0));
  // Set before loading so that the last check can show loadState leaves this flag alone.
  restored->m_bBlockLineOfSight = true;  // as the level placed it
  CInStreamMemory in(b.data(), static_cast<int>(b.size()));
  DynamicString error;
  ASSERT_TRUE(restored->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_FLOAT_EQ(restored->getComponentStatus(0).hitPoints, saved->getComponentStatus(0).hitPoints);
  // 10 hit points less the 4 of damage. The fixed number guards against both objects being wrong
  // in the same way.
  EXPECT_FLOAT_EQ(restored->getComponentStatus(0).hitPoints, 6.0f);
  EXPECT_FLOAT_EQ(restored->getHitPoints(), saved->getHitPoints());
  EXPECT_FLOAT_EQ(BodyGetPosition(restored->getODEBody(nullptr))[1], 3.0f);
  // Saving the restored object again must give the same bytes, which covers the fields not
  // compared one by one.
  EXPECT_EQ(saveRecord(*restored), b);
  EXPECT_TRUE(restored->m_bBlockLineOfSight);
}

TEST_F(PhysicsObjectTest, ADeadObjectIsRestoredDead) {
  CPhysicsObjectDefinition* def = load(rowFile({{2, 10.0f, {}}}));
  CTestPhysicsObject* dead = place(def);
  // 50 points of damage against a component of 10 is enough to kill the object.
  SDamageInfo& d = hit(CVector(0, 0, 0), 50.0f);
  dead->getHurt(d);
  ASSERT_TRUE(dead->getDieCalled());
  const std::vector<uint8_t> b = saveRecord(*dead);
  EXPECT_EQ(b[4], 1);
  CTestPhysicsObject* restored = place(def);
  CInStreamMemory in(b.data(), static_cast<int>(b.size()));
  DynamicString error;
  ASSERT_TRUE(restored->loadState(in, error));
  EXPECT_TRUE(restored->getDieCalled());
  // Loading a dead record takes a living object through one death, so the count goes from none to
  // one.
  EXPECT_EQ(restored->m_nDeaths, 1);
  EXPECT_FALSE(restored->isEnabled());
  EXPECT_EQ(restored->getComponentStatus(0).enabled, 0);
}

// Cuts the record at field borders and inside the first field. The error must name the field being
// read when the bytes ran out, which also pins the order in which loadState reads.
TEST_F(PhysicsObjectTest, EveryShortReadFailsNamingItsField) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  const std::vector<uint8_t> b = saveRecord(*o);
  struct Cut {
    int length;
    const char* field;
  };
  // A length equal to a field's offset leaves no byte of that field: 21 = 5 + 16 ends just after
  // pos, so lastPos fails. Length 3 stops inside the hit points. The full record here is 101 + 8 +
  // 4 = 113 bytes, so 109 lacks only the part status.
  const Cut cuts[] = {{0, "hitPoints"},
                      {3, "hitPoints"},
                      {4, "dieCalled"},
                      {5, "pos"},
                      {21, "lastPos"},
                      {37, "R"},
                      {85, "q"},
                      {101, "componentStatus[0].enabled"},
                      {103, "componentStatus[0].damageState"},
                      {105, "componentStatus[0].hitPoints"},
                      {109, "logicalPartStatus[0]"}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.length);
    // Each cut gets a fresh object, so nothing an earlier failed load may have left behind can
    // affect the next one.
    CTestPhysicsObject* target = place(const_cast<CPhysicsObjectDefinition*>(o->getDefinition()));
    CInStreamMemory in(b.data(), cut.length);
    DynamicString error;
    EXPECT_FALSE(target->loadState(in, error));
    EXPECT_EQ(std::string(static_cast<const char*>(error)),
              std::string("CPhysicsObjectBase::loadState - error reading ") + cut.field);
  }
}

// A damaged save that would place the body outside the world (far, or no number) is
// refused before the object changes.
TEST_F(PhysicsObjectTest, ABodyPlaceOutsideTheWorldIsRefused) {
  // Placed away from the origin so that a body moved by a refused load would show. The same object
  // serves all the cases, which works only because a refusal leaves it unchanged.
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})), CVector(1, 2, 3));
  SPhysObjectStateDesc desc;
  desc.hitPoints = 10.0f;
  desc.components = {{1, 0, 10.0f}};
  desc.partStatus = {o->getLogicalPartStatus(0)};
  const struct {
    int nField;  // 0 pos, 1 lastPos
    int nAxis;
    // NaN compares false with every number, so a test such as "greater than the limit" would let
    // it through. The last case shows that the previous position is checked too, under the same
    // message.
    float fValue;
  } cases[] = {{0, 0, 1e30f}, {0, 1, std::nanf("")}, {1, 2, -40000.0f}};
  for (const auto& c : cases) {
    // Each case starts again from the good record, so exactly one value is bad at a time.
    SPhysObjectStateDesc damaged = desc;
    (c.nField == 0 ? damaged.pos : damaged.lastPos)[c.nAxis] = c.fValue;
    const Bytes b = writePhysicsObjectState(damaged);
    CInStreamMemory in(b.data(), static_cast<int>(b.size()));
    DynamicString error;
    EXPECT_FALSE(o->loadState(in, error)) << c.fValue;
    EXPECT_STREQ(static_cast<const char*>(error), "CPhysicsObjectBase::loadState - pos outside the world");
    EXPECT_FLOAT_EQ(BodyGetPosition(o->getODEBody(nullptr))[0], 1.0f);
  }
}

TEST_F(PhysicsObjectTest, TheMovementRecordPacksIntoTwentyFourBytesAndStaysDormant) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})), CVector(1.5f, -2.0f, 8.0f));
  CNetVar_MovementData& m = o->getMovementData();
  // The record holds what update last copied from the object. It has to run before the position is
  // compared or packed.
  m.update(*o);
  EXPECT_EQ(m.position, CVector(1.5f, -2.0f, 8.0f));
  uint8_t packed[CNetVar_MovementData::kPackedSize];
  EXPECT_EQ(m.pack(packed), 24);
  // Starts zeroed, so a matching position must have come out of the packed bytes.
  CNetVar_MovementData back{};
  EXPECT_EQ(back.unpack(packed), 24);
  EXPECT_EQ(back.position, m.position);  // these values are exact in half precision
  // Nothing sends: a sleeping body never asks for an update, and no network is started.
  EXPECT_FALSE(o->netShouldUpdate(1.0f));
  EXPECT_EQ(gNetwork, nullptr);
  // The record is a network property of the class that the level text never carries.
  const CEntityProperty* property = CPhysicsObjectBase::registryEntry().findPropertyByTag("MovementData");
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->m_index, CNetVar_MovementData::propertyIndex);
  EXPECT_TRUE(property->hasFlag(CEntityProperty::kFlagNotWritten));
}

// ---- Joints ----

SJointData jointOf(int type) {
  // Clears the whole struct first, so each field not set below is zero. The axis is +y, and the
  // stops are plus and minus 45 with no unit: the joint type decides how they are read.
  SJointData j;
  std::memset(&j, 0, sizeof(j));
  j.type = type;
  j.axis[1] = 1.0f;
  j.loStop = -45.0f;
  j.hiStop = 45.0f;
  j.stopERP = 0.2f;
  j.stopCFM = 0.0f;
  return j;
}

TEST_F(PhysicsObjectTest, AFifthJointIsNullAndRemovalOnlyTakesOwnJoints) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  CTestPhysicsObject* other = place(const_cast<CPhysicsObjectDefinition*>(o->getDefinition()), CVector(5, 0, 0));
  const SJointData ball = jointOf(ePhysicsJointBall);
  // Fills every slot, so that the next addJoint has none left and must return null.
  for (int i = 0; i < CPhysicsObjectBase::kMaxJoints; ++i) EXPECT_NE(o->addJoint(&ball), nullptr);
  EXPECT_EQ(o->addJoint(&ball), nullptr);
  dxJoint* foreign = other->addJoint(&ball);
  // Another object's joint and a null pointer are both ignored: the other object keeps its joint
  // and this one keeps its last slot filled.
  o->removeJoint(foreign);
  o->removeJoint(nullptr);
  EXPECT_EQ(other->getJoint(0), foreign);
  EXPECT_NE(o->getJoint(3), nullptr);
  dxJoint* second = o->getJoint(1);
  o->removeJoint(second);
  // Removal empties the slot without moving the later joints down, so the indices of the remaining
  // joints stay valid.
  EXPECT_EQ(o->getJoint(1), nullptr);
  dxJoint* again = o->addJoint(&ball);
  EXPECT_EQ(again, o->getJoint(1));  // the first free slot
}

TEST_F(PhysicsObjectTest, AHingeTakesItsStopsInDegreesAUniversalInRadians) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  const SJointData hingeData = jointOf(ePhysicsJointHinge);
  dxJoint* hinge = o->addJoint(&hingeData);
  ASSERT_NE(hinge, nullptr);
  EXPECT_EQ(JointGetType(hinge), dJointTypeHinge);
  // 45 degrees times pi / 180 is 0.785398. Entry 0 of the limit motor is the low stop and entry 1
  // the high one.
  EXPECT_NEAR(static_cast<dxJointHinge*>(hinge)->limitMotor.get(0), -0.78539816f, 1e-5f);
  EXPECT_NEAR(static_cast<dxJointHinge*>(hinge)->limitMotor.get(1), 0.78539816f, 1e-5f);
  const SJointData universalData = jointOf(ePhysicsJointUniversal);
  dxJoint* universal = o->addJoint(&universalData);
  ASSERT_NE(universal, nullptr);
  EXPECT_EQ(JointGetType(universal), dJointTypeUniversal);
  // The same joint data reaches the universal joint without conversion, so whoever fills in
  // SJointData has to know the joint type to choose the unit.
  EXPECT_FLOAT_EQ(static_cast<dxJointUniversal*>(universal)->limitMotor1.get(0), -45.0f);
  // Without an actor the joint holds the object to the world.
  EXPECT_EQ(JointGetBody(hinge, 0), o->getODEBody(nullptr));
  EXPECT_EQ(JointGetBody(hinge, 1), nullptr);
}

TEST_F(PhysicsObjectTest, AJointTypeOutsideTheEnumerationIsNoJointAndNoStop) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  // Covers values on both sides of the valid range, since the type is a plain int and may be
  // negative.
  for (int type : {-1, 7, 100}) {
    const SJointData bad = jointOf(type);
    EXPECT_EQ(o->addJoint(&bad), nullptr);
  }
  // A refused type must not use up a slot.
  EXPECT_EQ(o->getJoint(0), nullptr);
}

TEST_F(PhysicsObjectTest, DeathRemovesEveryJoint) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  const SJointData fixed = jointOf(ePhysicsJointFixed);
  o->addJoint(&fixed);
  o->addJoint(&fixed);
  // Calls die directly, so clearing the joints belongs to death itself and not to the way damage
  // is handled.
  o->die();
  for (int i = 0; i < CPhysicsObjectBase::kMaxJoints; ++i) EXPECT_EQ(o->getJoint(i), nullptr);
}

// ---- Collision queries ----

TEST_F(PhysicsObjectTest, QueriesHitOnlyPartsThatCollide) {
  CTestPhysicsObject* o = place(load(rowFile({{2, 10.0f, {1}}, {2, 10.0f, {0}}})));
  CCollisionInfo query;
  query.setupRay(CVector(2, 10, 0), CVector(2, -10, 0));  // through part 1 only
  EXPECT_TRUE(o->collideWithMe(query));
  // The query's part, ground type and geom come back as they were.
  EXPECT_EQ(query.m_context.m_entity.m_nIndex2, -1);
  EXPECT_EQ(query.m_context.m_poGeom, nullptr);
  // Uses up all 10 hit points of the second component, which disables it and takes its part out of
  // later queries.
  SDamageInfo& d = hit(CVector(2, 0, 0), 10.0f);
  o->getHurt(d);
  ASSERT_EQ(o->getComponentStatus(1).enabled, 0);
  // A new query is set up for each ray, so no result from an earlier hit is carried over.
  CCollisionInfo again;
  again.setupRay(CVector(2, 10, 0), CVector(2, -10, 0));
  EXPECT_FALSE(o->collideWithMe(again));
  CCollisionInfo left;
  // The object as a whole still collides: the ray at x = 0 meets the part whose component is still
  // enabled.
  left.setupRay(CVector(0, 10, 0), CVector(0, -10, 0));
  EXPECT_TRUE(o->collideWithMe(left));
}

TEST_F(PhysicsObjectTest, LineOfSightPassesUnlessTheObjectBlocksItAndCamerasAlwaysPass) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  struct Case {
    int purpose;
    bool bBlocks;
    bool bHit;
  };
  // Purpose 1 is sight and follows the flag. Purpose 4 is the camera and passes even with the flag
  // on, while 0 and 2 hit even with it off.
  const Case cases[] = {{1, false, false}, {1, true, true}, {4, true, false}, {0, false, true}, {2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purpose);
    o->m_bBlockLineOfSight = c.bBlocks;
    CCollisionInfo query;
    query.setupRay(CVector(0, 10, 0), CVector(0, -10, 0));
    query.m_nPurpose = c.purpose;
    EXPECT_EQ(o->collideWithMe(query), c.bHit);
  }
}

// ---- Drawing ----

TEST_F(PhysicsObjectTest, FadingNodesDrawAtTheirOpacity) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  CDisplayList list;
  CDisplayListNode node{};
  node.m_pUserData = &list;
  // The remaining death time serves directly as the opacity, so 0.4 is expected unchanged in the
  // chain data.
  o->setDeathTimer(0.4f);
  o->setupDisplayListChainData(list, &node);
  ASSERT_NE(node.m_pUserData, &list);
  // The chain keeps the node's own data and the opacity of the dying chip.
  const SDisplayListChainData* chain = static_cast<const SDisplayListChainData*>(node.m_pUserData);
  EXPECT_EQ(chain->pUserData, &list);
  // The opacity lies directly behind the chain header in the same block, so chain + 1 points at
  // it. Growing the header or putting data between them would break readers that rely on this.
  EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(chain + 1), 0.4f);
  // An object neither dying nor fading in keeps its node as it is.
  o->setDeathTimer(0.0f);
  CDisplayListNode plain{};
  plain.m_pUserData = &list;
  o->setupDisplayListChainData(list, &plain);
  EXPECT_EQ(plain.m_pUserData, &list);
}

TEST_F(PhysicsObjectTest, AnObjectOffScreenAddsNothingAndLeavesTheStack) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  CDisplayList list;
  // Taken before the call, because adding an object must leave the instance stack at the depth it
  // found, even when nothing is drawn.
  const int depth = list.m_nInstanceDepth;
  EXPECT_EQ(o->addToDisplayList(list), nullptr);  // no part is drawn without models
  EXPECT_EQ(list.m_nInstanceDepth, depth);
  EXPECT_EQ(list.m_nNodeCount, 0);
}

}  // namespace
