// Display-list primitives: small value records that describe a debug shape or text. The
// display list copies a record into its arena and adds a node whose callback draws it;
// 2D kinds become 2D nodes in screen pixels, 3D kinds culled nodes. A record is filled
// by its caller (after setDefaults where it has one) and may live on the caller's stack.
//
// Every 3D callback sets the device's polygon flags and constant colour from the record
// and puts them back afterwards; the lit shapes also put the lighting switch back.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class CBitFont;
class textureStruct;

enum EDisplayListPrimKind {
  kDisplayPrimX2D = 0,
  kDisplayPrimX3DPos = 1,
  kDisplayPrimText2D = 2,
  kDisplayPrimText3DPos = 3,
  kDisplayPrimBoxOutline2D = 4,
  kDisplayPrimBoxSolid2D = 5,
  kDisplayPrimBoxTextured2D = 6,
  kDisplayPrimGauge2D = 7,
  kDisplayPrimAxis = 8,
  kDisplayPrimColoredAxis = 9,
  kDisplayPrimSphere = 10,
  kDisplayPrimEllipsoid = 11,
  kDisplayPrimBoxSolid3D = 12,
  kDisplayPrimCross3D = 13,
  kDisplayPrimLine3D = 14,
  kDisplayPrimCircle3D = 15,
  kDisplayPrimEllipse3D = 16,
  kDisplayPrimBoxCorners = 17,
  kDisplayPrimCylinder = 18,
  kDisplayPrimEllipticCylinder = 19,
  kDisplayPrimCone = 20,
  kDisplayPrimSimpleMesh = 21,
};

const int kDisplayPrimDefaultPolyFlags = 0xC0;
const int kDisplayPrimTextSize = 212;
// Kinds below this are 2D.
const int kDisplayPrimFirst3DKind = 8;
// The layer of 2D primitives added without one.
const int kDisplayPrimDefaultLayer = 10000;

class CDisplayListPrim {
 public:
  int m_nKind;
};
class CDisplayListPrim2D : public CDisplayListPrim {};
class CDisplayListPrim3D : public CDisplayListPrim {};

class CDisplayListPrim_X2D : public CDisplayListPrim2D {
 public:
  int m_nX, m_nY;
  int m_nSize;
  unsigned int m_nColor;
};

class CDisplayListPrim_X3DPos : public CDisplayListPrim2D {
 public:
  CVector m_vPosition;
  int m_nSize;
  unsigned int m_nColor;
};

class CDisplayListPrim_BoxOutline2D : public CDisplayListPrim2D {
 public:
  int m_nX1, m_nY1, m_nX2, m_nY2;
  unsigned int m_nColor;
};

class CDisplayListPrim_BoxSolid2D : public CDisplayListPrim2D {
 public:
  float m_fX1, m_fY1, m_fX2, m_fY2;
  unsigned int m_nColor;
};

// A textured screen rectangle; corners 0..3 run (x1, y1), (x2, y1), (x2, y2), (x1, y2).
class CDisplayListPrim_BoxTextured2D : public CDisplayListPrim2D {
 public:
  float m_fX1, m_fY1, m_fX2, m_fY2;
  textureStruct* m_poTexture;
  unsigned int m_nColor;
  float m_afU[4];
  float m_afV[4];
  float m_fZ;
  float m_fRhw;
  int m_nClampMode;
};

class CDisplayListPrim_Gauge2D : public CDisplayListPrim2D {
 public:
  int m_nX1, m_nY1, m_nX2, m_nY2;
  float m_fValue;
  unsigned int m_nFrameColor;
  unsigned int m_nBackgroundColor;
  unsigned int m_nBarColor;
  bool m_bVertical;
  float m_fMinimum, m_fMaximum;
};

class CDisplayListPrim_Text2D : public CDisplayListPrim2D {
 public:
  void setDefaults();
  CBitFont* m_poFont;
  unsigned int m_nColor;
  unsigned int m_nShadowColor;  // 0: none
  float m_fScale;               // 0 or less: the font's own
  int m_nX, m_nY;
  char m_szText[kDisplayPrimTextSize];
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
  char m_szText[kDisplayPrimTextSize];
};

class CDisplayListPrim_Axis : public CDisplayListPrim3D {
 public:
  void setDefaults();
  float m_fSize;
  CVector m_vPosition;
  CMatrix m_oOrientation;
  unsigned int m_nColor;
  int m_nPolyFlags;
};

class CDisplayListPrim_ColoredAxis : public CDisplayListPrim3D {
 public:
  float m_fSize;
  CVector m_vPosition;
  CMatrix m_oOrientation;
  int m_nPolyFlags;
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

class CDisplayListPrim_Ellipsoid : public CDisplayListPrim3D {
 public:
  CVector m_vRadii;
  unsigned int m_nColor;
  CVector m_vPosition;
  CMatrix m_oOrientation;
  int m_nDetail;
  bool m_bUnlit;
  int m_nPolyFlags;
};

class CDisplayListPrim_BoxSolid3D : public CDisplayListPrim3D {
 public:
  void setDefaults();
  CBoundingBox3D m_oBox;
  unsigned int m_nColor;
  CVector m_vPosition;
  CMatrix m_oOrientation;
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

class CDisplayListPrim_Circle3D : public CDisplayListPrim3D {
 public:
  CVector m_vNormal;
  float m_fRadius;
  CVector m_vCentre;
  unsigned int m_nColor;
  int m_nPolyFlags;
  float m_fTolerance;
};

class CDisplayListPrim_Ellipse3D : public CDisplayListPrim3D {
 public:
  CVector m_vAxisA, m_vAxisB;
  CVector m_vCentre;
  unsigned int m_nColor;
  int m_nPolyFlags;
  float m_fTolerance;
};

class CDisplayListPrim_BoxCorners : public CDisplayListPrim3D {
 public:
  void setDefaults();
  CBoundingBox3D m_oBox;
  CVector m_vPosition;
  CMatrix m_oOrientation;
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

class CDisplayListPrim_EllipticCylinder : public CDisplayListPrim3D {
 public:
  CVector m_vCentre0, m_vCentre1;
  CVector m_vAxisA, m_vAxisB;
  unsigned int m_nColor;
  int m_nPolyFlags;
  bool m_bUnlit;
  int m_nSides;
  bool m_bClose0, m_bClose1;
};

class CDisplayListPrim_Cone : public CDisplayListPrim3D {
 public:
  CVector m_vEnd0, m_vEnd1;
  float m_fRadius0;
  unsigned int m_nColor;
  int m_nPolyFlags;
  bool m_bUnlit;
  float m_fRadius1;
  int m_nSides;
  bool m_bClose0, m_bClose1;
};

// Faces one after another, each as its corner count n and n vertex indices.
class CDisplayListPrim_SimpleMesh : public CDisplayListPrim3D {
 public:
  static constexpr int kMaxVertices = 100;
  static constexpr int kMaxFaceData = 400;
  static constexpr int kMaxFaceCorners = 18;  // 16 fan triangles

  // The edge colour is left as it was.
  void setDefaults();
  int m_nVertexCount;
  CVector m_avVertices[kMaxVertices];
  int m_nFaceCount;
  int m_anFaceData[kMaxFaceData];
  unsigned int m_nColor;
  int m_nPolyFlags;
  bool m_bUnlit;  // drawn the same either way
  bool m_bDrawEdges;
  unsigned int m_nEdgeColor;
};

struct SDisplayListCallbackInfo;
struct SDisplayListCallbackInfo2D;
void CDisplayListPrim_X2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_X3DPos_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_BoxOutline2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_BoxSolid2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_BoxTextured2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_Gauge2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_SimpleMesh_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Text2D_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_Text3DPos_callback(SDisplayListCallbackInfo2D* info);
void CDisplayListPrim_Axis_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_ColoredAxis_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Sphere_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Ellipsoid_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_BoxSolid3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Circle3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Ellipse3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_BoxCorners_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_EllipticCylinder_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Cone_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Cross3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Line3D_callback(SDisplayListCallbackInfo* info);
void CDisplayListPrim_Cylinder_callback(SDisplayListCallbackInfo* info);
