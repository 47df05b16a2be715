/*
 * Codes bytes against a table that carries over from one convertData call to the next until start
 * resets it; after start, the bytes 3 3 0 come out as 3 0 1.
 */
#include "io/codecs/MoveToFront.h"

#include "io/InStream.h"
#include "io/OutStream.h"

#include <cstring>

void moveToFront(unsigned char* table, int position) {
  unsigned char value = table[position];
  std::memmove(table + 1, table, position);
  table[0] = value;
}

void CMoveToFront::start() {
  for (int i = 0; i < 256; ++i) m_acTable[i] = static_cast<unsigned char>(i);
}

int CMoveToFront::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int c = in.peek();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    int position = static_cast<int>(static_cast<const unsigned char*>(std::memchr(m_acTable, c, 256)) - m_acTable);
    int result = out.putChar(static_cast<unsigned char>(position));
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
    // Taken only once its position is out, so a full output leaves byte and table unchanged for
    // the next call.
    in.getChar();
    moveToFront(m_acTable, position);
  }
}
