// A placed path of straight segments: an ordered list of keys (a point, an orientation
// and a name each) in the path's own space. The hero rides line paths as rail slides and
// zip lines, AI characters walk from key to key, spawners use the keys as placement
// points, and the scripted and platform paths derive from it.
//
// Path time runs from 0 at the first key to (key count - 1) at the last; its integer part
// names the segment. A point p of the path's space lies in the world at P + M p (P the
// actor's position, M its orientation matrix).
//
// Keys are records of keySize bytes, the base record first: a derived path appends fields
// to the record and passes its own size; the base code reaches keys only through that size.
#pragma once

#include "actors/PathKeysText.h"
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "game/actors/Actor.h"

#include <cstdint>

class CReader;
class CWriter;

class CLinePath : public CActor, public IPathKeysText {
 public:
  // The most keys a level text may give a path: a count beyond it refuses the level.
  static constexpr int kMaxLineKeys = 4096;

  struct SLineKey {
    CVector position;     // in the path's space
    CEulerAngles orient;  // in the path's space, radians
    DynamicString keyName;
  };

  // What an evaluation reports: the key at or before the time and the key after it.
  struct SEvalResult {
    uint32_t nUnused;
    int nKeyA;
    int nKeyB;
    const SLineKey* poKeyA;
    const SLineKey* poKeyB;
  };

  CLinePath();
  ~CLinePath() override;

  static CEntity* CreateFunc() { return new CLinePath; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor), its script methods and its tweak.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;

  // The actor's set-up; then the path is neither drawn, nor collides, nor processes, and
  // it is centred on its first key.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override {}
  CDisplayListNode* addToDisplayList(CDisplayList& list) override;
  void basicDisplayListCallback(SDisplayListCallbackInfo* info, void* userData) override;

  // ---- Level text ----
  // The actor's properties, then the block "Keys" with "KeyCount" and one "Key_<n>" each.
  bool writeText(CWriter& writer, String& error) override;
  // The "Keys" block (any case); other blocks go to the actor. A key count below 0 or
  // above kMaxLineKeys, a key block outside the keys, an unknown block or a sub-block
  // inside a key refuses the path with its message.
  bool readBlockText(const char* blockName, CReader& reader, String& error) override;

  // ---- Virtual operations of paths ----
  virtual void renderEditor();
  virtual void vInitKey(SLineKey* key) const;
  // Constructs a raw record and initialises it (vInitKey); killKey empties its name.
  virtual void initKey(void* key) const;
  virtual void killKey(void* key) const;
  // Re-centres the path on its first key (when it has keys).
  virtual void setupPath();
  // One key property by name (any case): "keyName", "position", "orient"; others skipped.
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  bool writeKey(int key, CWriter& writer, String& error) override;
  virtual bool shouldRender() const { return false; }
  virtual bool shouldRenderKeyAsGizmo(int key) { return true; }
  virtual uint32_t getRenderKeyColor(int key) const { return renderKeyColor; }

  // ---- Keys ----
  // Destroys keys from the last down to the count, or initialises new ones up to it.
  // Running out of memory is fatal: counts from outside are checked before they get here.
  void setKeyCount(int count) override;
  int getKeyCount() const override { return m_nKeyCount; }
  int getKeySize() const { return m_nKeySize; }
  // The record, or null outside 0..count-1.
  SLineKey* getKey(int key) const;
  // The key's world position, or its stored orientation (in the path's space). A key
  // outside the path is refused with a warning and answers zero.
  CVector getWKeyPos(int key) const;
  CEulerAngles getWKeyOrient(int key) const;
  // Moves the path so that its first key lies at the actor's position; bounds the keys.
  void updateBoundingBoxAndPosFromKeyData();
  // The first key whose world position lies outside the world (or is no number), else -1.
  int keyOutsideTheWorld() const;
  // Stores a world position as the key's position, then re-centres the path. An index
  // outside the keys does nothing.
  void warpKey(int key, const CVector& wPosition);

  // ---- Evaluation ----
  // The key at time t (times below 0 give the first key, beyond the last the last one):
  // positions blend linearly, angles the short way round. Nothing without an out key.
  void bEval(float t, SLineKey* out, SEvalResult* result) const;
  // bEval with the position turned into the world (the orientation stays in path space).
  void wEval(float t, SLineKey* out, SEvalResult* result) const;
  CVector getWPosForTime(float t) const;
  // The path time nearest to the world point, with the nearest world point and its
  // distance when asked. The segment and parameter outputs are not written.
  float findClosestTimeToPoint(const CVector& wPoint, int* segment = nullptr, float* param = nullptr,
                               CVector* wClosest = nullptr, float* distance = nullptr) const;

  // Path space to world and back.
  CVector pathToWorld(const CVector& p) const;
  CVector worldToPath(const CVector& w) const;

  uint32_t sampleColor = 0x647d7dffu;
  uint32_t renderKeyColor = 0x6437ffffu;
  uint32_t renderLineColor = 0xc037ffffu;
  float keyMarkerSize = 0.3f;
  float sampleSize = 0.2f;
  float sampleStep = 0.25f;
  bool m_bRailSlide = false;
  bool m_bZipLine = false;
  float m_fSpeed = -1.0f;

 protected:
  // A derived path's key record of keySize bytes; below the base record is fatal.
  explicit CLinePath(int keySize);
  SLineKey* keyAt(int key) const {
    return reinterpret_cast<SLineKey*>(m_pKeys + static_cast<size_t>(key) * m_nKeySize);
  }

  int32_t m_nKeySize;
  int32_t m_nKeyCount = 0;
  char* m_pKeys = nullptr;
};
