// A light placed in the level's geometry set: the renderer's light description with a name
// and a switch that scripts drive. The renderer's light list skips disabled lights.
#pragma once

#include "render/BasicLightInfo.h"

class CInStream;
class String;

class CPortalLight : public CBasicLightInfo {
 public:
  static constexpr int kTextureNameSize = 256;

  bool m_bEnabled;
  // Values of the record the light description does not interpret: its third switch and
  // its second light value.
  int m_nSwitch2;
  float m_fLightValue2;
  // Named only when the file names a third texture; owned.
  textureStruct* m_poThirdTexture;

  // The light description's defaults, an empty name, enabled.
  CPortalLight();
  ~CPortalLight();
  CPortalLight(const CPortalLight&) = delete;
  CPortalLight& operator=(const CPortalLight&) = delete;

  // One light record, over the defaults, then the derived values. False with the reason
  // when it ends early, names an unknown light type, lists more rooms than the rest of
  // the stream holds, or holds a texture name without an end.
  bool loadBinary(CInStream& stream, String& error);
  // Back to the state of construction.
  void resetLight();
  // Registers the script class CPortalLight and the set's light functions.
  static void initClass();
};
