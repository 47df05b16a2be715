// One line of a disc message: its own copy of the text and its size in the ROM font.
#pragma once

#include <cstdint>

class CMessage {
 public:
  CMessage();
  virtual ~CMessage();
  CMessage(const CMessage&) = delete;
  CMessage& operator=(const CMessage&) = delete;

  // Takes a copy of the text (second bank; none is fatal) and measures it at font scale 1.
  // The same text again changes nothing; null or empty leaves the message empty.
  virtual void setText(const char* text);

  float m_fWidth;
  float m_fHeight;
  char* m_szText;  // null when empty
  uint32_t m_nFlags;
};
