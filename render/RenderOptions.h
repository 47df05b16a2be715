// The render switches a view hands to its display list each frame and the display list to
// every render context. Plain data: views, display lists and contexts hold copies.
#pragma once

#include <cstdint>

class CBasicLightInfo;

// The view's lighting. Values other than these four are stored as full lighting.
enum ELightingMode : int {
  eLightingFull = 0,
  eLightingBasicDirectional = 1,  // two fixed lights and an ambient term
  eLightingUnlit = 2,
  eLightingProbeAmbient = 5,  // full lighting, ambient from the lighting probes
};

struct SRenderOptions {
  ELightingMode m_eLightingMode;
  // Lighting modes 1 and 2: geometry lit by the basic lights only, every geometry blend
  // mode 41, no per-object light choice.
  bool m_bBasicLighting;
  bool m_bFullLighting;  // exactly in mode 0
  // Modes 0 and 5: lights with both render switches set are left out of the gathering,
  // and the light-accumulation pass skips lights with the first one set.
  bool m_bFilterFlaggedLights;
  bool m_bProbeAmbient;  // mode 5: ambient averaged from the room's lighting probes
  // The rendering path; always 2, the path of the second material generation.
  int m_nRenderGeneration;
  bool m_bGatherLights;
  // False makes every room in the view volume visible.
  bool m_bPortalVisibility;
  bool m_bPostEffects;
  bool m_bReservedSwitchA;
  bool m_bHalfOpacityWorld;  // the lit scene draws at opacity 0.5, blended
  // 1 draws the room collision trees instead of the render geometry, any other non-zero
  // value as well as it.
  int m_nCollisionDisplay;
  int m_nCollisionDisplayOption;
  float m_fReservedScale;
  int m_nReservedCount;
  bool m_bShowDoorways;
  bool m_bReservedSwitchB;
  bool m_bReservedSwitchC;

  // The defaults, then lighting mode 0.
  void setDefaults();
  // Stores the mode (anything but 1, 2 and 5 as 0) and the switches it implies; every
  // other field keeps its value.
  void setLightingMode(ELightingMode mode);
  // 0: the light casts no shadow in this view; 1: shadow clip volume and shadow map; 3:
  // what full lighting gives on the second-generation path, neither.
  int getLightShadowMethod(const CBasicLightInfo* light) const;
};
