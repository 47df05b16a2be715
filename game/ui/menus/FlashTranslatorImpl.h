// The kit's translator: the kit asks it for the text of each text a movie shows. A text
// "$key" becomes the key's text from the lookup callback; every other text is left to
// the kit as it is.
#pragma once

#include "kits/vectorui/GFxTranslator.h"

class FlashTranslatorImpl : public GFxTranslator {
 public:
  typedef const char* (*PFNDBFind)(const char* key);
  static constexpr int kKeyChars = 512;      // with the terminator
  static constexpr int kResultChars = 8192;  // with the terminator

  explicit FlashTranslatorImpl(PFNDBFind find);

  // Cap_StripTrailingNewLines: keys reach the lookup without the line breaks a text field
  // may end them with.
  unsigned GetCaps() const override;
  // No result without a callback, for a text of fewer than two characters, a text that
  // is not a "$" key, a key that does not fit the key buffer or holds characters beyond
  // 8 bits, and a key the callback has no text for. A text longer than the result buffer
  // is cut to it.
  void Translate(TranslateInfo* translateInfo) override;
  void vSetDBFindCallback(PFNDBFind find) { m_pfnDBFind = find; }

 private:
  char m_szKey[kKeyChars];
  char16_t m_szResult[kResultChars];
  PFNDBFind m_pfnDBFind;
};
