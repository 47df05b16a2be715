// Display-list primitives: small value records that describe a debug shape or text. The
// display list copies a record into its arena and adds a node whose callback draws it;
// 2D kinds become 2D nodes in screen pixels, 3D kinds culled nodes. A record is filled
// by its caller (after setDefaults where it has one) and may live on the caller's stack.
//
// Every 3D callback sets the device's polygon flags and constant colour from the record
// and puts them back afterwards; the lit shapes also put the lighting switch back.
#pragma once

#include "core/math/Vector.h"

class CBitFont;

enum EDisplayListPrimKind {
  kPrimText2D = 2,
  kPrimText3DPos = 3,
  kPrimSphere = 10,
  kPrimCross3D = 13,
  kPrimLine3D = 14,
  kPrimCylinder = 18,
};

const int kPrimDefaultPolyFlags = 0xC0;
const int kPrimTextSize = 212;
// Kinds below this are 2D.
const int kPrimFirst3DKind = 8;
// The layer of 2D primitives added without one.
const int kPrimDefaultLayer = 10000;

class CDisplayListPrim {
 public:
  int m_nKind;
};
class CDisplayListPrim2D : public CDisplayListPrim {};
class CDisplayListPrim3D : public CDisplayListPrim {};

class CDisplayListPrim_Text2D : public CDisplayListPrim2D {
 public:
  void setDefaults();
  CBitFont* m_poFont;
  unsigned int m_nColor;
  unsigned int m_nShadowColor;  // 0: none
  float m_fScale;               // 0 or less: the font's own
  int m_nX, m_nY;
  char m_szText[kPrimTextSize];
};

class CDisplayListPrim_Text3DPos : public CDisplayListPrim2D {
 public:
  // The position is left as it was.
  void setDefaults();
  CBitFont* m_poFont;
  unsigned int m_nColor;
  unsigned int m_nShadowColor;
  float m_fOffsetX, m_fOffsetY;
  bool m_bBackground;
  float m_fScale;
  CVector m_vPosition;
  char m_szText[kPrimTextSize];
};

class CDisplayListPrim_Sphere : public CDisplayListPrim3D {
 public:
  void setDefaults();
  float m_fRadius;
  unsigned int m_nColor;
  CVector m_vCentre;
  int m_nDetail;  // 0: chosen by the drawing
  bool m_bUnlit;
  int m_nPolyFlags;
};

class CDisplayListPrim_Cross3D : public CDisplayListPrim3D {
 public:
  CVector m_vCentre;
  float m_fSize;
  unsigned int m_nColor;
  int m_nPolyFlags;
};

class CDisplayListPrim_Line3D : public CDisplayListPrim3D {
 public:
  void setDefaults();
  CVector m_vA, m_vB;
  unsigned int m_nColor;
  int m_nPolyFlags;
};

class CDisplayListPrim_Cylinder : public CDisplayListPrim3D {
 public:
  void setDefaults();
  CVector m_vEnd0, m_vEnd1;
  float m_fRadius;
  unsigned int m_nColor;
  int m_nPolyFlags;
  bool m_bUnlit;
  int m_nSides;  // below 3: 12
  bool m_bClose0, m_bClose1;
};

struct SDisplayListCallbackInfo;
struct SDisplayListCallbackInfo2D;
void CDisplayListPrim_Text2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_Text3DPos_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_Sphere_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Cross3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Line3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Cylinder_callback(SDisplayListCallbackInfo* info);
