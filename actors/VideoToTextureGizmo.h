// A video screen: plays a movie whose frames other geometry shows through a special
// texture. Its manager keeps at most two screens and sizes one slot for each to its movie.
#pragma once

#include "actors/RTTGizmo.h"
#include "core/String.h"

class CVideoPlayer;

class CVideoToTextureGizmo : public CActor {
 public:
  static CEntity* create() { return new CVideoToTextureGizmo; }
  static CEntityClassType& registryEntry();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Leaves the manager; closes and frees the player.
  ~CVideoToTextureGizmo() override;

  // Nothing rests on it; not collided with; a one-foot box. Opens the video, and succeeds
  // whatever the video does.
  bool setup(String& error, CStrList& warnings) override;
  // Closes the video once it has ended.
  void process(float dt) override;
  void onEnabled(bool bEnabled) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override { return nullptr; }

  // Replaces the player with a new one and opens the name on it (an empty name opens
  // nothing); a video that does not open leaves no player. Looping follows m_nLooping.
  void OpenVideo(const char* name, String& error, CStrList& warnings);

  DynamicString m_szVideoName;
  int m_nLooping = 1;
  int m_nTextureSlot = -1;
  CVideoPlayer* m_poVideoPlayer = nullptr;
};

class CVideoToTextureGizmoManager {
 public:
  static const int kMaxGizmos = 2;
  static const int kDefaultTextureSize = 64;

  CVideoToTextureGizmoManager() : m_oGizmos(m_apoStorage, kMaxGizmos) {}

  // Two slots, slot k the size of the k-th listed screen's video, else 64 x 64.
  void setupSpecialTextures();
  void reset();
  int addScenesToDisplayList(CDisplayList& list) { return 0; }

  CGizmoList m_oGizmos;
  int m_nSize = 256;
  int m_nFirstSlot = -1;

 private:
  CActor* m_apoStorage[kMaxGizmos];
};

extern CVideoToTextureGizmoManager* gVideoToTextureGizmoManager;
