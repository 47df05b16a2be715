// A test character for driving a character's arms from a body-tracking camera: its own
// model "boxer.dfm", twelve helpers that turn the arm twist bones, a "Monkey" channel the
// rig would pose with a "MonkeyAnimLayer" channel on top, a stand or ragdoll dummy mode, a
// per-part drawing of the arms and a remote warp.
//
// The character's body-tracking hooks are empty in this game (no character uses body
// tracking), so the rig, the helpers and the drawing stay inactive; the class has a factory
// but no registration, and tests build it directly.
#pragma once

#include "anim/BoneHelper.h"
#include "anim/BoneSet.h"
#include "entity/net/RPC.h"
#include "game/actors/Character.h"

#include <cstdint>

enum EBoxerMonkeyMode {
  eBoxerMonkeyMode_Monkey = 0,
  eBoxerMonkeyMode_JustLayerAnimation = 1,
  eBoxerMonkeyMode_MonkeyPlusLayer = 2
};
enum EBoxerDummyMode { eBoxerDummyMode_Stand = 0, eBoxerDummyMode_SBS = 1 };

// The body-tracking debug display settings.
struct SNatalDebugRenderInfo {
  bool bEnabled = false;
  CVector vecOffset = CVector(-8.0f, 3.0f, 20.0f);
  uint32_t anColour[4] = {0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0x55FFFFFFu};
  int32_t nValue = 0;
};

class CBoxerCharacter : public CCharacter {
 public:
  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static const int kRigBoneCount = 14;
  static const char* const newRigBoneNames[kRigBoneCount];
  static const int kBoneHelperCount = 12;
  static const int kRigPoseBones = 200;

  // The remote call of warpTo: a position and a 3 x 3 orientation, 48 bytes.
  class CRPC_warpTo : public CRPC {
   public:
    static const int kPackedSize = 48;
    void pack(const CVector& position, const CMatrix& orientation);
    // No transport exists, so no packed call can come from a sender this game trusts: a
    // call unpacked here is dropped rather than warping the character to what it holds.
    void unpack_exec_local() override {}
    const uint8_t* getPacked() const { return m_abPacked; }

   private:
    uint8_t m_abPacked[kPackedSize] = {};
  };

  CBoxerCharacter();
  ~CBoxerCharacter() override;

  // The character's set-up in the Stand mode; with body tracking also the rig's channels
  // and the bone helpers (helpers 10 and 11 first), the first failing helper failing it.
  bool setup(String& error, CStrList& warnings) override;
  // Locked physics; the local hero poses from its animation, another boxer stands
  // (re-posing its soft body from the animation) or falls as a ragdoll by its dummy mode.
  void process(float dt) override;
  // Nothing without body tracking; else the arms part by part and then the rest.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool needsSoftBody() override { return usesBodyTracking(); }
  void setupNatalPlayerIndex(int index) override { setNatalPlayerIndex(index); }
  bool needsNatalMonkey(const char*& name) override;
  bool addDebugToDisplayList(CDisplayList& displayList) override { return true; }
  void killBodyAndGeom() override { CCharacter::killBodyAndGeom(); }

  // Without a network layer, the character's own warp (camera reset).
  void warpTo(const CVector& position, const CMatrix& orientation);
  using CCharacter::warpTo;
  void processHeroBoxer(float dt);

  // No character uses body tracking in this game.
  bool usesBodyTracking() const { return m_poBodyTrackingRig != nullptr; }
  EBoxerDummyMode getDummyMode() const { return m_eDummyMode; }
  void setDummyMode(EBoxerDummyMode mode) { m_eDummyMode = mode; }

  CRPC_warpTo m_oWarpToRpc;
  SPoseBone m_aRigPose[kRigPoseBones];
  CVector m_vecSetup = CVector(0.0f, 0.0f, 0.0f);
  CBoneHelper m_aBoneHelper[kBoneHelperCount];
  int32_t m_nMonkeyChannel = -1;
  int32_t m_nMonkeyLayerChannel = -1;
  SNatalDebugRenderInfo m_oNatalDebugRenderInfo;
  EBoxerDummyMode m_eDummyMode = eBoxerDummyMode_Stand;
  // The frame of the last draw.
  int32_t m_nDrawFrame = -1;
};
