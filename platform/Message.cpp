/*
 * Keeps one message's heap copy and its unscaled size, so whoever lays it out need not measure
 * again.
 */
#include "platform/Message.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "platform/ROMFont.h"
#include "sdk/font/Font.h"

#include <cstring>

namespace {

bool isEmpty(const char* text) { return text == nullptr || *text == 0; }

}  // namespace

CMessage::CMessage() : m_fWidth(0.0f), m_fHeight(0.0f), m_szText(nullptr), m_nFlags(0) {}

CMessage::~CMessage() { setText(nullptr); }

void CMessage::setText(const char* text) {
  if (isEmpty(text) && isEmpty(m_szText)) return;
  if (!isEmpty(text) && !isEmpty(m_szText) && std::strcmp(text, m_szText) == 0) return;
  m_fWidth = 0.0f;
  m_fHeight = 0.0f;
  // The old copy goes before the new one is made, so text must not point inside it.
  ourFree(m_szText);
  m_szText = nullptr;
  if (isEmpty(text)) return;
  const size_t length = std::strlen(text);
  m_szText = static_cast<char*>(ourMalloc2(static_cast<int>(length + 1)));
  if (m_szText == nullptr) GTFO("Out of memory");
  std::memcpy(m_szText, text, length + 1);
  // The font is shared: its scale is borrowed for the measurement and put back.
  const float scale = gROMFont->m_fScale;
  gROMFont->m_fScale = 1.0f;
  m_fWidth = gROMFont->getTextWidth(m_szText);
  gROMFont->m_fScale = scale;
  // With a leading of 24, "a\nb" is 48 high.
  int lines = 1;
  for (const char* c = m_szText; *c; ++c)
    if (*c == '\n') ++lines;
  m_fHeight = static_cast<float>(lines * gROMFont->m_poFontData->leading);
}
