// The node mesh: the route along which the mission arrow guides the player. A line path
// whose keys are the junctions of a small graph, each naming up to eight neighbouring keys
// ("SiblingNumber1".."SiblingNumber8" in a key's level text). A link runs one way, from a
// key to the key in its slot; a link written in only one key's list can be travelled one
// way until a script opens the way back.
//
// The mission system computes every key's cost toward the goal once (calcPathToPosFromPos)
// and then, each frame, asks where the arrow should point from the hero's position
// (getPosToPointAt). The search is breadth-first with cost relaxation: a key is expanded
// once; a later cheaper route updates its cost and parent but goes no further.
#pragma once

#include "core/math/Vector.h"
#include "game/actors/LinePath.h"

class CStrList;

class CNodeMesh : public CLinePath {
 public:
  static constexpr int kMaxNodeKeys = 256;
  static constexpr int kMaxSiblings = 8;
  // Keys farther than this from a position are never its nearest key.
  static constexpr float kNearestKeyRange = 10000.0f;
  // Another key must be this much nearer before the aim moves its current key.
  static constexpr float kKeySwitchMargin = 2.0f;

  struct SNode : SLineKey {
    float fCost;  // route length from the goal's key; -1.0 when the search did not get here
    int anSibling[kMaxSiblings];        // key indices, -1 for an empty slot
    bool abLinkEnabled[kMaxSiblings];   // whether this key may go to the key in that slot
    SNode* poPrev;    // the key the hero came from when the aim moved on to this one
    SNode* poParent;  // the next key toward the goal; null for the goal's key and unreached keys
  };

  CNodeMesh();
  ~CNodeMesh() override;

  static CEntity* CreateFunc() { return new CNodeMesh; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  bool setup(String& error, CStrList& warnings) override;

  // ---- Keys ----
  void vInitKey(SLineKey* key) const override;
  void initKey(void* key) const override;
  // The line path's "Keys" block, with at most kMaxNodeKeys keys: more refuses the mesh.
  bool readBlockText(const char* blockName, CReader& reader, String& error) override;
  // "SiblingNumber1".."SiblingNumber8" (any case) read a link; others go to the line path.
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  // The links up to and including the first empty slot, then the line path's fields.
  bool writeKey(int key, CWriter& writer, String& error) override;
  SNode* getNode(int key) const { return static_cast<SNode*>(getKey(key)); }
  int indexOfNode(const SNode* node) const;

  // Hooks for derived meshes; nothing here.
  virtual void vPreSetUpActor(CActor* actor, SNode* key) {}
  virtual void vPostSetUpActor(CActor* actor, SNode* key) {}

  // ---- Routes ----
  // Clears the route state and adds, for each enabled link that has no way back, the way
  // back closed. A link naming a key the mesh does not have is dropped with a warning.
  void initializeNodeMesh();
  // Adds or updates the link from one key to another; a ninth link is dropped.
  void addTraversal(SNode* from, SNode* to, bool bEnabled);
  // Opens or closes the link between the first keys matching the two wildcard patterns
  // (any case), in each direction. A pattern matching no key changes nothing and warns.
  virtual void enableNavLink(const char* fromName, const char* toName, bool bEnableAtoB, bool bEnableBtoA);
  // Every key's cost toward the key nearest the goal, for a hero at `from`. Without a key
  // near the goal nothing is computed (a warning) and the arrow stays without a route.
  virtual void calcPathToPosFromPos(const CVector& goal, const CVector& from);
  // The point the arrow aims at for a hero at `position`; the zero vector when there is
  // none. The range is not used.
  virtual CVector getPosToPointAt(const CVector& position, float range);

  uint32_t desiredRenderLineColor = 0xC00000FFu;
  uint32_t fakeRenderLineColor = 0x5CFFFF00u;

  SNode* m_poNearestKey = nullptr;
  CVector m_vecStartPos;
  CVector m_vecProjection;
  bool m_bPathReady = false;
  bool m_bGoalIsolated = false;

 private:
  void setEditorLook();
  CVector nodePos(const SNode* node) const { return pathToWorld(node->position); }
  // The first key at the smallest distance below kNearestKeyRange, or null.
  SNode* nearestNode(const CVector& position) const;
  // The first key, in index order, whose name matches the pattern (any case).
  SNode* findNode(const char* pattern) const;
  bool linksTo(const SNode* from, int to, bool bEnabledOnly) const;
};
