// A property naming a text tag, with the localised text it translated to when imported.
#pragma once

#include "core/String.h"

class CTextDepotTag {
 public:
  FastString getTag() const { return m_tag; }
  const DynamicString& getText() const { return m_text; }
  // Takes the tag (keeping the body already held when it is the same) and fetches its
  // text from the depot; the empty tag leaves the text empty.
  void importTextForTag(FastString tag);

 private:
  FastString m_tag;
  DynamicString m_text;
};
