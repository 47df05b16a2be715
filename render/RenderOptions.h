// The render switches a view hands to its display list each frame and the display list to
// every node callback.
#pragma once

struct SRenderOptions {
  int m_nLightingMode = 0;      // 0, 1, 2 or 5
  bool m_bSimpleLighting;       // on exactly in lighting modes 1 and 2
  bool m_bStaticLights;         // off in lighting modes 1 and 2
  int m_nShadowMethod;          // 2
  bool m_bPerRoomLights;        // 1
  bool m_bPortalVisibility;
  bool m_bPostEffects;
  bool m_bHalfOpacity;
  int m_nCollisionGeometry;
  bool m_bDoorwayDebug;

  // The defaults, then the lighting switches of the current lighting mode.
  void setDefaults();
  // Modes other than 0, 1, 2 and 5 become 0; the mode-dependent switches follow.
  void setLightingMode(int mode);
};
