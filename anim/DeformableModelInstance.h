// A skinned, animated model instance, known by the name of the model it shows.
#pragma once

class CDeformableModelInstance {
 public:
  static const int kModelNameSize = 80;  // 79 characters and the terminator

  CDeformableModelInstance();
  // Copies the name into the field (a longer name is cut to it), so that the model of the
  // new name is set up when next needed.
  void setModelName(const char* name);
  const char* getModelName() const { return m_szModelName; }

 private:
  char m_szModelName[kModelNameSize];
};
