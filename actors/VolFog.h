// Volumetric fog: a box filled with drifting, camera-facing fog billboards. Each billboard
// sits at a random place inside the box with a random fixed turn and flip of its texture,
// drifts with the box's drift velocity and wraps around inside it; billboards fade out
// near the top and bottom and, on each horizontal axis the fog drifts along, near the side
// faces; the whole fog can fade in after it is set up. The billboards are sorted back to
// front and drawn as one quad list with the level's fog off. The whole fog is one node of
// the display list, and its per-frame copy lives in the list's arena.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"
#include "game/actors/Actor.h"
#include "render/TextureStruct.h"

#include <cstdint>

class CMaterial;
struct SDisplayListCallbackInfo;

class CVolFog : public CActor {
 public:
  static const int kTableSize = 32;
  static constexpr float kFadeVelocityRatio = 0.1f;

  static CEntity* create() { return new CVolFog; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor); it has no properties of its own.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CVolFog();
  ~CVolFog() override;

  // Scatters the billboards, fills the turn tables, sets the box and the fade box. False
  // when the actor's set-up or the texture fails, or when the billboards' per-frame copy
  // could never fit the display list's arena.
  bool setup(String& error, CStrList& warnings) override;
  // Only while the fog was drawn last frame: the fade-in timer runs and the billboards
  // drift.
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  static void displayListCallback(SDisplayListCallbackInfo* info);
  int getMemorySizeInBytes() override;

  // The bytes the per-frame copy of count billboards takes in the display list's arena.
  static int getRecordSize(int count);
  // 1 once shown, else the part of the fade-in already run.
  float getFadeFactor() const;
  // A billboard's colour word at the local position for the fade factor.
  uint32_t getBillboardColor(const CVector& position, float fade) const;
  // Phase bits 0 and 1 flip the texture across and up; (phase / 4) mod 32 picks the turn.
  static void decodePhase(int phase, int* tableIndex, float* flipX, float* flipY);
  // Sorts by depth, largest (farthest) first, moving the positions, phases and colours
  // with their depths.
  static void sortBackToFront(int count, float* depths, CVector* positions, int* phases, uint32_t* colors);

  DynamicString m_szMaterialName;
  CMaterial* m_poMaterial = nullptr;
  textureStruct m_oTexture;
  int m_nFogType = 0;  // 0 billboard; stored only
  CVector m_vecSize = CVector(20.0f, 10.0f, 20.0f);
  int m_nBillboardCount = 50;
  float m_fBillboardSize = 10.0f;  // half the quad's width and height
  CVector m_vecDriftVelocity = CVector(0.0f, 0.0f, 0.0f);
  float m_fAlpha = 0.05f;
  float m_fFadeInTime = 0.0f;
  uint32_t m_nColor = 0x00FFFFFFu;
  float m_fTimer = 0.0f;
  int m_nState = 1;  // 0 fading in, 1 shown
  Array<CVector> m_avecPositions;  // in the box's frame
  Array<int> m_anPhases;
  CBoundingBox3D m_oFadeBox = CBoundingBox3D(CVector(-9.0f, 1.0f, -9.0f), CVector(9.0f, 9.0f, 9.0f));

  static float sinTable[kTableSize];
  static float cosTable[kTableSize];

 private:
  void computeFadeBox();
};

// Draws the fogs; on by default.
extern bool gRenderVolFog;

// The fog kinds scripts name (EVolFogType).
namespace VolFogGlobals {
void initClass();
}  // namespace VolFogGlobals
