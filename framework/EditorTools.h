// The editor tools object: the engine's message box.
#pragma once

class CEditorTools {
 public:
  virtual ~CEditorTools() = default;

  // Formats the message (at most 2,047 characters) and shows it in the message box until
  // the player dismisses it. Without a render device there is nothing to draw on and
  // nothing to dismiss it with, so the box is skipped.
  virtual void error(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The text of the last message, for whoever draws the box.
  const char* szGetLastError() const { return m_szLastError; }

 private:
  char m_szLastError[2048] = {};
};

extern CEditorTools gEd;
extern bool gNonInteractiveMode;
