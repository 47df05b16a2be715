// The kit's renderer for the console's graphics processor. Movies draw through it between
// BeginFrame and EndFrame; drawing sets the processor's vertex descriptors, texture
// environment, projection and matrices for itself and leaves them so, as a renderer of
// another kit would: the program restores its own states afterwards.
#pragma once

#include "kits/vectorui/GFxState.h"
#include "sdk/gx/GX.h"

class GRenderer : public GRefCountBase {
 public:
  // A colour transform: per channel a multiplier and an addition (0 to 255).
  struct Cxform {
    enum { R_Index = 0, G_Index, B_Index, A_Index };
    float M_[4][2];
    Cxform() { SetIdentity(); }
    void SetIdentity() {
      for (int i = 0; i < 4; ++i) {
        M_[i][0] = 1.0f;
        M_[i][1] = 0.0f;
      }
    }
  };
};

// Fences the kit could wait on before reusing memory the processor may still read: this
// kit's textures live as long as their movies, so it only counts the fences it set.
class GRenderSync : public GNewOverrideBase {
 public:
  GRenderSync() : m_nFences(0) {}
  virtual ~GRenderSync() {}
  void InsertFence();
  unsigned GetFenceCount() const { return m_nFences; }

 private:
  unsigned m_nFences;
};

class GRendererWii : public GRenderer {
 public:
  // Null when the kit's heap has no room.
  static GRendererWii* CreateRenderer();
  static GRenderSync* CreateRenderSync_DrawSync();

  // Draws for this video mode from now on (the mode stays the caller's); false for null.
  bool SetDependentVideoMode(const GXRenderModeObj* mode, GRenderSync* sync, unsigned flags, void* reserved);
  void ResetVideoMode();
  void BeginFrame();
  void EndFrame();

  const GXRenderModeObj* GetVideoMode() const { return m_poMode; }
  GRenderSync* GetRenderSync() const { return m_poSync; }
  bool IsInFrame() const { return m_bInFrame; }
  unsigned GetFrameCount() const { return m_nFrames; }

 private:
  GRendererWii() : m_poMode(nullptr), m_poSync(nullptr), m_bInFrame(false), m_nFrames(0) {}

  const GXRenderModeObj* m_poMode;
  GRenderSync* m_poSync;
  bool m_bInFrame;
  unsigned m_nFrames;
};

class GFxRenderConfig : public GFxState {
 public:
  enum RenderFlags {
    RF_EdgeAA = 0x10,  // accepted; this renderer draws without anti-aliasing
  };
  explicit GFxRenderConfig(GRenderer* renderer, unsigned renderFlags = 0);
  ~GFxRenderConfig() override;
  GRenderer* GetRenderer() const { return m_poRenderer; }
  void SetRenderFlags(unsigned flags) { m_nFlags = flags; }
  unsigned GetRenderFlags() const { return m_nFlags; }

 private:
  GRenderer* m_poRenderer;
  unsigned m_nFlags;
};
