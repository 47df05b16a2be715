// A placed model, known by the name of the model it shows.
#pragma once

class CModelInstance {
 public:
  static const int kModelNameSize = 64;  // 63 characters and the terminator

  CModelInstance();
  // Copies the name into the field (a longer name is cut to it), so that the model of the
  // new name is looked up when next needed.
  void setModelName(const char* name);
  const char* getModelName() const { return m_szModelName; }

 private:
  char m_szModelName[kModelNameSize];
};
