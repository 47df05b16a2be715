// Emission shapes: small geometric descriptions in a module's own space that emitters
// sample for points (and surface normals), and that shape and region modules use to test
// whether a point lies inside. Every sample draws from the engine-wide generator in a
// fixed order, so a seeded run gives the same particles.
#pragma once

#include "core/math/Vector.h"
#include "effects/LumivexModule.h"

class CLxbReader;

enum ELumivexShapeType : int {
  kLumivexShapeInfiniteVolume = 1,
  kLumivexShapePoint = 2,
  kLumivexShapeSphere = 3,
  kLumivexShapeBox = 4,
  kLumivexShapeCylinder = 5,
  kLumivexShapeDisk = 6,
  kLumivexShapeCone = 7,
};

class CLumivexShape {
 public:
  virtual ~CLumivexShape() {}
  virtual int getType() const { return 0; }
  virtual int getMemorySizeInBytes() const = 0;
  virtual CVector getPoint() const = 0;
  virtual void getPointAndNormal(CVector* point, CVector* normal) const = 0;
  virtual bool containsPoint(const CVector&) const { return false; }
  // The surface flag and thickness; each kind reads its own fields after them.
  virtual bool loadBinary(CLxbReader& in);

  // A new shape of the code's class with its defaults, or null for an unknown code.
  static CLumivexShape* createNewShape(int type);

  int m_type = 0;
  bool m_surfaceOnly = false;
  float m_thickness = 0.0f;
};

class CLumivexInfiniteVolume : public CLumivexShape {
 public:
  int getType() const override { return kLumivexShapeInfiniteVolume; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  CVector getPoint() const override { return kZeroVector; }
  void getPointAndNormal(CVector* point, CVector* normal) const override;
};

class CLumivexPoint : public CLumivexInfiniteVolume {
 public:
  int getType() const override { return kLumivexShapePoint; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
};

class CLumivexSphere : public CLumivexShape {
 public:
  int getType() const override { return kLumivexShapeSphere; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  CVector getPoint() const override;
  void getPointAndNormal(CVector* point, CVector* normal) const override;
  bool containsPoint(const CVector& p) const override;
  bool loadBinary(CLxbReader& in) override;

  bool m_ellipsoid = false;
  float m_radiusX = 1.0f, m_radiusY = 1.0f, m_radiusZ = 1.0f;
  bool m_hemisphere = false;

 private:
  // The point and the direction it was drawn along (before the ellipsoid's normal).
  CVector samplePoint(CVector* direction) const;
};

class CLumivexBox : public CLumivexShape {
 public:
  int getType() const override { return kLumivexShapeBox; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  CVector getPoint() const override;
  void getPointAndNormal(CVector* point, CVector* normal) const override;
  bool containsPoint(const CVector& p) const override;
  bool loadBinary(CLxbReader& in) override;
  CVector normalAt(const CVector& p) const;

  CVector m_size = CVector(1.0f, 1.0f, 1.0f);
  bool m_normalAlongZ = false;
};

class CLumivexCylinder : public CLumivexShape {
 public:
  int getType() const override { return kLumivexShapeCylinder; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  CVector getPoint() const override;
  void getPointAndNormal(CVector* point, CVector* normal) const override;
  bool containsPoint(const CVector& p) const override;
  bool loadBinary(CLxbReader& in) override;

  bool m_elliptical = false;
  float m_radiusX = 1.0f, m_radiusY = 1.0f, m_height = 1.0f;
};

class CLumivexDisk : public CLumivexShape {
 public:
  int getType() const override { return kLumivexShapeDisk; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  CVector getPoint() const override;
  void getPointAndNormal(CVector* point, CVector* normal) const override;
  bool loadBinary(CLxbReader& in) override;

  bool m_elliptical = false;
  float m_radiusX = 1.0f, m_radiusY = 1.0f;
  bool m_twoSided = false;
  bool m_tiltedNormal = false;

 private:
  CVector sample(float theta) const;
};

class CLumivexCone : public CLumivexShape {
 public:
  int getType() const override { return kLumivexShapeCone; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  CVector getPoint() const override;
  void getPointAndNormal(CVector* point, CVector* normal) const override;
  bool containsPoint(const CVector& p) const override;
  bool loadBinary(CLxbReader& in) override;

  float m_bottomRadius = 1.0f, m_topRadius = 2.0f, m_height = 1.0f;
};

// A module whose shape marks a part of space (module types 26 to 29).
class CShapeModule : public CLumivexModule {
 public:
  CShapeModule() { m_flags |= kLumivexModuleOwnsInstances; }
  ~CShapeModule() override {
    if (!m_bDuplicate) delete m_volume;
  }
  int getMemorySizeInBytes() const override { return sizeof(*this) + (m_volume ? m_volume->getMemorySizeInBytes() : 0); }
  bool loadBinary(CLxbReader& in) override;
  // The world point taken into the module's frame, tested against the shape.
  virtual bool containsPoint(CEffectInstance* instance, const CVector& point);

  CLumivexShape* m_volume = nullptr;
};

class CSphereShapeModule : public CShapeModule {
 public:
  CSphereShapeModule();
  int getType() const override { return kLumivexModuleSphereShape; }
};
class CBoxShapeModule : public CShapeModule {
 public:
  CBoxShapeModule();
  int getType() const override { return kLumivexModuleBoxShape; }
};
class CCylinderShapeModule : public CShapeModule {
 public:
  CCylinderShapeModule();
  int getType() const override { return kLumivexModuleCylinderShape; }
};
class CConeShapeModule : public CShapeModule {
 public:
  CConeShapeModule();
  int getType() const override { return kLumivexModuleConeShape; }
};

// The union of its child shape modules.
class CLumivexRegion : public CLumivexModule {
 public:
  CLumivexRegion() { m_flags |= kLumivexModuleOwnsInstances; }
  int getType() const override { return kLumivexModuleRegion; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool containsPoint(CEffectInstance* instance, const CVector& point);
};
