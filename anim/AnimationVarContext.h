// Animation variable values: named float inputs that crossfade and single-frame nodes read.
// A context holds the values set in it and falls back on its parent, so a blend channel
// inherits its model instance's values unless it sets its own; a variable set nowhere
// reads as its definition's default.
#pragma once

#include "anim/AnimationVarDef.h"

class CAnimationVarContext {
 public:
  static const int kMaxPairs = 32;

  explicit CAnimationVarContext(const CAnimationVarContext* parent = nullptr) : m_parent(parent), m_count(0) {}

  // The value set here, else in the nearest parent that sets it, else the default.
  const SAnimationVarValue* getValue(const SAnimationVarDef* definition) const;
  // (value - minimum) / (maximum - minimum); 0 for a definition without a range.
  float getNormalizedValue(const SAnimationVarDef* definition) const;
  // The value set in this context (parents are not searched) for the variable of that
  // name, case ignored; null when none.
  const SAnimationVarValue* getValueByName(const char* name) const;
  // Sets the value here, clamped into the definition's range. A context already holding
  // kMaxPairs other variables refuses a new one (false).
  bool set(const SAnimationVarDef* definition, const SAnimationVarValue& value);

  void setParent(const CAnimationVarContext* parent) { m_parent = parent; }
  const CAnimationVarContext* getParent() const { return m_parent; }
  int getCount() const { return m_count; }
  // Forgets every value set here.
  void reset() { m_count = 0; }

 private:
  struct SPair {
    const SAnimationVarDef* m_definition;
    SAnimationVarValue m_value;
  };

  const SAnimationVarValue* findHere(const SAnimationVarDef* definition) const;

  const CAnimationVarContext* m_parent;
  int m_count;
  SPair m_pairs[kMaxPairs];
};
