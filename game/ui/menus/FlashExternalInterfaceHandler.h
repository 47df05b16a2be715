// The kit's external interface for a container: each call a movie makes to the game
// goes to the owner's vFlashCallback with the same arguments.
#pragma once

#include "kits/vectorui/GFxState.h"

template <class TOwner>
class FlashExternalInterfaceHandler : public GFxExternalInterface {
 public:
  explicit FlashExternalInterfaceHandler(TOwner* owner) : m_poOwner(owner) {}
  void Callback(GFxMovieView* movieView, const char* methodName, const GFxValue* args, unsigned argCount) override {
    if (m_poOwner != nullptr) m_poOwner->vFlashCallback(movieView, methodName, args, argCount);
  }

  TOwner* m_poOwner;
};
