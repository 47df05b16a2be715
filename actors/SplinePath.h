// A placed path: an ordered list of keys in the actor's own space turned into a smooth,
// timed curve. Each key starts one cubic segment to the next; a time table makes travel
// inside a segment run at even speed along the curve; eases slow the travel at the keys;
// orientation is interpolated in one of several ways.
//
// Keys are records of keySize bytes, the base record first: a derived path appends fields
// to the record and passes its own size, and the base code reaches keys only through that
// size. The class is abstract: only derived paths are created by name.
#pragma once

#include "actors/PathKeysText.h"
#include "core/String.h"
#include "core/math/CubicSpline.h"
#include "core/math/EulerAngles.h"
#include "core/math/Quat.h"
#include "game/actors/Actor.h"

#include <cstdint>

class CReader;
class CWriter;

class CSplinePath : public CActor, public IPathKeysText {
 public:
  enum ETangentsMode {
    eTangentsMode_Free = 0,
    eTangentsMode_Shared = 1,
    eTangentsMode_Smooth = 2,
    eTangentsMode_Line = 3,
    eTangentsMode_LineIn = 4,
    eTangentsMode_LineOut = 5
  };
  enum ELoopType { eLoopType_None = 0, eLoopType_Loop = 1, eLoopType_PingPong = 2 };
  enum EOrientInterpolation {
    eOrientInterpolation_Linear = 0,
    eOrientInterpolation_Spline = 1,
    eOrientInterpolation_Slerp = 2,
    eOrientInterpolation_Squad = 3
  };

  // The most keys a level text may give a path.
  static constexpr int kMaxSplineKeys = 4096;
  // The longest a key of a level text may last, in seconds.
  static constexpr float kMaxSplineKeyDuration = 3600.0f;

  struct SSplineKey {
    CVector position;
    CEulerAngles orient;
    CVector tanIn;
    CVector tanOut;
    float easeIn;
    float easeOut;
    float duration;       // seconds to the next key
    float easeInFactor;   // exp(-easeIn), derived
    float easeOutFactor;  // exp(-easeOut), derived
    DynamicString keyName;
    int32_t tangentMode;  // ETangentsMode
    float startTime;      // derived
    C3DCubicSpline segment;  // to the next key, derived
    CQuat orientQuat;        // derived
    CQuat squadControl;      // derived
    bool orientationFollowPath;
  };

  // The optional second output of bEval: the folded time, the time weights of the
  // segment's two keys and the keys themselves.
  struct SEvalResult {
    float time;
    float weightA;
    float weightB;
    const SSplineKey* keyA;
    const SSplineKey* keyB;
  };

  struct STimeTableEntry {
    float time;
    float keyParam;  // key index plus the curve parameter inside that key's segment
  };

  // A key size below the base record's is fatal.
  explicit CSplinePath(int keySize);
  ~CSplinePath() override;

  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;

  // The actor's set-up, then the drawing, collision and processing flags cleared and the
  // path built.
  bool setup(String& error, CStrList& warnings) override;
  CDisplayListNode* addToDisplayList(CDisplayList& list) override;
  void basicDisplayListCallback(SDisplayListCallbackInfo* info, void* userData) override;

  // ---- Level text ----
  // The actor's properties, then the "Keys" block.
  bool writeText(CWriter& writer, String& error) override;
  // The "Keys" block (any case); other blocks are skipped.
  bool readBlockText(const char* blockName, CReader& reader, String& error) override;

  // ---- Virtual operations of paths ----
  virtual void renderEditor();
  // Writes the initial values into a key record; killKey empties its name.
  virtual void initKey(void* key) const;
  virtual void killKey(void* key) const;
  // Derives start times, tangents, segments, quaternions and the time table.
  virtual void setupPath();
  // One key property by name (any case); unknown names are skipped.
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  bool writeKey(int key, CWriter& writer, String& error) override;
  virtual bool shouldRender() const { return false; }
  virtual bool shouldRenderKeyAsGizmo(int key) { return true; }
  virtual uint32_t getRenderKeyColor(int key) const { return renderKeyColor; }
  uint32_t getRenderLineColor() const { return renderLineColor; }

  // ---- Keys ----
  // Shrinks (last key first) or grows the key array; 0 also frees the time table. The
  // path is not rebuilt.
  void setKeyCount(int count) override;
  int getKeyCount() const override { return keyCount; }
  int getKeySize() const { return keySize; }
  // Stores the duration only; an index outside the keys is ignored.
  void setKeyDuration(int key, float duration);
  // The record, or null outside 0..keyCount-1.
  SSplineKey* getKey(int key) const;
  // The key's segment; an index outside the keys gives the first key's (a path without
  // keys has none: null).
  const C3DCubicSpline* getSplineFromKey(int key) const;
  // Re-centres the actor on the first key and bounds the keys.
  void updateBoundingBoxAndPosFromKeyData();
  // The first key whose world position lies outside the world (or is no number), else -1.
  int keyOutsideTheWorld() const;

  // ---- Evaluation ----
  // The path at time t into out (required; callers pass a freshly initialised key);
  // eval may be null.
  void bEval(float t, SSplineKey* out, SEvalResult* eval) const;
  CVector getWPosForTime(float t) const;
  CEulerAngles getWOrientForTime(float t) const;
  CVector getVelocity(float t, bool forward) const;
  float getKeyForTime(float t) const;
  float getTimeForKey(float keyParam) const;
  // The last key's start time plus its duration; 0 without keys.
  float getTotalTime() const;
  // The path time nearest to the world point. With both hints given and not negative,
  // the search starts from that segment; both are written back.
  float findClosestTimeToPoint(const CVector& point, int* segmentInOut, float* paramInOut, float tolerance) const;
  // First key with the name; -1 when none.
  int findKeyByName(const char* name) const;
  // Moves a key to a world position and orientation, then rebuilds the path.
  void warpKey(int key, const CVector& position, const CEulerAngles& orient);
  CVector getWKeyPos(int key) const;
  CEulerAngles getWKeyOrient(int key) const;

  static bool isTangentsModeLineIn(int mode) { return mode == eTangentsMode_Line || mode == eTangentsMode_LineIn; }
  static bool isTangentsModeLineOut(int mode) { return mode == eTangentsMode_Line || mode == eTangentsMode_LineOut; }

  // The path's placement: local key space to world.
  void getPathToWorld(CXForm& transform) const { getLocalToWorld(transform); }
  int getTimeTableCount() const { return timeTableCount; }
  const STimeTableEntry* getTimeTable() const { return timeTable; }

  uint32_t markerColor = 0x647d7d9bu;
  uint32_t renderKeyColor = 0x6437ffffu;
  uint32_t renderLineColor = 0xc037ffffu;
  float keyGizmoSize = 0.3f;
  float markerSize = 0.2f;
  float markerTimeStep = 0.25f;
  int32_t loopType = eLoopType_None;
  int32_t orientInterpolation = eOrientInterpolation_Spline;

 protected:
  SSplineKey* keyAt(int key) const { return reinterpret_cast<SSplineKey*>(keys + static_cast<size_t>(key) * keySize); }
  // The end cases of evaluation: every base field of the key copied.
  static void copyBaseKey(SSplineKey* out, const SSplineKey& from);

  int32_t keyCount = 0;
  char* keys = nullptr;
  int32_t keySize;
  int32_t timeTableCount = 0;
  STimeTableEntry* timeTable = nullptr;

 private:
  void deriveTangents(int key);
  void buildTimeTable();
  CEulerAngles evalOrient(int i, float f, const SSplineKey& out) const;
};
