// One light's settings, copied by value: the display list keeps its global lights (the
// moon) and active lights in these, the level set its lights, and the dynamic light queue
// its queued lights. From the settings it derives the matrices that take world points into
// the light's space and texture space, its world box, and answers whether a box or sphere
// is lit and how strongly a point is.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/ClipVolume.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class CDisplayList;
class CStrList;
class textureStruct;

// Light types. The light shines along its local Z axis (column 2 of its orientation).
enum ELightType : int {
  eLightTypeSpot = 0,                 // perspective frustum from the position, near clip to depth
  eLightTypeOmni = 1,                 // box of the size centred on the position
  eLightTypeDirectional = 2,          // box from the position along Z, parallel projection
  eLightTypeBoxPerspective = 3,       // perspective from the centre of a box
  eLightTypeFakeSpot = 4,             // box; its point raised by half the height along Y
  eLightTypeDirectionalReversed = 5,  // directional with reversed depth
  eLightTypeSpotPlain = 6,            // spot shape, no textures, no projection
  eLightTypeOmniPlain = 7,            // omni shape, no textures, no projection
  eLightTypeBoxPlain = 8,             // box shape, no textures, no projection
  eLightTypeCount = 9,
};

class CBasicLightInfo {
 public:
  static constexpr int kNameSize = 32;
  static constexpr int kTextureListSize = 128;

  // The type's default gobo and falloff textures; both null for the plain types.
  static void getDefaultLightTextures(ELightType type, textureStruct** gobo, textureStruct** falloff);
  // Caches the five default textures; every failure adds its error and makes the result
  // false, and the rest are still tried.
  static bool cacheDefaultLightTextures(CStrList& errors, CStrList& warnings);
  // Frees every record of the light texture list.
  static void resetTextureList();
  // The shared records that hold the names lights were given; a record with an empty name
  // is free, and the used ones are always the first ones.
  static textureStruct textureList[kTextureListSize];
  static textureStruct spotTex;
  static textureStruct spotFalloffTex;
  static textureStruct omniFalloffTex;
  static textureStruct fakeSpotTex;
  static textureStruct fakeSpotFalloffTex;
  // The focal length whose lens sees 90 degrees across: focal lengths are multiples of it.
  static constexpr float kUnitFocalLength = 18.0f;
  // Where a light's textures go on the render device, and how they are clamped.
  static constexpr int kFalloffTextureStage = 8;
  static constexpr int kGoboTextureStage = 0x23;
  static constexpr int kLightTextureClamp = 3;

  // An empty name, the defaults, and the light's matrices at identity with an empty world
  // box until they are computed (so that nothing reads unset memory).
  CBasicLightInfo();
  // A copy owns its own copy of the owned texture record.
  CBasicLightInfo(const CBasicLightInfo& other);
  ~CBasicLightInfo() { freeMemory(); }
  // Frees what the light owned, copies every field and duplicates the source's owned
  // texture record (second memory bank; running out is fatal). Assignment to itself does
  // nothing. A dynamic light's blend mode is not part of this copy.
  CBasicLightInfo& operator=(const CBasicLightInfo& other);

  char m_szName[kNameSize];
  ELightType m_eLightType;
  CVector m_vPosition;
  float m_fInnerFalloff;  // distance up to which the linear falloff is full
  float m_fFallOff;       // range
  CVector m_vSize;        // width, height, depth
  uint32_t m_nColor;  // 0x00RRGGBB
  float m_fIntensity;
  // Whom the light lights: the set's geometry, the actors.
  int m_nLightSetFlag;
  int m_nLightSetting1;  // a plain setting, kept and copied
  int m_nLightActorFlag;
  int m_nCastActorShadows;
  int m_nCastSetShadows;
  // The light is already part of the level's static lighting: with both set it is left
  // out of the view's light gathering, with the first out of the light-accumulation pass.
  int m_nRenderSwitchA;
  int m_nRenderSwitchB;
  int m_nLightSetting2;  // a plain setting, kept and copied
  CEulerAngles m_oOrientation;
  float m_fFocalLength;
  float m_fAspect;  // width to height of the projection
  float m_fLightSetting3;  // a plain setting, kept and copied
  float m_fNearClip;
  int m_nLowPriority;
  int m_nNoShadow;  // precomputeStuff clears both cast flags
  // Derived by computeWorldToLightMatrix.
  CMatrix m_oMatrix;                // columns: the light's X, Y, Z axes in the world
  float m_afWorldToLight[4][4];     // points as row vectors (q, 1) x W
  float m_afProjection[4][4];       // light space to texture space
  CVector m_vHalfSize;
  CBoundingBox3D m_oWorldBox;
  float m_afLightSettingMatrix[4][4];  // plain settings, kept and copied (identity)
  int m_anLightSettings[2];            // plain settings, kept and copied
  // A third texture of the light, in a record the light owns (the level's light loader
  // makes it with new when the set file names one); deleted with the light.
  textureStruct* m_poOwnedTexture;
  textureStruct* m_poFalloffTexture;  // not owned
  textureStruct* m_poGoboTexture;     // not owned

  // An omni light of range 32 and size 32 at the origin, white, lighting the set and the
  // actors, casting nothing; the name, the matrices and the world box stay.
  void setDefaults();
  // Frees the owned texture record and forgets the falloff and gobo textures. Safe to
  // call again.
  void freeMemory();
  // The record of the light texture list with that name (letter case ignored), taken
  // from the free ones when none has it; an empty name gives null. A full list is fatal.
  void setFalloffTexture(const char* name);
  void setGoboTexture(const char* name);
  void setFalloffTexturePtr(const textureStruct* texture) { m_poFalloffTexture = const_cast<textureStruct*>(texture); }
  void setGoboTexturePtr(const textureStruct* texture) { m_poGoboTexture = const_cast<textureStruct*>(texture); }
  void setDefaultGoboTexture();
  void setDefaultFalloffTexture();
  // M from the given matrix (the orientation's when null), then W, P (left as they were
  // for the plain types), the half size and the world box. Unknown types are fatal.
  void computeWorldToLightMatrix(const CMatrix* orientation);
  // Range, aspect and focal length from the size, then the matrices; the no-shadow flag
  // clears both cast flags. Unknown types are fatal.
  void precomputeStuff();
  // The size back from range, focal length and aspect; the matrices are not recomputed.
  void deriveSize();
  // Makes the light the render device's camera: orthographic with the zoom of its focal
  // length for the directional types, else perspective with its focal length; placed at
  // the light's position and turned by its matrix. The list is not used.
  void setMini3dCamera(CDisplayList& list) const;
  // The point the light shines from: raised by half the height for the fake spot.
  CVector getLightPos() const;
  // Puts the light on the render device: its world-to-light and projection matrices, its
  // colour scaled by the intensity, its direction (local Z), its textures on stages 8
  // (falloff) and 0x23 (gobo) clamped, and the omni light at its point.
  void setRenderState() const;
  bool useCubeShadow() const;
  // The light's body in light space.
  CBoundingBox3D getBodyBoundingBox() const;
  // The world point in light space, through W.
  CVector toLightSpace(const CVector& point) const;
  // The light's bounding planes in the world (a point q is inside when q . normal <=
  // distance), six for every type but the unknown ones (0). Both arrays hold six.
  int getWorldSpaceClipPlanes(CVector* normals, float* distances) const;
  // The light's region as slabs: five for the spot, three for the box and directional
  // types; the plain types leave the volume as it was.
  void getWorldSpaceClipVolume(CClipVolume* volume) const;
  // Whether the light's region may be seen by the render device's current camera: false
  // once all eight corners of the region lie beyond one side of the view. Sets the
  // device origin to zero. Unknown types are fatal.
  bool isVisible() const;
  // How much of the screen the light's world box covers, as 100 / (radius + camera depth
  // of its centre), 0 when the box reaches the camera; low-priority lights have 200 less.
  // Sets the device origin to zero.
  float getScreenArea() const;
  // False once all eight corners of the world box lie beyond one of the light's bounds.
  bool isBoxVisible(const CBoundingBox3D& box) const;
  bool isSphereVisible(const CVector& centre, float radius) const;
  // From 0 to 1: the falloff by distance, and for the projected types by the angle off
  // the light's axis.
  float getStrengthBasedOnLinearFalloff(const CVector& point) const;

 private:
  // The type's outcode of a light-space point (1 +x, 2 -x, 4 +y, 8 -y, 16 and 32 depth).
  int getLightSpaceCode(const CVector& local) const;
  static textureStruct* findTexture(const char* name);
  // Corner k (0..7) of the light's region in light space: the spot types' frustum corners
  // are (x / scale, y / scale, 1) times the near clip (k < 4) or the range.
  CVector getRegionCorner(int k, float scale) const;
  // The four far corners of the spot's frustum: (+-hw, +-hh, d) placed in the world.
  void getSpotFarCorners(CVector (&corners)[4]) const;
  // The scale of the light-space x and y: 2d / w for the perspective types 0 and 3.
  float getProjectionScale() const;
};
