// One row or cell of a skeleton's animation transition table (".atb"): a name, two floats
// (0.2 each unless the file gives them) and, for a row, its cells.
#pragma once

#include "core/Array.h"
#include "core/String.h"

class CAnimTransitionNode {
 public:
  CAnimTransitionNode() : m_valueA(0.2f), m_valueB(0.2f) {}
  // Copies the name, both floats and the children, recursively.
  CAnimTransitionNode(const CAnimTransitionNode& other);
  CAnimTransitionNode& operator=(const CAnimTransitionNode& other);

  DynamicString m_name;
  float m_valueA;
  float m_valueB;
  Array<CAnimTransitionNode> m_children;
};
