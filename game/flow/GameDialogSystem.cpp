#include "game/flow/GameDialogSystem.h"

#include "core/Fatal.h"
#include "game/ui/menus/UILocalization.h"

#include <cstdio>

CGameDialogSystem gDialogSystem;
CGameDialogSystem* gpDialogSystem = &gDialogSystem;

void CGameDialogBox::reset() {
  void* owner = m_pOwner;
  *this = CGameDialogBox();
  m_pOwner = owner;
}

void CGameDialogBox::close() {
  if (!m_bInUse) return;
  reset();
  if (gDialogSystem.m_nOpenCount > 0) --gDialogSystem.m_nOpenCount;
}

void CGameDialogBox::setActivateDelayTime(float t) {
  if (m_eState != eState_New) return;
  m_fActivateDelay = t;
  m_eState = eState_Waiting;
}

void CGameDialogBox::setTitle(const char* text) {
  snprintf(m_szTitle, sizeof m_szTitle, "%s", UILocalization::convertAsciiToUTF8(text != nullptr ? text : ""));
}

void CGameDialogBox::setBody(const char* text) {
  snprintf(m_szBody, sizeof m_szBody, "%s", UILocalization::convertAsciiToUTF8(text != nullptr ? text : ""));
}

void CGameDialogBox::addDialogOption(const char* text, GameDialogCallback callback, int value) {
  if (m_nOptionCount >= kMaxOptions) {
    REDTEXT("general", "CGameDialogBox::addDialogOption addDialogOption Failed. No Free Options Max %d", kMaxOptions);
    return;
  }
  CGameDialogBoxOption& option = m_aoOptions[m_nOptionCount];
  snprintf(option.m_szText, sizeof option.m_szText, "%s",
           UILocalization::convertAsciiToUTF8(text != nullptr ? text : ""));
  option.m_pCallback = callback;
  option.m_nValue = value;
  if (m_pSelectedOption == nullptr) m_pSelectedOption = &option;
  ++m_nOptionCount;
}

CGameDialogBox* CGameDialogSystem::pCreateDialogBox(const char* title, const char* body, EDialogPriority priority,
                                                    void* owner) {
  for (CGameDialogBox& box : m_aoBoxes) {
    if (box.m_bInUse) continue;
    ++m_nOpenCount;
    box.reset();
    box.setTitle(title);
    box.setBody(body);
    box.m_ePriority = priority;
    box.m_pOwner = owner;
    box.m_bInUse = true;
    return &box;
  }
  REDTEXT("general", "CGameDialogSystem::pCreateDialogBox No free dialogs! Max %d", kMaxDialogs);
  return nullptr;
}
