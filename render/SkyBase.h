// The sky's layers: five kinds (dome, billboard, cloud, star field, model), each built
// from a few building blocks (the common texture, material, opacity and fog; a fixed
// position; a model; a spin; an orbit around the camera; a drift with wrap-around; a fade
// with distance; a quad size; a generated star field). Every layer is drawn around the
// camera, after the sky box has turned the view by the sky's angles. Main thread only.
#pragma once

#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"

#include <cstdint>

class CInStream;
class CMaterial;
class CStrList;

// Reads the sky data's little-endian fields. Every read reports a short stream as false.
bool readSkyInt(CInStream& stream, int* value);
bool readSkyFloat(CInStream& stream, float* value);
bool readSkyName(CInStream& stream, char* name, int size);

// The kinds of the sky data.
enum ESkyLayerKind {
  eSkyLayerNone = 0,
  eSkyLayerDome = 1,
  eSkyLayerBillboard = 2,
  eSkyLayerCloud = 3,
  eSkyLayerStarField = 4,
  eSkyLayerModel = 5
};

class SkyBoxLayerCommon {
 public:
  static const int kNameSize = 256;
  // Drops the material's cache reference.
  virtual ~SkyBoxLayerCommon();
  bool LoadBinary(CInStream& stream, String& error);
  // The texture (fatal when it cannot be loaded), then the material, looked up by its name
  // without extension. A material that cannot be looked up gives false with the cache's
  // error and empties the name, so that a later cache does not try it again.
  bool Cache(String& error, CStrList& warnings);
  textureStruct* GetTexture() { return &m_oTexture; }
  CMaterial* GetMaterial() const { return m_poMaterial; }
  bool MaterialIsUsed() const { return m_poMaterial != nullptr; }

  float m_fOpacity = 1.0f;
  float m_fFogAmount = 0.0f;
  textureStruct m_oTexture;
  DynamicString m_szMaterialName;
  CMaterial* m_poMaterial = nullptr;
};

struct SkyBoxLayerPosition {
  bool LoadBinary(CInStream& stream);
  CVector m_vPosition = CVector(0.0f, 100.0f, 0.0f);
};

struct SkyBoxLayerUsingModel {
  static const int kNameSize = 128;
  SkyBoxLayerUsingModel() { m_oInstance.setModelName("skydome01.smf"); }
  // Fails on an empty model name.
  bool LoadBinary(CInStream& stream);
  // The model, when named; false with the model cache's error.
  bool Cache(String& error, CStrList& warnings);
  // The model at the position (relative to the camera) with the orientation, blended at
  // the opacity: its first mesh with the material, else its first mesh with the texture
  // (when named), else the model with its own materials. Nothing without a cached model.
  void Draw(textureStruct* texture, CMaterial* material, const CVector& position, const CEulerAngles& orientation,
            float opacity);
  CModelInstance m_oInstance;
};

struct SkyBoxLayerSpinning {
  bool LoadBinary(CInStream& stream);
  void ReInit() { m_oCurrent = m_oStart; }
  // Adds rate * dt and wraps each angle into [-pi, pi].
  void Process(float dt);
  CEulerAngles m_oStart = CEulerAngles(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oRate = CEulerAngles(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oCurrent = CEulerAngles(0.0f, 0.0f, 0.0f);
};

struct SkyBoxLayerWorldRotating {
  bool LoadBinary(CInStream& stream);
  void ReInit();
  // Adds rate * dt (no wrapping) and places the layer on its orbit.
  void Process(float dt);
  void place();
  CEulerAngles m_oStart = CEulerAngles(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oRate = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fDistance = 100.0f;
  CEulerAngles m_oCurrent = CEulerAngles(0.0f, 0.0f, 0.0f);
  CVector m_vPosition = CVector(0.0f, 0.0f, 100.0f);
};

struct SkyBoxLayerTranslating {
  bool LoadBinary(CInStream& stream);
  void ReInit() { m_vPosition = m_vStart; }
  // Drifts by velocity * dt; past the wrap radius (horizontally) it re-enters on the
  // opposite side at its start height. A purely vertical drift never wraps.
  void Process(float dt);
  CVector m_vStart = CVector(0.0f, 100.0f, 0.0f);
  CVector m_vVelocity = CVector(0.0f, 0.0f, 0.0f);
  float m_fWrapRadius = 1000.0f;
  CVector m_vPosition = CVector(0.0f, 100.0f, 0.0f);
};

struct SkyBoxLayerFading {
  bool LoadBinary(CInStream& stream);
  // The opacity for a distance: 1 at the camera, 0 at the fade distance and beyond.
  void Fade(float distance);
  float m_fFadeDistance = 1000.0f;
  float m_fOpacity = 1.0f;
};

struct SkyBoxLayerSizable {
  bool LoadBinary(CInStream& stream);
  float m_fHalfWidth = 10.0f;
  float m_fHalfHeight = 10.0f;
};

struct SkyBoxLayerStars {
  static const int kMaxStars = 256;
  // Refuses a count outside 0 to 256.
  bool LoadBinary(CInStream& stream, String& error);
  // New stars from the engine-wide generator, with alpha from the opacity.
  void ReInit(float opacity);
  void Draw(textureStruct* texture, CMaterial* material);
  int m_nCount = 200;
  SD3DLVertex m_aVertices[kMaxStars * 4];
  uint16_t m_anIndices[kMaxStars * 6];
};

class SkyBoxLayerInfo {
 public:
  virtual ~SkyBoxLayerInfo() {}
  virtual bool Cache(String& error, CStrList& warnings) = 0;
  virtual bool ReInit(String& error, CStrList& warnings) = 0;
  virtual void Process(float dt) = 0;
  virtual void Draw() = 0;
  virtual bool LoadBinary(CInStream& stream, String& error, CStrList& warnings) = 0;
  virtual SkyBoxLayerCommon* GetCommon() { return nullptr; }
  virtual SkyBoxLayerPosition* GetPosition() { return nullptr; }
  virtual SkyBoxLayerTranslating* GetTranslation() { return nullptr; }
  virtual SkyBoxLayerSpinning* GetSpin() { return nullptr; }
  virtual SkyBoxLayerWorldRotating* GetWorldRotation() { return nullptr; }
  virtual SkyBoxLayerFading* GetFade() { return nullptr; }
  virtual SkyBoxLayerSizable* GetSize() { return nullptr; }
  virtual SkyBoxLayerUsingModel* GetModel() { return nullptr; }
  virtual SkyBoxLayerStars* GetStars() { return nullptr; }

  // One textured quad around the camera, additive: texture, material (or null), position
  // relative to the camera, angles, half width, half height, opacity.
  static void DrawQuad(textureStruct* texture, CMaterial* material, const CVector& position,
                       const CEulerAngles& angles, float halfWidth, float halfHeight, float opacity);

  bool m_bActive = false;
  bool m_bShown = false;
  int m_nKind = eSkyLayerNone;

 protected:
  // Fog, lighting and polygon flags saved, lighting off, the layer's fog; undone by end.
  void beginLayerDraw(const SkyBoxLayerCommon& common);
  void endLayerDraw();

 private:
  int m_nSavedFogFlag = 0, m_nSavedLighting = 0, m_nSavedPolyFlags = 0;
  uint32_t m_nSavedFogColor = 0;
  float m_fSavedFogMin = 0.0f, m_fSavedFogMax = 0.0f, m_fSavedFogMaxValue = 0.0f;
};

class SkyBoxLayerDome : public SkyBoxLayerInfo {
 public:
  SkyBoxLayerDome() { m_oPosition.m_vPosition = CVector(0.0f, -1.0f, 0.0f); }
  bool Cache(String& error, CStrList& warnings) override;
  bool ReInit(String& error, CStrList& warnings) override;
  void Process(float dt) override { m_oSpin.Process(dt); }
  void Draw() override;
  bool LoadBinary(CInStream& stream, String& error, CStrList& warnings) override;
  SkyBoxLayerCommon* GetCommon() override { return &m_oCommon; }
  SkyBoxLayerPosition* GetPosition() override { return &m_oPosition; }
  SkyBoxLayerSpinning* GetSpin() override { return &m_oSpin; }
  SkyBoxLayerUsingModel* GetModel() override { return &m_oModel; }

  SkyBoxLayerCommon m_oCommon;
  SkyBoxLayerPosition m_oPosition;
  SkyBoxLayerUsingModel m_oModel;
  SkyBoxLayerSpinning m_oSpin;
};

class SkyBoxLayerBillboard : public SkyBoxLayerInfo {
 public:
  bool Cache(String& error, CStrList& warnings) override { return m_oCommon.Cache(error, warnings); }
  bool ReInit(String& error, CStrList& warnings) override;
  void Process(float dt) override;
  void Draw() override;
  bool LoadBinary(CInStream& stream, String& error, CStrList& warnings) override;
  SkyBoxLayerCommon* GetCommon() override { return &m_oCommon; }
  SkyBoxLayerSpinning* GetSpin() override { return &m_oSpin; }
  SkyBoxLayerWorldRotating* GetWorldRotation() override { return &m_oRotating; }
  SkyBoxLayerSizable* GetSize() override { return &m_oSize; }

  SkyBoxLayerCommon m_oCommon;
  SkyBoxLayerSpinning m_oSpin;
  SkyBoxLayerWorldRotating m_oRotating;
  SkyBoxLayerSizable m_oSize;
};

class SkyBoxLayerCloud : public SkyBoxLayerInfo {
 public:
  SkyBoxLayerCloud() {
    m_oSize.m_fHalfWidth = 100.0f;
    m_oSize.m_fHalfHeight = 100.0f;
  }
  bool Cache(String& error, CStrList& warnings) override { return m_oCommon.Cache(error, warnings); }
  bool ReInit(String& error, CStrList& warnings) override;
  void Process(float dt) override;
  void Draw() override;
  bool LoadBinary(CInStream& stream, String& error, CStrList& warnings) override;
  SkyBoxLayerCommon* GetCommon() override { return &m_oCommon; }
  SkyBoxLayerTranslating* GetTranslation() override { return &m_oTranslating; }
  SkyBoxLayerSpinning* GetSpin() override { return &m_oSpin; }
  SkyBoxLayerFading* GetFade() override { return &m_oFading; }
  SkyBoxLayerSizable* GetSize() override { return &m_oSize; }

  SkyBoxLayerCommon m_oCommon;
  SkyBoxLayerSpinning m_oSpin;
  SkyBoxLayerTranslating m_oTranslating;
  SkyBoxLayerFading m_oFading;
  SkyBoxLayerSizable m_oSize;
};

class SkyBoxLayerStarField : public SkyBoxLayerInfo {
 public:
  SkyBoxLayerStarField() { m_oCommon.m_oTexture.setName("white.tga"); }
  bool Cache(String& error, CStrList& warnings) override { return m_oCommon.Cache(error, warnings); }
  bool ReInit(String& error, CStrList& warnings) override;
  void Process(float) override {}
  void Draw() override { m_oStars.Draw(m_oCommon.GetTexture(), m_oCommon.GetMaterial()); }
  bool LoadBinary(CInStream& stream, String& error, CStrList& warnings) override;
  SkyBoxLayerCommon* GetCommon() override { return &m_oCommon; }
  SkyBoxLayerStars* GetStars() override { return &m_oStars; }

  SkyBoxLayerCommon m_oCommon;
  SkyBoxLayerStars m_oStars;
};

class SkyBoxLayerModel : public SkyBoxLayerInfo {
 public:
  SkyBoxLayerModel() { m_oTranslating.m_vStart = CVector(0.0f, -1.0f, 0.0f); }
  bool Cache(String& error, CStrList& warnings) override;
  bool ReInit(String& error, CStrList& warnings) override;
  void Process(float dt) override;
  void Draw() override;
  bool LoadBinary(CInStream& stream, String& error, CStrList& warnings) override;
  SkyBoxLayerCommon* GetCommon() override { return &m_oCommon; }
  SkyBoxLayerTranslating* GetTranslation() override { return &m_oTranslating; }
  SkyBoxLayerSpinning* GetSpin() override { return &m_oSpin; }
  SkyBoxLayerUsingModel* GetModel() override { return &m_oModel; }

  SkyBoxLayerCommon m_oCommon;
  SkyBoxLayerUsingModel m_oModel;
  SkyBoxLayerSpinning m_oSpin;
  SkyBoxLayerTranslating m_oTranslating;
};
