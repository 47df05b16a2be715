// A slow reference for the remote heap, written the plain way: blocks in a std::map by
// address, free blocks in a textbook red-black tree of their own (nil node, the recursive
// best-fit search, insert and delete as in the usual textbook). Which of two equal free
// blocks is handed out follows that tree's shape, so a heap whose every offset agrees
// with it over long scripts keeps the same tree, whatever it does to find its way
// through it faster.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

class CReferenceRemoteHeap {
 public:
  CReferenceRemoteHeap(int size, int alignment, int maxBlocks)
      : m_nSize(size), m_nAlignment(alignment), m_nMaxBlocks(maxBlocks), m_nFreeBytes(size) {
    m_nodes.push_back(SNode{});  // nil: black, no links
    m_blocks[0] = SReferenceBlock{size, false, newNode(0, size)};
    insert(m_blocks[0].nNode);
  }

  // The offset of the block handed out, or -1.
  int64_t alloc(int request) {
    if (request <= 0 || request > m_nSize || request > m_nFreeBytes || m_nRoot == 0) return -1;
    int64_t rounded = (static_cast<int64_t>(request) + m_nAlignment - 1) / m_nAlignment * m_nAlignment;
    if (rounded > m_nSize) return -1;
    int size = static_cast<int>(rounded);
    int best = 0;
    int bestSize = INT32_MAX;
    search(m_nRoot, size, best, bestSize);
    if (best == 0) return -1;
    uint32_t offset = m_nodes[best].nOffset;
    auto it = m_blocks.find(offset);
    auto next = std::next(it);
    bool bNextFree = next != m_blocks.end() && !next->second.bUsed;
    int rest = bestSize - size;
    if (rest > 0 && !bNextFree && static_cast<int>(m_blocks.size()) >= m_nMaxBlocks) return -1;
    remove(best);
    it->second = SReferenceBlock{size, true, 0};
    m_nFreeBytes -= size;
    if (rest > 0) {
      int merged = rest;
      if (bNextFree) {
        remove(next->second.nNode);
        merged += next->second.nSize;
        m_blocks.erase(next);
      }
      uint32_t at = offset + static_cast<uint32_t>(size);
      m_blocks[at] = SReferenceBlock{merged, false, newNode(at, merged)};
      insert(m_blocks[at].nNode);
    }
    return offset;
  }

  void free(uint32_t offset) {
    auto it = m_blocks.find(offset);
    if (it == m_blocks.end() || !it->second.bUsed) return;
    m_nFreeBytes += it->second.nSize;
    auto next = std::next(it);
    if (next != m_blocks.end() && !next->second.bUsed) {
      remove(next->second.nNode);
      it->second.nSize += next->second.nSize;
      m_blocks.erase(next);
    }
    if (it != m_blocks.begin()) {
      auto prev = std::prev(it);
      if (!prev->second.bUsed) {
        remove(prev->second.nNode);
        prev->second.nSize += it->second.nSize;
        m_blocks.erase(it);
        it = prev;
      }
    }
    it->second.bUsed = false;
    it->second.nNode = newNode(it->first, it->second.nSize);
    insert(it->second.nNode);
  }

  int freeBytes() const { return m_nFreeBytes; }
  int blockCount() const { return static_cast<int>(m_blocks.size()); }

 private:
  struct SNode {
    uint32_t nOffset = 0;
    int nKey = 0;
    int nParent = 0;
    int nLeft = 0;
    int nRight = 0;
    bool bRed = false;
  };
  struct SReferenceBlock {
    int nSize;
    bool bUsed;
    int nNode;  // its node in the free tree while free
  };

  int newNode(uint32_t offset, int key) {
    SNode node;
    node.nOffset = offset;
    node.nKey = key;
    if (m_spareNodes.empty()) {
      m_nodes.push_back(node);
      return static_cast<int>(m_nodes.size()) - 1;
    }
    int index = m_spareNodes.back();
    m_spareNodes.pop_back();
    m_nodes[index] = node;
    return index;
  }

  SNode& at(int index) { return m_nodes[static_cast<size_t>(index)]; }

  // Best fit: a node becomes the best when it fits and is smaller than the best so far (a
  // later equal one does not replace it); the left side only when the node is larger than
  // asked, the right side only when it is smaller than the best.
  void search(int node, int size, int& best, int& bestSize) {
    if (node == 0) return;
    int key = at(node).nKey;
    if (key >= size && key < bestSize) {
      best = node;
      bestSize = key;
    }
    if (key > size) search(at(node).nLeft, size, best, bestSize);
    if (key < bestSize) search(at(node).nRight, size, best, bestSize);
  }

  void rotate(int x, bool bLeft) {
    int y = bLeft ? at(x).nRight : at(x).nLeft;
    int inner = bLeft ? at(y).nLeft : at(y).nRight;
    (bLeft ? at(x).nRight : at(x).nLeft) = inner;
    if (inner != 0) at(inner).nParent = x;
    at(y).nParent = at(x).nParent;
    if (at(x).nParent == 0)
      m_nRoot = y;
    else if (x == at(at(x).nParent).nLeft)
      at(at(x).nParent).nLeft = y;
    else
      at(at(x).nParent).nRight = y;
    (bLeft ? at(y).nLeft : at(y).nRight) = x;
    at(x).nParent = y;
  }

  void insert(int z) {
    int y = 0;
    for (int x = m_nRoot; x != 0; x = at(z).nKey < at(x).nKey ? at(x).nLeft : at(x).nRight) y = x;
    at(z).nParent = y;
    if (y == 0)
      m_nRoot = z;
    else if (at(z).nKey < at(y).nKey)
      at(y).nLeft = z;
    else
      at(y).nRight = z;
    at(z).bRed = true;
    while (at(at(z).nParent).bRed) {
      int parent = at(z).nParent;
      int grand = at(parent).nParent;
      bool bLeft = parent == at(grand).nLeft;
      int uncle = bLeft ? at(grand).nRight : at(grand).nLeft;
      if (at(uncle).bRed) {
        at(parent).bRed = false;
        at(uncle).bRed = false;
        at(grand).bRed = true;
        z = grand;
        continue;
      }
      if (z == (bLeft ? at(parent).nRight : at(parent).nLeft)) {
        z = parent;
        rotate(z, bLeft);
      }
      at(at(z).nParent).bRed = false;
      at(at(at(z).nParent).nParent).bRed = true;
      rotate(at(at(z).nParent).nParent, !bLeft);
    }
    at(m_nRoot).bRed = false;
  }

  void transplant(int u, int v) {
    int parent = at(u).nParent;
    if (parent == 0)
      m_nRoot = v;
    else if (u == at(parent).nLeft)
      at(parent).nLeft = v;
    else
      at(parent).nRight = v;
    at(v).nParent = parent;
  }

  void remove(int z) {
    int y = z;
    bool bRemovedRed = at(y).bRed;
    int x;
    if (at(z).nLeft == 0) {
      x = at(z).nRight;
      transplant(z, x);
    } else if (at(z).nRight == 0) {
      x = at(z).nLeft;
      transplant(z, x);
    } else {
      y = at(z).nRight;
      while (at(y).nLeft != 0) y = at(y).nLeft;
      bRemovedRed = at(y).bRed;
      x = at(y).nRight;
      if (at(y).nParent == z) {
        at(x).nParent = y;
      } else {
        transplant(y, x);
        at(y).nRight = at(z).nRight;
        at(at(y).nRight).nParent = y;
      }
      transplant(z, y);
      at(y).nLeft = at(z).nLeft;
      at(at(y).nLeft).nParent = y;
      at(y).bRed = at(z).bRed;
    }
    if (!bRemovedRed) removeFixup(x);
    m_spareNodes.push_back(z);
    at(0) = SNode{};
  }

  void removeFixup(int x) {
    while (x != m_nRoot && !at(x).bRed) {
      int parent = at(x).nParent;
      bool bLeft = x == at(parent).nLeft;
      int w = bLeft ? at(parent).nRight : at(parent).nLeft;
      if (at(w).bRed) {
        at(w).bRed = false;
        at(parent).bRed = true;
        rotate(parent, bLeft);
        w = bLeft ? at(parent).nRight : at(parent).nLeft;
      }
      int nearChild = bLeft ? at(w).nLeft : at(w).nRight;
      int farChild = bLeft ? at(w).nRight : at(w).nLeft;
      if (!at(nearChild).bRed && !at(farChild).bRed) {
        at(w).bRed = true;
        x = parent;
        continue;
      }
      if (!at(farChild).bRed) {
        at(nearChild).bRed = false;
        at(w).bRed = true;
        rotate(w, !bLeft);
        w = bLeft ? at(parent).nRight : at(parent).nLeft;
      }
      at(w).bRed = at(parent).bRed;
      at(parent).bRed = false;
      at(bLeft ? at(w).nRight : at(w).nLeft).bRed = false;
      rotate(parent, bLeft);
      x = m_nRoot;
    }
    at(x).bRed = false;
  }

  int m_nSize;
  int m_nAlignment;
  int m_nMaxBlocks;
  int m_nFreeBytes;
  int m_nRoot = 0;
  std::vector<SNode> m_nodes;
  std::vector<int> m_spareNodes;
  std::map<uint32_t, SReferenceBlock> m_blocks;
};
