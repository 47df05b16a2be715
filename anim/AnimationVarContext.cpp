/*
 * Stores variable values in a small fixed array and looks them up through a chain of parent
 * contexts, ending at the definition's default. Setting a value touches this context alone, so a
 * child's value hides its parent's.
 */
#include "anim/AnimationVarContext.h"

#include "core/CString.h"

// Matches by the definition's address, not by its name.
const SAnimationVarValue* CAnimationVarContext::findHere(const SAnimationVarDef* definition) const {
  for (int i = 0; i < m_count; ++i)
    if (m_pairs[i].m_definition == definition) return &m_pairs[i].m_value;
  return nullptr;
}

const SAnimationVarValue* CAnimationVarContext::getValue(const SAnimationVarDef* definition) const {
  for (const CAnimationVarContext* context = this; context; context = context->m_parent) {
    const SAnimationVarValue* value = context->findHere(definition);
    if (value) return value;
  }
  return &definition->m_default;
}

float CAnimationVarContext::getNormalizedValue(const SAnimationVarDef* definition) const {
  const float range = definition->m_maximum - definition->m_minimum;
  if (range == 0.0f) return 0.0f;
  // A value of 30 in a range of 20 to 60 gives 0.25.
  return (getValue(definition)->m_value - definition->m_minimum) / range;
}

const SAnimationVarValue* CAnimationVarContext::getValueByName(const char* name) const {
  for (int i = 0; i < m_count; ++i)
    if (__qev_stricmp(m_pairs[i].m_definition->m_name, name) == 0) return &m_pairs[i].m_value;
  return nullptr;
}

bool CAnimationVarContext::set(const SAnimationVarDef* definition, const SAnimationVarValue& value) {
  SAnimationVarValue* stored = const_cast<SAnimationVarValue*>(findHere(definition));
  if (!stored) {
    // A full context can still update a variable it already holds, as that path never gets here.
    if (m_count >= kMaxPairs) return false;
    m_pairs[m_count].m_definition = definition;
    stored = &m_pairs[m_count++].m_value;
  }
  float v = value.m_value;
  if (v < definition->m_minimum) v = definition->m_minimum;
  if (v > definition->m_maximum) v = definition->m_maximum;
  stored->m_value = v;
  return true;
}
