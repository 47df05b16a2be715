// A placed patch of simulated water, rectangular or elliptical. Its surface is a grid of
// heights that runs a damped wave equation every frame while the patch is seen; bodies
// that reach into it float or sink with drag and splash when they fall in fast; characters
// wading push a bow wave and leave a trough; damage splashes it. The whole patch rises and
// falls between two heights when script conditions ask.
//
// Local frame: the actor's position is the patch centre at its calm level; x and z span
// -size/2 .. size/2. Heights are stored around calmH: a cell at calmH is level with the
// actor's y. Cell (i, j) is element j * columns + i. Grid sizes are multiples of 8 so that
// the surface draws in blocks of 8 x 8 cells.
#pragma once

#include "game/actors/Actor.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"
#include "script/EventCondition.h"

#include <cstdint>

class CMaterial;
struct dxBody;

// What the drawing reads of a patch, copied into the frame's arena.
struct SWaterRenderRecord {
  CVector m_vecPosition;
  CMatrix m_oMatrix;
  int m_nTextureFrame;
  const float* m_pfHeights;
  CVector m_vecSize;
  float m_fCellWidth, m_fCellDepth;
  int m_nColumns, m_nRows;
  float m_fCalmH;
  float m_fAmplitude;
  const float* m_pfShadow;
  uint32_t m_nColor;
  int m_nRenderMode;
  int m_nIsReflective;
  int m_nCircleFlag;
  float m_fOpacity;
  CMaterial* m_poMaterial;
  textureStruct* m_poReflectionMap;
  textureStruct* m_poAnimationTextures;
};

class CWaterActorBase : public CActor {
 public:
  enum EWaterState { eWaterDown = 0, eWaterMovingUp = 1, eWaterUp = 2, eWaterMovingDown = 3 };
  enum ERenderPass { eRenderPassBase = 0, eRenderPassRefraction = 1, eRenderPassReflection = 2 };
  static constexpr int kBlockCells = 8;
  static constexpr int kBlockVertices = (kBlockCells + 1) * (kBlockCells + 1);
  static constexpr int kBlockTriangles = 2 * kBlockCells * kBlockCells;
  static constexpr int kAnimationFrames = 16;
  static constexpr int kMaxTextureFrame = 30;
  static constexpr int kMaxBuoyantBodies = 800;

  static CEntity* CreateFunc() { return new CWaterActorBase; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports the script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CWaterActorBase();
  ~CWaterActorBase() override;

  // "waterShadow" (columns x rows values, one per line; the grids are made first when
  // missing) and the older "waterR", "waterG", "waterB" besides the table's keys.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  // After the properties, the shadow factors as a "waterShadow" block.
  bool writeText(CWriter& writer, String& error) override;
  // False with the error for a grid size of 0 or below, a state outside 0 to 3, shadow
  // entries beyond the grid, a condition that does not bind, and textures or a material
  // that cannot be cached.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;

  virtual void simPhysicsBodiesOnWater(float dt);
  // False outside the rectangle or too far above or below it; else the surface height of
  // the point's cell when out is given.
  bool getWaterHeight(const CVector& point, float* out);
  bool collideWithVisibleWater(CCollisionInfo& info);
  // (Re)makes the three grids for the current size; the shadow grid is all 1.
  void allocMemory();
  // Buoyancy, drag and angular damping of a body reaching into the water; false when it
  // does not. The forces stay zero for a body at rest so that it may fall asleep.
  bool makeBodyFloat(dxBody* body, float, float depthOffset, CVector* force, CVector* torque, bool bBuoyant, float,
                     float flowX, float flowZ);
  // One damped wave step over the interior cells.
  void waveStep(float dt);

  // (n + 7) with the low three bits cleared, kept to 16 bits.
  static int roundGridSize(int n);
  int cellIndex(int i, int j) const { return j * m_nColumns + i; }
  int wrapColumn(int i) const { return ((i % m_nColumns) + m_nColumns) % m_nColumns; }
  int wrapRow(int j) const { return ((j % m_nRows) + m_nRows) % m_nRows; }
  // The grid cell of a local point, (int((x + size.x/2) / cell width), likewise z).
  void localCell(const CVector& local, int* i, int* j) const;
  float* getHeights() const { return m_pfHeights; }
  float* getPrevHeights() const { return m_pfPrevHeights; }
  float* getShadow() const { return m_pfShadow; }

  // The drawing (see WaterActorRender.cpp). The vertices of one block of 9 x 9 for a
  // pass, wrapped into the grid; 81 always.
  static int buildBlockVertices(const SWaterRenderRecord& record, int firstRow, int firstColumn, int pass,
                                SVertex* out);
  // The triangles of one block: all 128 of the static list without the circle flag, else
  // only those of cells whose centres lie in the ellipse. The triangle count.
  static int buildBlockIndices(const SWaterRenderRecord& record, int firstRow, int firstColumn,
                               unsigned short* out);
  // The static list of a full block, built once.
  static const unsigned short* fullBlockIndices();
  void fillRenderRecord(SWaterRenderRecord* record);

  // The bobbing noise every patch shares.
  static float sBobbing;

  // ---- Properties ----
  CVector m_vecSize;
  int m_nMaxWaterX = 8;
  int m_nMaxWaterZ = 8;
  DynamicString m_szMaterialName;
  CMaterial* m_poMaterial = nullptr;
  int m_nCircleFlag = 0;
  int m_nUnderneathFlag = 0;
  int m_nGroundType = 6;
  float m_fWaterV = 400.0f;
  float m_fInitRandDH = 0.5f;
  float m_fDampen = 0.1f;
  float m_fCalmH = 128.0f;
  float m_fFlowSpeed = 0.0f;
  float m_fFlowHeading = 0.0f;
  bool m_bRenderAmbientOnly = false;
  int m_nBasePassFlag = 0;
  uint32_t m_nColor = 0x245240u;
  float m_fOpacity = 0.25f;
  int m_nIsReflective = 1;
  textureStruct m_oReflectionMap;
  int m_nAutogenEnvMaps = 0;
  int m_nState = eWaterDown;
  float m_fHeightDelta = 0.0f;
  float m_fTimeToMoveUp = 1.0f;
  float m_fTimeToMoveDown = 1.0f;
  CEventCondition m_oMoveUpCondition;
  CEventCondition m_oMoveDownCondition;
  float m_fParam = 0.0f;

  // ---- Run-time state ----
  float* m_pfHeights = nullptr;
  float* m_pfPrevHeights = nullptr;
  float* m_pfShadow = nullptr;
  float m_fPrevTimeStep = 1.0f / 30.0f;
  float m_fCellWidth = 0.0f;
  float m_fCellDepth = 0.0f;
  int m_nColumns = 0;  // allocated
  int m_nRows = 0;
  float m_fBaseHeight = 0.0f;
  int m_nTextureFrame = 0;
  // Shadow values the level gave beyond the grid; setup refuses them.
  int m_nShadowOverflow = 0;
  textureStruct m_aoAnimationTextures[kAnimationFrames];

 private:
  void freeGrids();
  void releaseMaterial();
  void makeWake(const CVector& bottom, const CVector& velocity, float dt);
  void addHeight(int i, int j, float amount) { m_pfHeights[cellIndex(wrapColumn(i), wrapRow(j))] += amount; }
  // Volume of a body from its first geom.
  static float bodyVolume(dxBody* body);
};

// The display-list callback of a patch: the refraction image, then up to three passes.
void waterActorRenderCallbackGen2(SDisplayListCallbackInfo* info);
// One block of 8 x 8 cells for a pass (ERenderPass).
void drawWaterGridGen2(SDisplayListCallbackInfo* info, int firstRow, int firstColumn, int pass);
