/*
 * Turns positions back into bytes through a table that starts as the identity and changes with
 * each byte written.
 */
#include "io/codecs/UnMoveToFront.h"

#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/MoveToFront.h"

void CUnMoveToFront::start() {
  for (int i = 0; i < 256; ++i) m_acTable[i] = static_cast<unsigned char>(i);
}

int CUnMoveToFront::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int position = in.peek();
    if (position == -1) return kCodecDone;
    if (position < -1) return kCodecFailed;
    int result = out.putChar(m_acTable[position]);
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
    // Input and table advance only after the write succeeds, so a full output repeats this
    // position.
    in.getChar();
    moveToFront(m_acTable, position);
  }
}
