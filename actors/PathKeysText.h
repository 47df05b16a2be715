// The "Keys" block that placed paths keep in the level text: after the path's own
// properties, "KeyCount" and then one block "Key_<n>" per key holding that key's
// properties. A path class implements the four key operations; the block's reading and
// writing are the same for every path.
#pragma once

class CReader;
class CWriter;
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
  ~IPathKeysText() = default;
};
