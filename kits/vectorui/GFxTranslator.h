// The translator state: the kit asks it for the text to show in place of each text a
// movie shows. Texts are passed as 16-bit characters.
#pragma once

#include "kits/vectorui/GFxState.h"

class GMemoryHeap;

class GFxTranslator : public GFxState {
 public:
  // What GetCaps may answer (bits).
  enum TranslateCaps {
    Cap_ReceiveHtml = 1,            // keys come with their markup (this kit has none to send)
    Cap_StripTrailingNewLines = 2,  // line breaks at a key's end are dropped before asking
    Cap_CustomWordWrapping = 4,     // OnWordWrapping decides line breaks (not asked by this kit)
  };

  // One question: the key and, from the translator, the result.
  class TranslateInfo {
   public:
    const char16_t* GetKey() const { return m_szKey; }
    const char* GetInstanceName() const { return m_szInstanceName; }
    // The text to show (length in characters; -1: up to its terminator). The kit copies it.
    void SetResult(const char16_t* text, UPInt length = ~UPInt(0));
    bool IsResultSet() const { return m_bResultSet; }
    const char16_t* GetResult() const { return m_szResult; }
    UPInt GetResultLength() const { return m_nResultLength; }

    TranslateInfo(const char16_t* key, const char* instanceName, GMemoryHeap* heap);
    ~TranslateInfo();
    TranslateInfo(const TranslateInfo&) = delete;
    TranslateInfo& operator=(const TranslateInfo&) = delete;

   private:
    const char16_t* m_szKey;
    const char* m_szInstanceName;
    GMemoryHeap* m_poHeap;
    char16_t* m_szResult;
    UPInt m_nResultLength;
    bool m_bResultSet;
  };

  // A paragraph the kit would break into lines, for a translator that breaks them itself.
  struct LineFormatDesc {
    const char16_t* pParaText;
    UPInt ParaTextLen;
    UPInt ProposedWordWrapPoint;
  };

  GFxTranslator() : GFxState(State_Translator) {}
  virtual unsigned GetCaps() const { return 0; }
  virtual void Translate(TranslateInfo* translateInfo) {}
  virtual bool OnWordWrapping(LineFormatDesc*) { return false; }
};
