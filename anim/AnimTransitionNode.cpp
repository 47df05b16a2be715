/*
 * Manages a tree of transition nodes in which a parent owns its children through separately
 * allocated pointers. Copying is deep: assignment empties this node and then rebuilds the children
 * one by one, recursing through the node that addChild returns.
 */
#include "anim/AnimTransitionNode.h"

#include "core/Fatal.h"

#include <new>

CAnimTransitionNode::CAnimTransitionNode(const CAnimTransitionNode& other) : m_valueA(0.2f), m_valueB(0.2f) {
  *this = other;
}

CAnimTransitionNode& CAnimTransitionNode::operator=(const CAnimTransitionNode& other) {
  // Without this test, removeChildren would delete the very children about to be copied.
  if (this == &other) return *this;
  m_name = other.m_name;
  m_valueA = other.m_valueA;
  m_valueB = other.m_valueB;
  removeChildren();
  for (int i = 0; i < other.getChildCount(); ++i) addChild() = other.getChild(i);
  return *this;
}

CAnimTransitionNode& CAnimTransitionNode::addChild() {
  CAnimTransitionNode* child = new (std::nothrow) CAnimTransitionNode;
  if (!child) GTFO("Out of memory");
  const int count = m_children.n();
  m_children.n(count + 1);
  m_children[count] = child;
  return *child;
}

void CAnimTransitionNode::removeLastChild() {
  const int count = m_children.n();
  if (count == 0) return;
  delete m_children[count - 1];
  m_children.n(count - 1);
}

void CAnimTransitionNode::removeChildren() {
  for (int i = 0; i < m_children.n(); ++i) delete m_children[i];
  m_children.n(0);
}
