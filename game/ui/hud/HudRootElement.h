// The root of the overlay's element tree, owning its members: the HUD model slot, the
// chat box, the pointer cursor, a second image and a message (which is never added).
#pragma once

#include "game/ui/hud/ChatBox.h"
#include "game/ui/hud/HudImage.h"
#include "game/ui/hud/HudMessage.h"
#include "game/ui/hud/HudModel.h"

class CHudRootElement : public CHudElement {
 public:
  CHudRootElement();
  // Builds the tree: the model (inactive), the chat box, the cursor (inactive, enabled)
  // and the second image.
  void reset() override;

  CHudModel m_oHudModel;
  CHudImage m_oCursor;
  CHudImage m_oImage2;
  CChatBox m_oChatBox;
  CHudMessage m_oMessage;
};
