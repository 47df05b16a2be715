// The tree of the one-pass adaptive Huffman coder. Encoder and decoder start from the
// same empty tree and update it the same way after every byte, so the layout and the
// update steps below are part of the data format.
//
// 512 positions; 511 is the root and 0 stands for none. Weights are 2 × count for a leaf
// and 2 × count + 1 for an inner node, so leaves rank below inner nodes of equal count,
// and they never decrease from one position to the next higher one. An inner node's
// children are the positions c and c - 1, stored as c. The leaf of weight 0 is the escape
// leaf, which a byte seen for the first time is coded through.
#pragma once

#include <cstdint>

const unsigned short kHuffmanRoot = 511;

struct SHuffmanNode {
  uint16_t nParent;      // belongs to the position: contents move, parents stay
  uint16_t nChildOrByte; // an inner node's stored child c, or a leaf's byte
  uint32_t nWeight;
};

class CHuffmanTree {
 public:
  CHuffmanTree() : m_aoNodes(), m_nEscape(kHuffmanRoot) {}
  virtual ~CHuffmanTree() {}
  // Called whenever a byte's leaf lands on a position.
  virtual void setValNode(unsigned char byte, unsigned short position) {}

  // Every position empty; the root is the escape leaf.
  void clearTree();
  // The code of position, root-level bit in bit 0, and its length; false past 32 bits.
  bool getCode(unsigned short position, unsigned int& code, unsigned short& length) const;
  // Splits the escape leaf to give byte a leaf: its position, or 0 when none is left.
  unsigned short add(unsigned char byte);
  // The update after coding the byte of the leaf at position.
  void increment(unsigned short position);

  bool isLeaf(unsigned short position) const { return (m_aoNodes[position].nWeight & 1) == 0; }
  const SHuffmanNode& node(unsigned short position) const { return m_aoNodes[position]; }
  unsigned short getEscape() const { return m_nEscape; }

 protected:
  unsigned short makeLeader(unsigned short position);
  unsigned short slideNode(unsigned short position);
  // Tells the children or the byte of position where it now is.
  void settle(unsigned short position);

  SHuffmanNode m_aoNodes[512];
  unsigned short m_nEscape;  // 0 once every byte value has a leaf
};
