// A texture reference: the file name the texture loads from.
#pragma once

class textureStruct {
 public:
  static const int kFileNameSize = 256;  // 255 characters and the terminator

  textureStruct();
  // Sets the file name; a longer name is cut to the field.
  void setName(const char* name);
  const char* getName() const { return m_szFileName; }

 private:
  char m_szFileName[kFileNameSize];
};
