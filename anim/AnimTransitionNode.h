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
  ~CAnimTransitionNode() { removeChildren(); }

  int getChildCount() const { return m_children.n(); }
  // The caller keeps the index below the count.
  const CAnimTransitionNode& getChild(int index) const { return *m_children[index]; }
  // A new child at the end, with the defaults; running out of memory is fatal.
  CAnimTransitionNode& addChild();
  void removeLastChild();
  void removeChildren();

  DynamicString m_name;
  float m_valueA;
  float m_valueB;

 private:
  // Owned, each on its own: a node cannot hold an array of its own type.
  Array<CAnimTransitionNode*> m_children;
};
