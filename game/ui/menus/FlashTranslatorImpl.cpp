/*
 * Turns a movie's "$key" text into the text the lookup callback finds. Translate narrows the key
 * into m_szKey, looks it up without the "$", and widens the answer into m_szResult. Both buffers
 * are members, so each call overwrites the previous one's.
 */
#include "game/ui/menus/FlashTranslatorImpl.h"

FlashTranslatorImpl::FlashTranslatorImpl(PFNDBFind find) : m_szKey(), m_szResult(), m_pfnDBFind(nullptr) {
  vSetDBFindCallback(find);
}

unsigned FlashTranslatorImpl::GetCaps() const { return Cap_StripTrailingNewLines; }

void FlashTranslatorImpl::Translate(TranslateInfo* translateInfo) {
  if (m_pfnDBFind == nullptr || translateInfo == nullptr) return;
  const char16_t* key = translateInfo->GetKey();
  if (key == nullptr || key[0] != u'$') return;
  int length = 0;
  for (; key[length] != 0; ++length) {
    // A key cut to the buffer, or narrowed, would name another key.
    if (length >= kKeyChars - 1 || key[length] > 0xFF) return;
    m_szKey[length] = static_cast<char>(key[length]);
  }
  m_szKey[length] = 0;
  // A lone "$" has length 1 and names no key.
  if (length < 2) return;
  const char* text = m_pfnDBFind(m_szKey + 1);
  if (text == nullptr) return;
  int at = 0;
  // The unsigned cast keeps byte 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
  for (; text[at] != 0 && at < kResultChars - 1; ++at) m_szResult[at] = static_cast<unsigned char>(text[at]);
  m_szResult[at] = 0;
  translateInfo->SetResult(m_szResult, static_cast<UPInt>(at));
}
