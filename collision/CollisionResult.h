// One recorded contact of a collision query, with where it happened (the context the query
// keeps and copies into every result) and what it belongs to (the entity).
#pragma once

#include "collision/CollisionPrimitive.h"
#include "core/math/Vector.h"

#include <cfloat>
#include <cstdint>

class CActor;
struct CBoundingVolumeNode;
struct dxGeom;

// What a hit belongs to: an actor, or a room (first-level index) and a part of it
// (second-level index); -1 for none.
struct SCollisionEntity {
  enum EType { kTypeNone = 0, kTypeActor = 1, kTypeRoom = 2, kTypeRoomPart = 3 };

  CActor* m_poActor;
  int m_nIndex1;
  int m_nIndex2;

  // 1 with an actor; else 3 with a part index, 2 with a room index, 0 with neither.
  int getType() const {
    if (m_poActor) return kTypeActor;
    if (m_nIndex2 >= 0) return kTypeRoomPart;
    if (m_nIndex1 >= 0) return kTypeRoom;
    return kTypeNone;
  }
  bool canGetNotified() const { return getType() == kTypeActor; }
};

// Where a hit happened. The seven entity words and the spare word are carried and copied
// for other subsystems and never set or read here.
struct SCollisionContext {
  static constexpr int kEntityWords = 7;

  SCollisionEntity m_entity;
  uint32_t m_anEntityData[kEntityWords];
  int m_nIndex3;  // set by the world query, -1 none
  int m_nSurface;
  int m_nIndex4;  // set by the world query, -1 none
  int m_nTriangleIndex;  // in the list being tested, -1 outside a list
  uint32_t m_nSpare;
  CBoundingVolumeNode* m_poNode;
  dxGeom* m_poGeom;

  // The reset values; the entity words and the spare word are left alone. In line: every
  // query's construction runs it.
  void reset() {
    m_entity.m_poActor = nullptr;
    m_entity.m_nIndex1 = -1;
    m_entity.m_nIndex2 = -1;
    m_nIndex3 = -1;
    m_nSurface = 0;
    m_nIndex4 = -1;
    m_nTriangleIndex = -1;
    m_poNode = nullptr;
    m_poGeom = nullptr;
  }
  // The entity words and the spare word to zero: what reset leaves alone, so that a new
  // query copies defined words into its results.
  void clearCarriedWords() {
    for (uint32_t& word : m_anEntityData) word = 0;
    m_nSpare = 0;
  }
};

struct SCollisionResult {
  SCollisionContext m_context;
  CVector m_vecPoint;
  CVector m_vecNormal;  // unit
  float m_fDepth;       // penetration tests
  const SCollisionTri* m_pHitTriangle;
  int m_nFaceIndex;       // the query mesh's face that made the contact
  int m_nFacePointCount;  // contact points that face produced
  bool m_bValid;
  float m_fEntryTime;  // first contact (sweeps), 0 (penetrations)
  float m_fExitTime;   // FLT_MAX for sweeps, 1 for penetration contacts
  float m_fT;          // the query's hit time when the contact was taken
  SResultTri m_resultTri;

  // Does nothing: results are reset when a query hands them out.
  SCollisionResult() {}
  // The reset values; T and the triangle copy are left alone. In line, as the context's.
  void reset() {
    m_context.reset();
    m_vecPoint = CVector(FLT_MAX, FLT_MAX, FLT_MAX);
    m_vecNormal = kZeroVector;
    m_fDepth = 0.0f;
    m_pHitTriangle = nullptr;
    m_nFaceIndex = -1;
    m_nFacePointCount = 0;
    m_bValid = true;
    m_fEntryTime = FLT_MAX;
    m_fExitTime = -FLT_MAX;
  }
  // What reset leaves alone to zero: the context's carried words, T and the triangle
  // copy. A query's own result starts so; field by field, as a block clear of the whole
  // record costs more than the query that follows.
  void clearCarriedWords() {
    m_context.clearCarriedWords();
    m_fT = 0.0f;
    m_resultTri.m_tri.m_vecP0 = m_resultTri.m_tri.m_vecP1 = m_resultTri.m_tri.m_vecP2 = kZeroVector;
    m_resultTri.m_tri.setNormal(kZeroVector);
    m_resultTri.m_tri.m_nFlags = 0;
    m_resultTri.m_nExtra = 0;
  }
};
