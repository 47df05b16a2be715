// A binary min-heap over small item indices kept in an array the caller owns, for searches
// over grids: every move tells the item its slot (through the order's place), so an open
// item whose key falls can be moved up where it stands instead of being searched for.
//
// The order is any object with
//   bool before(T a, T b) const;   // a pops before b
//   void place(int slot, T item);  // writes items[slot] = item and remembers the slot
// Nothing here allocates; the caller makes the array large enough for every item it may
// push (a grid search pushes each cell at most once).
#pragma once

template <class T, class TOrder>
void slotHeapMoveUp(T* items, int slot, TOrder& order) {
  const T item = items[slot];
  while (slot > 0) {
    const int parent = (slot - 1) / 2;
    if (!order.before(item, items[parent])) break;
    order.place(slot, items[parent]);
    slot = parent;
  }
  order.place(slot, item);
}

template <class T, class TOrder>
void slotHeapMoveDown(T* items, int count, int slot, TOrder& order) {
  const T item = items[slot];
  for (;;) {
    int child = 2 * slot + 1;
    if (child >= count) break;
    if (child + 1 < count && order.before(items[child + 1], items[child])) ++child;
    if (!order.before(items[child], item)) break;
    order.place(slot, items[child]);
    slot = child;
  }
  order.place(slot, item);
}

// Appends the item and moves it up; count grows by one.
template <class T, class TOrder>
void slotHeapPush(T* items, int& count, T item, TOrder& order) {
  const int slot = count++;
  order.place(slot, item);
  slotHeapMoveUp(items, slot, order);
}

// Takes the first item off (the heap must not be empty); count shrinks by one. The
// popped item's slot is not rewritten: the caller marks it off the heap.
template <class T, class TOrder>
T slotHeapPop(T* items, int& count, TOrder& order) {
  const T best = items[0];
  const int last = --count;
  if (last > 0) {
    order.place(0, items[last]);
    slotHeapMoveDown(items, count, 0, order);
  }
  return best;
}
