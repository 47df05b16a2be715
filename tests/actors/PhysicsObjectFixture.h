// Physics objects under test: a concrete physics object class, definitions written by the
// physics definition writer and read into a file the fixture owns, a game base for the
// actor lists and the recycler, and the physics manager's worlds.
#pragma once

#include "actors/PhysicsObjectBase.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/Sweep.h"
#include "tests/TestGameBase.h"
#include "tools/PhysicsDefWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The game's placeable physics object stands in for the classes that derive from the base.
class CTestPhysicsObject : public CPhysicsObjectBase {
 public:
  static CEntity* create() { return new CTestPhysicsObject; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CTestPhysicsObject", &CTestPhysicsObject::create, &fileVersion, 1,
                                 &CPhysicsObjectBase::registryEntry(), sizeof(CTestPhysicsObject), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  void onChunkCreated(CPhysicsObjectBase* chunk, const SDamageInfo* damage) override {
    m_vecChunks.push_back(chunk);
    CPhysicsObjectBase::onChunkCreated(chunk, damage);
  }
  void die() override {
    ++m_nDeaths;
    CPhysicsObjectBase::die();
  }
  // As if the roll loop had started: the kit of the tests gives no playing ids.
  void pretendRolling(int playingId) { m_oRollSoundInstance = playingId; }
  std::vector<CPhysicsObjectBase*> m_vecChunks;
  int m_nDeaths = 0;
};
inline int CTestPhysicsObject::fileVersion = 1;

// One component of a row: kind, hit points, neighbours, anchor flags.
struct SRowComponent {
  int kind;
  float hitPoints;
  std::vector<int> neighbours;
  int flags = 0;
};

class PhysicsObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
    CEntity::initClass(gActorClassRegistry);
    if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
      CActorBase::initProperties(CActorBase::registryEntry());
    if (CActor::registryEntry().registerClass(gActorClassRegistry)) CActor::initProperties(CActor::registryEntry());
    if (CPhysicsObjectBase::registryEntry().registerClass(gActorClassRegistry))
      CPhysicsObjectBase::initProperties(CPhysicsObjectBase::registryEntry());
    CTestPhysicsObject::registryEntry().registerClass(gActorClassRegistry);
    CPhysicsObjectBase::reset();
  }
  void TearDown() override {
    for (CActor** head : {&m_game.m_pFirstActor, &m_game.m_pFirstRecycled})
      while (*head) (*head)->deleteThis();
    for (CTestPhysicsObject* o : m_loose) delete o;
    gPhysics->killSet();
    gPhysics->kill();
    killScratchMemory();
  }

  // A row of components along x, two feet apart, each one logical part (kind 1) with a
  // box collision part of 2 x 2 x 2; kind 2 and 3 components become "piece" when they
  // break off. The property record of the row is record 0, of the piece record 1.
  SPhysFileDesc rowFile(const std::vector<SRowComponent>& row) {
    SPhysFileDesc desc;
    desc.models = {"row"};
    SPhysDefinitionDesc piece;
    piece.name = "piece";
    piece.propertiesIndex = 1;
    piece.components.resize(1);
    piece.components[0].kind = 1;
    piece.components[0].hitPoints = 5.0f;
    piece.logicalParts.resize(1);
    piece.logicalParts[0].kind = 1;
    piece.collisionParts.resize(1);
    piece.collisionParts[0].geom.size[0] = piece.collisionParts[0].geom.size[1] = 2.0f;
    piece.collisionParts[0].geom.size[2] = 2.0f;
    SPhysDefinitionDesc def;
    def.name = "row";
    for (size_t i = 0; i < row.size(); ++i) {
      SPhysComponentDesc c;
      c.kind = row[i].kind;
      c.hitPoints = row[i].hitPoints;
      c.neighbours = row[i].neighbours;
      c.flags = row[i].flags;
      c.subDefinition = row[i].kind == 1 ? "" : "piece";
      def.components.push_back(c);
      SPhysLogicalPartDesc part;
      part.kind = 1;
      part.componentIndex = static_cast<int>(i);
      def.logicalParts.push_back(part);
      SPhysCollisionPartDesc collision;
      collision.logicalPartIndex = static_cast<int>(i);
      collision.geom.size[0] = collision.geom.size[1] = collision.geom.size[2] = 2.0f;
      collision.geom.offset[0] = 2.0f * static_cast<float>(i);
      def.collisionParts.push_back(collision);
    }
    float total = 0.0f;
    for (const SRowComponent& c : row) total += c.hitPoints;
    def.defValue = total;
    desc.records = {piece, def};
    desc.properties.resize(2);
    return desc;
  }

  // Reads the file into the fixture's file; its definition 0 (the last written).
  CPhysicsObjectDefinition* load(const SPhysFileDesc& desc) {
    m_bytes = writePhysicsDefFile(desc);
    CInStreamMemory stream(m_bytes.data(), static_cast<int>(m_bytes.size()));
    DynamicString error;
    m_file.reset(new CPhysicsFile);
    EXPECT_TRUE(m_file->loadBinary(stream, error)) << static_cast<const char*>(error);
    m_file->computeBoundingBoxes();
    // The records' sounds are looked up by name; no effect or model is loaded.
    CStrList warnings;
    for (int i = 0; i < m_file->getPropertiesCount(); ++i) m_file->getProperties(i).CPhysicsObjectPropertiesBase::cache(error, warnings);
    return &m_file->getDefinition(0);
  }

  // A placed object of the definition, set up, in the game's list.
  CTestPhysicsObject* place(CPhysicsObjectDefinition* def, const CVector& at = CVector(0, 0, 0)) {
    CTestPhysicsObject* o = new CTestPhysicsObject;
    o->setName("crate");
    o->setDefinition(def);
    o->setWorldPosition(at);
    m_game.addActorToList(o);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(o->setup(error, warnings)) << static_cast<const char*>(error);
    return o;
  }

  // An attack at the world point with the strength. Records live in the heaps: the
  // actor's damage event hands their address to scripts as a 32-bit word.
  SDamageInfo& hit(const CVector& point, float strength) {
    m_records.emplace_back(new SDamageInfo);
    SDamageInfo& d = *m_records.back();
    d.strength = strength;
    d.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
    d.collisionNotify.m_result.m_vecPoint = point;
    return d;
  }

  int countActors() const {
    int n = 0;
    for (CActor* a = m_game.m_pFirstActor; a; a = a->getNextActor()) ++n;
    return n;
  }

  // Declared first: the game's lists hold the objects until TearDown deletes them.
  CTestGameBase m_game;
  Bytes m_bytes;
  std::unique_ptr<CPhysicsFile> m_file;
  std::vector<CTestPhysicsObject*> m_loose;
  std::vector<std::unique_ptr<SDamageInfo>> m_records;
};
