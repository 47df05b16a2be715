#include "game/flow/SaveFile.h"

SSlot gActiveSlot;
SSaveFile gSaveFile;

void SSlot::reset(bool bResetOptions) {
  m_bInUse = 0;
  m_bDamaged = 0;
  m_bHasState = 0;
  m_tmSaved = tm();
  m_oPersistentData.resetData();
  if (bResetOptions) m_oOptions.reset();
  m_nVersion = kCurrentSaveVersion;
}
