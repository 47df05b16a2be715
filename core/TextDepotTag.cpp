/*
 * Clears the stored text first, so no earlier translation survives, then copies the depot's answer
 * into a dynamic body.
 */
#include "core/TextDepotTag.h"

#include "core/TextDepot.h"

void CTextDepotTag::importTextForTag(FastString tag) {
  m_text.empty();
  if (static_cast<const char*>(m_tag) != static_cast<const char*>(tag)) m_tag = tag;
  if (m_tag.isEmpty()) return;
  FastString text = CTextDepot::translate(m_tag);
  m_text = static_cast<const char*>(text);
}
