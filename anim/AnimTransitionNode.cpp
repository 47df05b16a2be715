#include "anim/AnimTransitionNode.h"

CAnimTransitionNode::CAnimTransitionNode(const CAnimTransitionNode& other) : m_valueA(0.2f), m_valueB(0.2f) {
  *this = other;
}

CAnimTransitionNode& CAnimTransitionNode::operator=(const CAnimTransitionNode& other) {
  if (this == &other) return *this;
  m_name = other.m_name;
  m_valueA = other.m_valueA;
  m_valueB = other.m_valueB;
  m_children.n(other.m_children.n());
  for (int i = 0; i < other.m_children.n(); ++i) m_children[i] = other.m_children[i];
  return *this;
}
