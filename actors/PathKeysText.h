// The "Keys" block that placed paths keep in the level text: after the path's own
// properties, "KeyCount" and then one block "Key_<n>" per key holding that key's
// properties. A path class implements the four key operations; the block's reading and
// writing are the same for every path.
#pragma once

class CEulerAngles;
class CReader;
class CVector;
class CWriter;
class DynamicString;
class String;

class IPathKeysText {
 public:
  virtual int getKeyCount() const = 0;
  // Destroys keys from the last down to the count, or initialises new ones up to it.
  virtual void setKeyCount(int count) = 0;
  // One key property by name (any case); unknown names are skipped.
  virtual bool readKeyProperty(int key, const char* name, CReader& reader, String& error) = 0;
  virtual bool writeKey(int key, CWriter& writer, String& error) = 0;

  // The block named blockName (already peeked, not yet opened). A key count below 0 or
  // above maxKeys, a key block outside the keys, an unknown block or a sub-block inside a
  // key refuses the path with its message.
  bool readKeysBlock(const char* blockName, CReader& reader, int maxKeys, String& error);
  bool writeKeysBlock(CWriter& writer, String& error);
  // The properties of one key block up to its end, which is left for the caller.
  bool readKey(int key, CReader& reader, String& error);

  // The block's name (matched in any case on reading).
  static const char* const kKeysBlockName;

 protected:
  // What every path's key holds, whatever else its kind adds: its name, position and
  // orientation, written first and read by the same keys on every path.
  struct SKeyPlace {
    DynamicString* poName;
    CVector* poPosition;
    CEulerAngles* poOrient;
  };
  static bool writeKeyPlace(CWriter& writer, const SKeyPlace& place, String& error);
  // Reads the property when it is one of the place's (bRead tells); false on a value the
  // property cannot take.
  static bool readKeyPlace(const char* name, CReader& reader, const SKeyPlace& place, bool& bRead, String& error);
  // False with the reason for a key index the path does not hold (key is null).
  static bool bKeyHeld(const void* key, int index, String& error);

  ~IPathKeysText() = default;
};
