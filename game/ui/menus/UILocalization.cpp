/*
 * Turns text keys into display strings through one global object. Lookups try the loaded database,
 * then the script machine's dialogue entries, and at last give the key back. Movies take the same
 * path: the translator gets szDBFind, which always asks gUILocalization. The database and the
 * translator are set up and dropped independently, one guarded by m_bLoaded and the other by its
 * null pointer.
 */
#include "game/ui/menus/UILocalization.h"

#include "game/ui/menus/FlashTranslatorImpl.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GFxLoader.h"
#include "script/OstrelVirtualMachine.h"

UILocalization gUILocalization;

UILocalization::UILocalization() : m_poTranslator(nullptr), m_bLoaded(false) {}

UILocalization::~UILocalization() {
  vReleaseTranslator();
  vUnloadDB();
}

UILocalization& UILocalization::getInstance() { return gUILocalization; }

// Once loaded, a call with another name returns true without reading it; vUnloadDB has to come
// first. After a failure the flag stays false, so the next call tries again.
bool UILocalization::bLoadDB(const char* name) {
  if (m_bLoaded) return true;
  DynamicString error;
  m_bLoaded = load(name, error);
  return m_bLoaded;
}

void UILocalization::vUnloadDB() {
  if (!m_bLoaded) return;
  // The voice plays a sound of this database, so it is stopped and released before freeMemory
  // takes the data away.
  if (m_oVoice.isActive()) m_oVoice.stop(true, false);
  m_oVoice.release();
  freeMemory();
  m_bLoaded = false;
}

void UILocalization::vInitializeTranslator() {
  // Without a loader nothing is created, so the call can be repeated once the loader exists.
  if (m_poTranslator != nullptr || loader == nullptr) return;
  m_poTranslator = new FlashTranslatorImpl(szDBFind);
  if (m_poTranslator != nullptr) loader->SetState(GFxState::State_Translator, m_poTranslator);
}

void UILocalization::vReleaseTranslator() {
  if (m_poTranslator != nullptr) m_poTranslator->Release();
  // The null pointer lets vInitializeTranslator create a new translator later.
  m_poTranslator = nullptr;
}

const char* UILocalization::getLocalizedString(const char* key) const {
  if (key == nullptr) return nullptr;
  const CDialogDatabaseEntry* entry = m_bLoaded ? find(key) : nullptr;
  if (entry == nullptr) entry = OstrelVirtualMachine::findDialogEntryByTag(key);
  // The key stands for itself: handing back its own pointer keeps the result valid for as
  // long as the caller's text, where a copy made here would die with this call.
  return entry != nullptr ? static_cast<const char*>(entry->text) : key;
}

// Repeats the search order of getLocalizedString in its own code, so a change to one must be made
// in both.
FastString UILocalization::szGetLocalizedString(const char* key) const {
  FastString text;
  if (key == nullptr) return text;
  const CDialogDatabaseEntry* entry = m_bLoaded ? find(key) : nullptr;
  if (entry == nullptr) entry = OstrelVirtualMachine::findDialogEntryByTag(key);
  if (entry != nullptr) return FastString(entry->text);
  text = key;
  return text;
}

const char* UILocalization::getTaggedLocalizedString(const char* text) const {
  // "$ui_aar_006" is looked up as "ui_aar_006". If no source has it, the result is text + 1, so
  // the key shows without its "$".
  if (text != nullptr && text[0] == '$') return getLocalizedString(text + 1);
  return text;
}

const CDialogDatabaseEntry* UILocalization::poFindUIDatabaseEntry(const char* key) const {
  return m_bLoaded && key != nullptr ? find(key) : nullptr;
}

const char* UILocalization::szDBFind(const char* key) { return gUILocalization.getLocalizedString(key); }

char* UILocalization::convertAsciiToUTF8(const char* text) {
  // Every source byte takes at most two: the buffer holds the longest result whole.
  static char s_szUTF8[2 * kUTF8SourceBytes + 1];
  int at = 0;
  for (int i = 0; text != nullptr && text[i] != 0 && i < kUTF8SourceBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      s_szUTF8[at++] = static_cast<char>(c);
    } else {
      // The top two bits go in the lead byte and the low six in the second: 0xE9 becomes 0xC3
      // 0xA9.
      s_szUTF8[at++] = static_cast<char>(0xC0 | (c >> 6));
      s_szUTF8[at++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  s_szUTF8[at] = 0;
  return s_szUTF8;
}

const char* getLocalizedString(const char* key) { return gUILocalization.getLocalizedString(key); }

const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* key) { return gUILocalization.poFindUIDatabaseEntry(key); }
