// State shared by the block text reader and writer, the grammar's limits, and the text
// forms of the value types stored in block text properties.
//
// A reading conversion (readText_*) reads one decoded value from a stream; a writing
// conversion (writeText_*) writes one raw value to a stream, which the writer encodes
// afterwards. They know nothing of tags, quoting or escapes. All return true or false
// and replace the error text on failure; a few successful ones leave a warning in it.
#pragma once

class CInStream;
class COutStream;
class String;
class CVector;
class CEulerAngles;
class CActor;
class CTextDepotTag;
class CEventCommand;
class CEventCondition;
class CModelInstance;
class CDeformableModelInstance;
class textureStruct;
class CKeyFramedARGB;
template <class T> class CEntityHandle;

class CRWBase {
 public:
  static const int kMaxDepth = 16;      // open entries (blocks; in the writer the property)
  static const int kMaxTagLength = 64;  // tag characters
  static const int kMaxLineLength = 2047;  // item text or value line, as stored
  static const int kLineBufferSize = kMaxLineLength + 1;

  CRWBase();
  virtual ~CRWBase();

  // "A".."Z", "a".."z", "0".."9", "_", "-", ".", "[", "]".
  static bool isTagChar(int c);
  // Not null, 1 to 64 characters, all tag characters.
  static bool isValidTag(const char* tag);
  // The same over a counted text that need not be terminated.
  static bool isValidTag(const char* tag, int length);

  // The text of the stream's first line into text (capacity characters and a
  // terminator); an empty or ended stream gives the empty text.
  static bool readText_cstring(CInStream& in, char* text, int capacity, String& error);
  static bool readText_String(CInStream& in, String* value, String& error);
  static bool readText_int(CInStream& in, int* value, String& error);
  static bool readText_unsigned(CInStream& in, unsigned int* value, String& error);
  static bool readText_float(CInStream& in, float* value, String& error, bool bWrap);
  static bool readText_bool(CInStream& in, bool* value, String& error);
  static bool readText_CTextDepotTag(CInStream& in, CTextDepotTag* value, String& error);
  static bool readText_HActor(CInStream& in, CEntityHandle<CActor>* value, String& error);
  static bool readText_CVector(CInStream& in, CVector* value, String& error);
  // Heading, pitch and bank in degrees.
  static bool readText_CEulerAngles(CInStream& in, CEulerAngles* value, String& error, bool bWrap);
  static bool readText_CEventCommand(CInStream& in, CEventCommand* value, String& error);
  static bool readText_CEventCondition(CInStream& in, CEventCondition* value, String& error);
  // Model names longer than the instance's name field are refused.
  static bool readText_CModelInstance(CInStream& in, CModelInstance* value, String& error);
  static bool readText_CDFMInstance(CInStream& in, CDeformableModelInstance* value, String& error);
  static bool readText_textureStruct(CInStream& in, textureStruct* value, String& error);
  static bool readText_CKeyFramedARGB(CInStream& in, CKeyFramedARGB* value, String& error);

  static bool writeText_cstring(COutStream& out, const char* text, String& error);
  static bool writeText_String(COutStream& out, const String* value, String& error);
  static bool writeText_int(COutStream& out, const int* value, String& error);
  static bool writeText_unsigned(COutStream& out, const unsigned int* value, String& error);
  // "%g"; negative zero as "0". Non-finite values are written as the C library spells them.
  static bool writeText_float(COutStream& out, const float* value, String& error);
  static bool writeText_bool(COutStream& out, const bool* value, String& error);
  static bool writeText_CTextDepotTag(COutStream& out, const CTextDepotTag* value, String& error);
  static bool writeText_HActor(COutStream& out, const CEntityHandle<CActor>* value, String& error);
  // Non-finite components: zero is written and a warning left; the result stays true.
  static bool writeText_CVector(COutStream& out, const CVector* value, String& error);
  static bool writeText_CEulerAngles(COutStream& out, const CEulerAngles* value, String& error);
  static bool writeText_CEventCommand(COutStream& out, const CEventCommand* value, String& error);
  static bool writeText_CEventCondition(COutStream& out, const CEventCondition* value, String& error);
  static bool writeText_CModelInstance(COutStream& out, const CModelInstance* value, String& error);
  static bool writeText_CDFMInstance(COutStream& out, const CDeformableModelInstance* value, String& error);
  static bool writeText_textureStruct(COutStream& out, const textureStruct* value, String& error);
  static bool writeText_CKeyFramedARGB(COutStream& out, const CKeyFramedARGB* value, String& error);

  // A float in "%g" form with negative zero as "0", into a buffer of at least 256 bytes.
  static void formatFloat(char* buffer, float f);
  // "%d" of value without the formatter: the same digits.
  static void formatInt(char* buffer, long long value);
  // A whole number in the form "%d" reads (white space, an optional sign, decimal digits),
  // refused with a message when it has no digit, lies outside least..most, or is followed
  // by anything but white space: a number the type cannot hold is never taken wrapped.
  static bool parseWholeNumber(const char* text, long long least, long long most, long long* value, String& error);
  // The number that ends a tag after its prefix (the "12" of "Key_12") in that form, within
  // an int; false, without a message, for any other text.
  static bool parseTagNumber(const char* text, int* number);

 protected:
  void pushName(const char* name, int length);
  void popName();

  char m_blockNames[kMaxDepth][kMaxTagLength + 1];
  int m_depth;
  bool m_propertyOpen;
  bool m_failed;
};
