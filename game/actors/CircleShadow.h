// The soft round shadow under a character or a cinematic model: a square of the material
// "fx\CircleShadow" laid flat on the ground under its owner, fading out as the owner rises
// above it (fully gone at 8 feet). The owner places it every frame, with a ground point it
// found itself (setPos) or by a ray straight down (snapToGround), and adds it to the display
// list with itself; the shadow draws in the transparent pass.
//
// Placing and drawing allocate nothing from the general heaps: a snap's query lives on the
// scratch stack, the node's data is copied into the display list, and the quad goes through
// the render device's temporary vertex buffer.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class CDisplayList;
class CDisplayListNode;
class CMaterial;
class CStrList;
class String;
struct SDisplayListCallbackInfo;

extern const char* const c_szDefaultCircleShadowMaterialName;

class CCircleShadow {
 public:
  CCircleShadow();
  virtual ~CCircleShadow();
  CCircleShadow(const CCircleShadow&) = delete;
  CCircleShadow& operator=(const CCircleShadow&) = delete;

  // Loads and caches the material when none is held; a material whose textures fail to
  // cache is dropped again, with a warning naming it (the shadow then draws with the white
  // texture). True when a material is held.
  bool cache(String& error, CStrList& warnings);
  void release();
  // Places the shadow at a ground point with its normal, the owner that far above it.
  void setPos(const CVector& pos, const CVector& normal, float height);
  // Casts a ray from 1 foot above the point to 29 feet below it (characters ignored); the
  // shadow lands on the last hit, at most 0.2 feet above the point. Nothing hit hides the
  // shadow until it is placed again.
  void snapToGround(const CVector& point);
  // This frame's opacity: 1 on the ground, fading linearly to 0 at 8 feet, at most the
  // maximum opacity.
  float getOpacity() const;
  // One transparent node, or null when not placed, of no size, or faded out.
  CDisplayListNode* addToDisplayList(CDisplayList& list);

  bool isPlaced() const { return m_bPlaced; }
  const CVector& getPosition() const { return m_vecPosition; }
  const CMatrix& getOrientation() const { return m_oOrientation; }
  CMaterial* getMaterial() const { return m_poMaterial; }

  const char* m_szMaterialName;
  float m_fSize = 5.0f;  // edge length in feet; 0 or less hides the shadow
  float m_fMaxOpacity = 1.0f;

 private:
  void orientToNormal(const CVector& normal);

  CMaterial* m_poMaterial = nullptr;
  CVector m_vecPosition;
  CVector m_vecNormal;
  CMatrix m_oOrientation;
  float m_fHeight = 0.0f;
  bool m_bPlaced = false;
};

// The draw callback of a shadow's node.
void vCircleShadowCallBack(SDisplayListCallbackInfo* info);
