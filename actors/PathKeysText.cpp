/*
 * Reads and writes the block of numbered keys for any path class, leaving the key's own properties
 * to the class through virtual calls. Writing puts the count first and then the keys in index
 * order. Reading peeks at each item, sizes the path when the count arrives, passes key blocks to
 * readKey() and checks at the block's end that the added keys were all given. A failure returns
 * false with a message in error, and changes already made to the path stay.
 */
#include "actors/PathKeysText.h"

#include "core/Array.h"
#include "core/String.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

const char* const IPathKeysText::kKeysBlockName = "Keys";

bool IPathKeysText::writeKeysBlock(CWriter& writer, String& error) {
  if (!writer.beginBlock(kKeysBlockName, error)) return false;
  const int keyCount = getKeyCount();
  int count = keyCount;
  if (!writer.write_int("KeyCount", &count, error)) return false;
  for (int i = 0; i < keyCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Key_%d", i);
    if (!writer.beginBlock(name, error) || !writeKey(i, writer, error) || !writer.endBlock(error)) return false;
  }
  return writer.endBlock(error);
}

bool IPathKeysText::readKeysBlock(const char* blockName, CReader& reader, int maxKeys, String& error) {
  if (!reader.beginBlock(blockName, error)) return false;
  // Which keys the block gave: a key the count adds but no block gives would stay at its
  // defaults, at the origin, and a key given twice hides such a gap. Keys the path held
  // before the count keep their values.
  Array<bool> given;
  // Number of keys the path had just before the count was applied; the gap check at the block's
  // end starts from this index.
  int held = 0;
  bool bCounted = false;
  DynamicString tag;
  for (;;) {
    const int kind = reader.peek(tag, error);
    if (kind == CReader::kItemProperty) {
      // A second count would cut off or add keys the blocks before it gave, unchecked.
      if (bCounted) {
        error.printf("KeyCount is given twice");
        return false;
      }
      bCounted = true;
      held = getKeyCount();
      int count = held;
      if (!reader.read_int("KeyCount", &count, error)) return false;
      // A count from the file is outside input: a negative or absurd one refuses the path
      // instead of sizing the key array from it.
      if (count < 0 || count > maxKeys) {
        error.printf("Invalid key count %d", count);
        return false;
      }
      // The path is resized before the key blocks are read, because their indices are checked
      // against getKeyCount(). A block "Key_4" therefore needs a count of at least 5, unless the
      // path already held that many keys.
      setKeyCount(count);
      given.n(count);
      for (int i = 0; i < count; ++i) given[i] = false;
    } else if (kind == CReader::kItemBlockStart) {
      int index = -1;
      // The prefix is compared with its case, and the number is parsed from the fifth character
      // on: "Key_12" gives index 12.
      if (std::strncmp(tag, "Key_", 4) != 0 || !CRWBase::parseTagNumber(static_cast<const char*>(tag) + 4, &index)) {
        error.printf("Unknown block '%s'", static_cast<const char*>(tag));
        return false;
      }
      if (index < 0 || index >= getKeyCount()) {
        error.printf("Invalid key block '%s'", static_cast<const char*>(tag));
        return false;
      }
      if (index < given.n() && given[index]) {
        error.printf("Key block '%s' is given twice", static_cast<const char*>(tag));
        return false;
      }
      if (index < given.n()) given[index] = true;
      if (!reader.beginBlock(tag, error)) return false;
      // The key's failure is collected in its own string so that the final message can put the key
      // number in front of it.
      DynamicString keyError;
      if (!readKey(index, reader, keyError)) {
        error.printf("Error reading key %d: %s", index, static_cast<const char*>(keyError));
        return false;
      }
      if (!reader.endBlock(error)) return false;
    } else if (kind == CReader::kItemBlockEnd) {
      // With 2 keys held and a count of 5, keys 2, 3 and 4 must each have had a block. A count at
      // or below the held number leaves nothing to check.
      for (int i = held; i < given.n(); ++i) {
        if (given[i]) continue;
        error.printf("KeyCount is %d but no block <Key_%d> gives key %d", given.n(), i, i);
        return false;
      }
      return reader.endBlock(error);
    } else {
      // A message already set by the reader is more precise, so the general one fills in just when
      // there is none.
      if (error.isEmpty()) error.printf("Unexpected end of the Keys block");
      return false;
    }
  }
}

bool IPathKeysText::readKey(int key, CReader& reader, String& error) {
  DynamicString tag;
  for (;;) {
    const int kind = reader.peek(tag, error);
    if (kind == CReader::kItemBlockStart) {
      error.printf("Unexpected sub-block");
      return false;
    }
    if (kind == CReader::kItemBlockEnd) return true;
    if (kind != CReader::kItemProperty) {
      if (error.isEmpty()) error.printf("Unexpected end of key %d", key);
      return false;
    }
    // peek() leaves the property unread, so readKeyProperty() has to consume it, even for a name
    // it skips; otherwise the loop would meet the same property again.
    if (!readKeyProperty(key, tag, reader, error)) return false;
  }
}

bool IPathKeysText::writeKeyPlace(CWriter& writer, const SKeyPlace& place, String& error) {
  return writer.write_String("keyName", place.poName, error) && writer.write_CVector("Position", place.poPosition, error) &&
         writer.write_CEulerAngles("Orient", place.poOrient, error);
}

bool IPathKeysText::readKeyPlace(const char* name, CReader& reader, const SKeyPlace& place, bool& bRead,
                                 String& error) {
  // A false return with bRead true means a bad value. A true return with bRead false means the
  // name is not one of these three, and the caller should try its own properties.
  bRead = true;
  if (strcasecmp(name, "keyName") == 0) return reader.read_String(name, place.poName, error);
  if (strcasecmp(name, "position") == 0) return reader.read_CVector(name, place.poPosition, error);
  if (strcasecmp(name, "orient") == 0) return reader.read_CEulerAngles(name, place.poOrient, error, true);
  bRead = false;
  return true;
}

bool IPathKeysText::bKeyHeld(const void* key, int index, String& error) {
  if (key) return true;
  error.printf("Invalid key %d", index);
  return false;
}
