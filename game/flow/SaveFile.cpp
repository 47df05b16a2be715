#include "game/flow/SaveFile.h"

SSlot gActiveSlot;

void SSlot::reset(bool) {
  m_bInUse = 0;
  m_bDamaged = 0;
  m_bHasState = 0;
  m_nVersion = kCurrentSaveVersion;
}
