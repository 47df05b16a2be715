// The record of characters' bodies inside each other, for the closing report: a frame
// counts when two characters whose collision holds between them (both alive, each
// colliding with the other, their shapes in the world) stand with their posed bodies
// deeper in each other than their collision allows. Their shapes keep them apart; a body
// that reaches beyond its shape (a wide stance, a kneel, a raised shield) may meet the
// other's, so a touch of the reach is allowed, not a body pressed into another.
#pragma once

#include "core/math/Vector.h"

class CCharacter;
class CGameBase;

class CBodyRecord {
 public:
  static const int kNameSize = 64;
  // The characters of a frame compared, at most: far more than any level brings together.
  static const int kMaxBounded = 256;
  // How deep two posed bodies may meet: a limb's box brushing the other's.
  static const float kAllowedDepth;

  CBodyRecord();

  // A new run: no frame counted yet.
  void vReset();
  // Compares every pair of the game's characters as they stand posed after the frame,
  // the run's nFrame'th presented.
  void vRecordFrame(CGameBase& game, int nFrame);

  int nFrames() const { return m_nFrames; }
  // The first pair counted, its frame and the deepest overlap of any counted frame.
  const char* szFirst(int i) const { return m_aszFirst[i]; }
  int nFirstFrame() const { return m_nFirstFrame; }
  float fDeepest() const { return m_fDeepest; }

  // Whether the two collide with each other as the frame left them.
  static bool bCollisionHolds(CCharacter& a, CCharacter& b);
  // How deep the two posed bodies stand in each other (their deepest pair of part boxes,
  // measured along the axis that parts them least); 0 or below when they do not meet.
  static float fBodiesDepth(CCharacter& a, CCharacter& b);
  // How deep two boxes (each its eight corners, in the order of CBoundingBox3D::corner)
  // meet: the least overlap of their projections over the axes that could part them.
  static float fBoxesDepth(const CVector* a, const CVector* b);

 private:
  int m_nFrames;
  int m_nFirstFrame;
  float m_fDeepest;
  char m_aszFirst[2][kNameSize];
};

extern CBodyRecord gBodyRecord;
