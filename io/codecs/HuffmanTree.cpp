/*
 * Keeps a code tree fitted to the byte counts so far, its nodes ordered by weight. add makes a
 * leaf of weight 0, and increment must follow to count the byte. increment climbs from leaf to
 * root, raising weights by 2 and swapping nodes past lighter ones; after a swap settle repairs the
 * links and reports moved leaves through setValNode.
 */
#include "io/codecs/HuffmanTree.h"

#include <cstring>

void CHuffmanTree::clearTree() {
  std::memset(m_aoNodes, 0, sizeof m_aoNodes);
  m_nEscape = kHuffmanRoot;
}

bool CHuffmanTree::getCode(unsigned short position, unsigned int& code, unsigned short& length) const {
  code = 0;
  length = 0;
  while (position != kHuffmanRoot) {
    unsigned short parent = m_aoNodes[position].nParent;
    if (parent == 0 || length == 32) return false;
    // Earlier bits move up, so the root-level bit, found last, ends in bit 0.
    code = (code << 1) | (m_aoNodes[parent].nChildOrByte == position ? 1u : 0u);
    ++length;
    position = parent;
  }
  return true;
}

unsigned short CHuffmanTree::add(unsigned char byte) {
  unsigned short n = m_nEscape;
  if (n == 0) return 0;
  unsigned short leaf;
  if (n == 1) {
    leaf = 1;
    m_aoNodes[1].nChildOrByte = byte;
    m_nEscape = 0;
  } else {
    m_aoNodes[n].nChildOrByte = static_cast<uint16_t>(n - 1);
    m_aoNodes[n].nWeight = 1;
    leaf = static_cast<unsigned short>(n - 1);
    m_aoNodes[leaf] = SHuffmanNode{n, byte, 0};
    // From an empty tree, 511 becomes an inner node, 510 the leaf and 509 the new escape leaf.
    m_aoNodes[n - 2] = SHuffmanNode{n, 0, 0};
    m_nEscape = static_cast<unsigned short>(n - 2);
  }
  setValNode(byte, leaf);
  return leaf;
}

void CHuffmanTree::settle(unsigned short position) {
  SHuffmanNode& moved = m_aoNodes[position];
  if (moved.nWeight & 1) {
    m_aoNodes[moved.nChildOrByte].nParent = position;
    m_aoNodes[moved.nChildOrByte - 1].nParent = position;
  } else if (moved.nWeight != 0) {
    setValNode(static_cast<unsigned char>(moved.nChildOrByte), position);
  }
}

unsigned short CHuffmanTree::makeLeader(unsigned short position) {
  uint32_t weight = m_aoNodes[position].nWeight;
  unsigned short leader = position;
  while (leader < kHuffmanRoot && m_aoNodes[leader + 1].nWeight == weight) ++leader;
  if (leader == position) return position;
  uint16_t byte = m_aoNodes[position].nChildOrByte;
  m_aoNodes[position].nChildOrByte = m_aoNodes[leader].nChildOrByte;
  m_aoNodes[leader].nChildOrByte = byte;
  settle(position);
  settle(leader);
  return leader;
}

unsigned short CHuffmanTree::slideNode(unsigned short position) {
  uint32_t weight = m_aoNodes[position].nWeight;
  unsigned short target = static_cast<unsigned short>(position + 1);
  if (weight & 1)
    while (target + 1 < kHuffmanRoot && weight > m_aoNodes[target + 1].nWeight) ++target;
  SHuffmanNode& low = m_aoNodes[position];
  SHuffmanNode& high = m_aoNodes[target];
  uint32_t highWeight = high.nWeight;
  uint16_t highChild = high.nChildOrByte;
  high.nWeight = low.nWeight;
  high.nChildOrByte = low.nChildOrByte;
  low.nWeight = highWeight;
  low.nChildOrByte = highChild;
  settle(target);
  settle(position);
  return target;
}

void CHuffmanTree::increment(unsigned short position) {
  unsigned short q = position;
  // The next position is then the leaf's own parent, whose odd weight cannot equal the leaf's, so
  // no leader is sought. For the first byte, leaf 510 goes from 0 to 2 and the root from 1 to 3.
  if (m_aoNodes[q].nParent == q + 1) {
    m_aoNodes[q].nWeight += 2;
    ++q;
  } else {
    q = makeLeader(q);
  }
  m_aoNodes[q].nWeight += 2;
  unsigned short parent = m_aoNodes[q].nParent;
  while (parent != 0) {
    while (q < kHuffmanRoot && m_aoNodes[q].nWeight > m_aoNodes[q + 1].nWeight) q = slideNode(q);
    // An inner node raised from 5 to 7 may swap with a leaf of 6; that leaf's count of 3 gives the
    // old parent the gain, so the climb goes on there. A leaf raised from 4 to 6 may swap with an
    // inner node of 5 and brings the gain to its new parent.
    q = (m_aoNodes[q].nWeight & 1) ? parent : m_aoNodes[q].nParent;
    m_aoNodes[q].nWeight += 2;
    parent = m_aoNodes[q].nParent;
  }
}
