// A placed pane of breakable glass. Intact it is a two-pass transparent quad with a box
// geom and a collision box; damaged, struck by a moving body or told to by a script it
// shatters: a spider web of rings and radials around the point of impact cuts the pane
// into flat pieces that fly out, fall, bounce or smash on the floor, fade and vanish.
//
// The pane's own frame has its origin at the middle of the bottom edge: x across the pane
// (-width/2 .. width/2), y up (0 .. height), z along the normal. The actor's matrix maps
// pane-frame vectors to world vectors.
//
// Every pane of the level shares one pool of 128 pieces and one web; a web that makes more
// pieces than the pool holds takes over the oldest slots, whoever owns them.
#pragma once

#include "framework/LocalTimeFactor.h"
#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"
#include "script/EventCommand.h"
#include "script/EventCondition.h"

class CGlass;
class CMaterial;
struct dxGeom;

// A polygon of the pane plane while the web is cut out of the pane (z = 0). Each clip
// keeps one side of an axis-aligned line; the edge flag tells that the pane's border cut it.
struct SGlassOutline {
  static constexpr int kMaxPoints = 74;
  int m_nCount = 0;
  int m_nEdgeFlag = 0;
  CVector m_avPoints[kMaxPoints];

  // Keep x >= value, x <= value, y <= value and y >= value of the source respectively.
  void clipLeft(const SGlassOutline& source, float value);
  void clipRight(const SGlassOutline& source, float value);
  void clipTop(const SGlassOutline& source, float value);
  void clipBot(const SGlassOutline& source, float value);
};

// One piece of broken glass in the shared pool.
struct SPiece {
  static constexpr int kMinSides = 3;
  static constexpr int kMaxSides = 6;
  static constexpr float kStartLife = 2.0f;

  int m_nVertexCount;
  CVector m_avOutline[kMaxSides];  // pane frame, z = 0
  // The front copies, then the back copies, relative to the centre.
  SVertexBasis m_aoVertices[2 * kMaxSides];
  CVector m_vecCreationCentre;  // world space
  CVector m_vecCentre;          // pane frame
  CEulerAngles m_oAngles;
  CVector m_vecVelocity;  // pane frame, ft/s
  CEulerAngles m_oSpin;   // rad/s
  CVector m_vecAcceleration;
  int m_nEdgeFlag;
  float m_fDistFromImpact;
  float m_fLife;
  SPiece* m_poNext;
  CGlass* m_poOwner;  // null when the slot is free

  void clear();
  // The outline of a clipped polygon, centre the mean of its points; the creation centre is
  // the centre placed in the world by the owner's placement. Motion zeroed.
  void push(const SGlassOutline& source, const CGlass& owner);
  // The render vertices of the outline for a pane of that size.
  void computeVertexList(const CVector& glassSize);
  // One step; false when the piece is finished.
  bool process(float dt, float shatterFront);
  void render(float opacity);

  // The index list of an n-sided piece (front fan, then the back fan reversed): 2(n-2)
  // triangles. Null outside 3 to 6 sides.
  static const unsigned short* fanIndices(int sides);
};

class CGlass : public CActor {
 public:
  static constexpr int kPoolSize = 128;
  static constexpr int kMaxRings = 32;
  static constexpr int kMaxRadials = 48;
  static constexpr int kShardSlots = 5;
  static constexpr float kNoFloor = -999.9f;
  static constexpr float kEdgeReleaseDelay = 1.5f;

  static CEntity* CreateFunc() { return new CGlass; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and the "Glass" tweaks, and
  // exports the script class with "shatter" and "isBroken".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CGlass();
  // Frees the geom and clears the pane's slots in the shared pool.
  ~CGlass() override;

  // "glassSize" besides the table's keys.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  bool writeText(CWriter& writer, String& error) override;
  // Ring and radial counts are held to the web (1..32, 1..48). False when the base, the
  // shard effect, a binding or a named texture cannot be set up.
  bool setup(String& error, CStrList& warnings) override;
  void onEnabled(bool bEnabled) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool isAIObstacle(CActor* actor) override { return m_nObstacleType == 3; }
  // Always true; an intact pane whose condition holds shatters at the hit's contact.
  bool getHurt(SDamageInfo& damage) override;
  // 1 when one of the notifications shattered the pane.
  int convertCollisionToDamage(int count, SCollisionNotify* notifications) override;

  virtual void freeMemory();
  // Ignored when already shattered.
  virtual void shatter(const CVector& worldPoint);
  // Cuts the pane into pieces around the impact (pane frame).
  virtual void spider(const CVector& impact);
  // Fatal when the piece is in neither list.
  void removePiece(SPiece* piece);

  bool isBroken() const { return m_nShattered != 0; }
  SPiece* getFallingList() const { return m_poFallingList; }
  SPiece* getEdgeList() const { return m_poEdgeList; }
  // The piece's world transform: its rotation about its centre, then the pane's placement.
  CVector pieceToWorld(const SPiece& piece, const CVector& local) const;
  // The world height at which the pieces land (-999.9 when no floor was found).
  float getShardFloorHeight() const { return m_fFloorHeight; }
  // A smash of a piece at the world point: a shard effect and the shard sound when a slot
  // is free.
  void smashAt(const CVector& worldPoint);

  // Shared by every pane.
  static SPiece pieceList[kPoolSize];
  static int nextPiece;
  static CVector spiderVertex[kMaxRings][kMaxRadials];
  static int sGVar_iCount;
  static int sGVar_iRadialCount;
  // Every slot freed; the panes that owned pieces lose their lists.
  static void clearPool();

  // ---- Properties ----
  CVector m_vecGlassSize;
  DynamicString m_szMaterialName;
  CMaterial* m_poMaterial = nullptr;
  textureStruct m_oGlassTexture;
  textureStruct m_oReflectionMap;
  float m_fOpacity = 0.5f;
  int m_iRingCount;
  int m_iRadialCount;
  int m_nShattered = 0;
  int m_nMirrorFlag = 0;
  CEventCondition m_oBreakableCondition;
  CEventCommand m_oEventToRaiseWhenBroken;
  int m_nReflectInEditor = 0;
  DynamicString m_szShardFxName;
  CLocalTimeFactor m_oLocalTimeFactor;
  DynamicString m_szBreakWavName;
  int m_nBreakOnCharCollision = 0;
  int m_nObstacleType = 0;

  // ---- Run-time state ----
  SPiece* m_poFallingList = nullptr;
  SPiece* m_poEdgeList = nullptr;
  HSound m_oBreakSound;
  HSound m_oShardSound;
  HSoundInstance m_oBreakSoundInstance;
  float m_fFloorHeight = kNoFloor;
  float m_fShatterFront = 0.0f;
  float m_fEdgeReleaseTimer = 0.0f;
  dxGeom* m_poGeom = nullptr;

 private:
  bool conditionHolds() { return callEventConditionPassingThis(m_oBreakableCondition) > 0; }
  float findFloor() const;
  void placeGeom();
  void releaseEdgePiece();
  void takePoolSlot(const SPiece& piece);
};

// The display-list callback of a pane (intact quad or its pieces, two passes).
void glassRenderCallbackGen2(SDisplayListCallbackInfo* info);
