// A list of at most N values in a fixed pool of N nodes: no allocation after construction.
// Nodes in use form a doubly linked list, most recently added first; the rest sit on a free
// list. Callers tell that the list is full by an empty free list, and walk it from the
// first node (most recent) or the last (least recent).
#pragma once

template <class T>
struct SHeapNode {
  T value;
  SHeapNode* prev;
  SHeapNode* next;
};

template <class T>
class Heap {
 public:
  virtual ~Heap() {}
  virtual int maxSize() const = 0;
  // Takes a free node and links it at the front; null when none is free. The caller
  // fills its value.
  virtual SHeapNode<T>* _add() = 0;
  // Unlinks a node in use and gives it back to the free list.
  virtual void _remove(SHeapNode<T>* node) = 0;

  SHeapNode<T>* getFirst() const { return m_poFirst; }
  SHeapNode<T>* getLast() const { return m_poLast; }
  bool isFull() const { return m_poFree == nullptr; }
  int getCount() const { return m_nCount; }

 protected:
  SHeapNode<T>* m_poFree = nullptr;
  SHeapNode<T>* m_poFirst = nullptr;
  SHeapNode<T>* m_poLast = nullptr;
  int m_nCount = 0;
};

template <class T, int N>
class StaticHeap : public Heap<T> {
 public:
  StaticHeap() {
    for (int i = 0; i < N; ++i) {
      m_aoNodes[i].prev = nullptr;
      m_aoNodes[i].next = i + 1 < N ? &m_aoNodes[i + 1] : nullptr;
    }
    this->m_poFree = &m_aoNodes[0];
  }
  ~StaticHeap() override { removeAll(); }
  StaticHeap(const StaticHeap&) = delete;
  StaticHeap& operator=(const StaticHeap&) = delete;

  int maxSize() const override { return N; }

  SHeapNode<T>* _add() override {
    SHeapNode<T>* node = this->m_poFree;
    if (!node) return nullptr;
    this->m_poFree = node->next;
    node->prev = nullptr;
    node->next = this->m_poFirst;
    if (this->m_poFirst) this->m_poFirst->prev = node;
    else this->m_poLast = node;
    this->m_poFirst = node;
    ++this->m_nCount;
    return node;
  }

  void _remove(SHeapNode<T>* node) override {
    if (node->prev) node->prev->next = node->next;
    else this->m_poFirst = node->next;
    if (node->next) node->next->prev = node->prev;
    else this->m_poLast = node->prev;
    node->prev = nullptr;
    node->next = this->m_poFree;
    this->m_poFree = node;
    --this->m_nCount;
  }

  void removeAll() {
    while (this->m_poFirst) _remove(this->m_poFirst);
  }

 private:
  SHeapNode<T> m_aoNodes[N];
};
