// A binding of a script function to an event of its owner (an actor, trigger, cinematic
// or mission): the function's export key as text, the size of the argument block the
// function expects, and, once set up, what to call. Calling runs the function to its end
// at once; calls may nest up to 8 deep.
#pragma once

#include "core/String.h"

class CInStream;
class CStrList;

// The version of the stored form of an event binding.
const int kEventBaseBinaryFileVersion = 1;

class CEventBase {
 public:
  enum EBinding {
    eBindingUnresolved = 0,
    eBindingNothing = 1,
    eBindingFalse = 2,
    eBindingTrue = 3,
    eBindingNative = 4,
    eBindingVM = 5
  };
  static const int kCallStackDepth = 8;
  static const int kCallBufferBytes = 128;

  // While set, a function text that names no export is accepted unresolved.
  static bool allowLateBinding;

  explicit CEventBase(int argumentSize = 0);
  CEventBase(const CEventBase& other);
  CEventBase& operator=(const CEventBase& other);
  virtual ~CEventBase();
  // Resolves the binding from the text; false with the message when it cannot.
  virtual bool setup(String& error);
  // Binds directly to a VM code address (below 0x10000), a native reference, or nothing (0).
  virtual void setFunctionAddress(int address);

  // The function's export key, "true", "false" or empty; the binding becomes unresolved.
  void setData(const char* text);
  const DynamicString& getData() const { return m_data; }
  // The stored form: version 1, then the text padded to a multiple of 4. Another version
  // is fatal.
  void loadBinary(CInStream& stream);
  // The same for files that are outside input: false with the message (the version's, or
  // the stream ending inside the record), the binding left unresolved.
  bool loadBinary(CInStream& stream, String& error);

  // Calls the bound function with the caller's block of size bytes, which must be the
  // binding's argument size; the function's results come back in the block. A failure
  // with no error string is reported to the game when the script function's run failed.
  bool call(void* block, int size, String* error) const;
  // The two halves call uses: the block to fill (null with the message), then the run.
  // endCall removes the call from the event call stack.
  void* beginCall(String& error) const;
  bool processCall(String& error) const;
  void endCall() const;

  // The text names a function, being neither empty nor one of the constants "true" and
  // "false", that no loaded script exports: calling the binding would find nothing.
  bool namesMissingFunction() const;
  // When the text names a missing function, adds the warning that says so: the owner (a
  // prefix such as "Breaker 'Crate': ", or empty), the property's tag, the text, and where
  // (" (in <file>, line <n>)", or empty) the text was written. Every event binding that can
  // name a function warns in these words.
  void warnOfMissingFunction(const char* owner, const char* tag, const char* where, CStrList& warnings) const;

  int getBinding() const { return m_nBinding; }
  // Bound to nothing, to "false", or not yet resolved from an empty text: calling it
  // would do nothing.
  bool bindsNoFunction() const {
    return m_nBinding == eBindingNothing || m_nBinding == eBindingFalse ||
           (m_nBinding == eBindingUnresolved && m_data.isEmpty());
  }
  int getAddress() const { return m_nAddress; }
  int getArgumentSize() const { return m_nArgumentSize; }

 protected:
  bool resolve(String& error) const;
  bool callNative(int reference, void* block, int size, String& error) const;

  int m_nArgumentSize;
  DynamicString m_data;
  // Resolved lazily by the const calls too.
  mutable int m_nBinding;
  mutable int m_nAddress;
};
