#include "game/flow/BodyRecord.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/XForm.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"

#include <cstdio>

CBodyRecord gBodyRecord;

const float CBodyRecord::kAllowedDepth = 0.5f;

namespace {

const int kCorners = 8;
// The three edges leaving corner 0 of a box (bits 0, 1 and 2 of the corner index).
const int kEdgeEnds[3] = {1, 2, 4};
const float kLeastAxisSq = 1.0e-8f;

// The least and the greatest of the corners' projections on the axis.
void vProject(const CVector* corners, const CVector& axis, float& fLow, float& fHigh) {
  fLow = fHigh = corners[0].dotProduct(axis);
  for (int i = 1; i < kCorners; ++i) {
    const float f = corners[i].dotProduct(axis);
    if (f < fLow) fLow = f;
    if (f > fHigh) fHigh = f;
  }
}

// How far the two sets of corners overlap along the axis (unit length), negative apart.
float fOverlapAlong(const CVector* a, const CVector* b, const CVector& axis) {
  float fLowA, fHighA, fLowB, fHighB;
  vProject(a, axis, fLowA, fHighA);
  vProject(b, axis, fLowB, fHighB);
  return (fHighA < fHighB ? fHighA : fHighB) - (fLowA > fLowB ? fLowA : fLowB);
}

// A character's shown part boxes as posed in the world, eight corners each, and the box
// around them all; false without a model.
struct SPosedBody {
  static const int kMaxParts = 64;
  int nParts = 0;
  CVector aoCorners[kMaxParts][kCorners];
  CBoundingBox3D oBounds;
};

bool bPose(CCharacter& character, SPosedBody& body) {
  body.nParts = 0;
  body.oBounds.setToEmpty();
  CDeformableModelInstance* instance = character.getDFMInstancePtr();
  const CDeformableModel* model = instance ? instance->getModelPtr() : nullptr;
  if (model == nullptr) return false;
  const CMatrix& orientation = character.getOrientationMatrix();
  const CVector& position = character.getWorldPosition();
  for (int p = 0; p < model->getPartCount() && body.nParts < SPosedBody::kMaxParts; ++p) {
    if (!instance->getPartStatus(p)) continue;
    const SDeformableModelPart& part = *model->part(p);
    CXForm canonicalToBody;
    canonicalToBody.identity();
    instance->getBoneCanonicalToBodyMatrix(part.m_bone, &canonicalToBody);
    CVector* corners = body.aoCorners[body.nParts++];
    for (int i = 0; i < kCorners; ++i) {
      corners[i] = orientation.xformB2I(part.m_box.corner(i) * canonicalToBody) + position;
      body.oBounds.add(corners[i]);
    }
  }
  return body.nParts > 0;
}

bool bShapeInWorld(CCharacter& character) {
  return character.getDeadState() == 0 && character.shouldGeomsBeEnabled() && !character.isSoftBodyActive() &&
         character.getAttachParent() == nullptr;
}

void vName(char* out, const CCharacter& character) {
  std::snprintf(out, CBodyRecord::kNameSize, "%s", character.getName());
}

}  // namespace

CBodyRecord::CBodyRecord() { vReset(); }

void CBodyRecord::vReset() {
  m_nFrames = 0;
  m_nFirstFrame = -1;
  m_fDeepest = 0.0f;
  m_aszFirst[0][0] = m_aszFirst[1][0] = '\0';
}

bool CBodyRecord::bCollisionHolds(CCharacter& a, CCharacter& b) {
  return &a != &b && bShapeInWorld(a) && bShapeInWorld(b) && a.shouldCollideWithCharacter(&b) &&
         b.shouldCollideWithCharacter(&a);
}

float CBodyRecord::fBoxesDepth(const CVector* a, const CVector* b) {
  CVector axes[15];
  int nAxes = 0;
  for (const CVector* box : {a, b})
    for (int end : kEdgeEnds) axes[nAxes++] = box[end] - box[0];
  // Two boxes' faces may not part them where their edges cross: the edges' crossings may.
  for (int i = 0; i < 3; ++i)
    for (int j = 3; j < 6; ++j) axes[nAxes++] = axes[i].crossProduct(axes[j]);
  float fLeast = 1.0e30f;
  for (int i = 0; i < nAxes; ++i) {
    CVector axis = axes[i];
    if (axis.lengthSq() < kLeastAxisSq) continue;
    axis.normalize();
    const float f = fOverlapAlong(a, b, axis);
    if (f < fLeast) fLeast = f;
    if (fLeast <= 0.0f) return fLeast;
  }
  return fLeast;
}

float CBodyRecord::fBodiesDepth(CCharacter& a, CCharacter& b) {
  static SPosedBody s_oA, s_oB;
  if (!bPose(a, s_oA) || !bPose(b, s_oB) || !s_oA.oBounds.overlaps(s_oB.oBounds)) return 0.0f;
  float fDeepest = 0.0f;
  for (int i = 0; i < s_oA.nParts; ++i)
    for (int j = 0; j < s_oB.nParts; ++j) {
      const float f = fBoxesDepth(s_oA.aoCorners[i], s_oB.aoCorners[j]);
      if (f > fDeepest) fDeepest = f;
    }
  return fDeepest;
}

void CBodyRecord::vRecordFrame(CGameBase& game, int nFrame) {
  // Each character is posed once for the box round its body; only the pairs whose boxes
  // meet, seldom more than a few, are posed again part by part.
  static CCharacter* s_apoPosed[kMaxBounded];
  static CBoundingBox3D s_aoBounds[kMaxBounded];
  static SPosedBody s_oBody;
  int nPosed = 0;
  for (int i = 0; i < game.getCharacterCount() && nPosed < kMaxBounded; ++i) {
    CCharacter* character = dynamic_cast<CCharacter*>(game.getCharacter(i));
    if (character == nullptr || !bShapeInWorld(*character) || !bPose(*character, s_oBody)) continue;
    s_apoPosed[nPosed] = character;
    s_aoBounds[nPosed++] = s_oBody.oBounds;
  }
  bool bCounted = false;
  for (int i = 0; i < nPosed; ++i)
    for (int j = i + 1; j < nPosed; ++j) {
      CCharacter& a = *s_apoPosed[i];
      CCharacter& b = *s_apoPosed[j];
      if (!s_aoBounds[i].overlaps(s_aoBounds[j]) || !bCollisionHolds(a, b)) continue;
      const float fDepth = fBodiesDepth(a, b);
      if (!(fDepth > kAllowedDepth)) continue;
      if (fDepth > m_fDeepest) m_fDeepest = fDepth;
      if (m_nFirstFrame < 0) {
        m_nFirstFrame = nFrame;
        vName(m_aszFirst[0], a);
        vName(m_aszFirst[1], b);
      }
      bCounted = true;
    }
  if (bCounted) ++m_nFrames;
}
