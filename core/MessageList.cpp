/*
 * Loads a message file into one heap block and answers lookups from it by binary search. Loading
 * reads the header, passes over the messages once to measure them and again to copy them, then
 * sorts two parallel pointer arrays by key. Those arrays point into the block, so texts handed out
 * live only until the table is killed or loaded anew. All state is static to the file and has no
 * lock.
 */
#include "core/MessageList.h"

#include "core/Fatal.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"

#include <cstring>

namespace {

const char* tagList[kMaxMessages];
const char* textList[kMaxMessages];
int messageCount = 0;
char* memBlock = nullptr;
int doubleByteFlag = 0;
char doubleByteFont[256];

const int kFirstMessageLine = 7;

bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipWhite(CInStreamFile& stream) {
  while (isWhite(stream.peek())) stream.getChar();
}

// One pass over the messages from start to end: counts them and the bytes they need,
// and with a block stores them.
void readMessages(CInStreamFile& stream, const char* fileName, int start, int end, char* block, int blockSize,
                  int& count, int& bytes) {
  // Static buffers are shared by all calls, so two loads must not run at once.
  static char key[kMaxMessageLength];
  static char text[kMaxMessageLength];
  stream.seek(start, 0);
  count = 0;
  bytes = 0;
  for (int line = kFirstMessageLine;; ++line) {
    // Skipping white space before the end test keeps trailing blank lines from being read as
    // another message.
    skipWhite(stream);
    if (stream.tell() >= end) break;
    readString(stream, key, kMaxMessageLength, line);
    // The comma may be missing, but if present it must touch the key's closing quote: a space
    // before it leaves the comma for readString, which is fatal.
    if (stream.peek() == ',') stream.getChar();
    readString(stream, text, kMaxMessageLength, line);
    // Tested before storing, so message 1025 stops the load in the measuring pass, before the
    // arrays are written.
    if (count == kMaxMessages) GTFO("Too many messages in %s", fileName);
    int keySize = static_cast<int>(strlen(key)) + 1;
    int textSize = static_cast<int>(strlen(text)) + 1;
    if (block) {
      // The second pass reads what the first measured; a file that changed in between
      // must not write past the block.
      if (bytes + keySize + textSize > blockSize) GTFO("Error reading message file on line %d", line);
      memcpy(block + bytes, key, static_cast<size_t>(keySize));
      memcpy(block + bytes + keySize, text, static_cast<size_t>(textSize));
      tagList[count] = block + bytes;
      textList[count] = block + bytes + keySize;
    }
    // Both terminators count: "OK", "Yes" takes 3 + 4 = 7 bytes.
    bytes += keySize + textSize;
    ++count;
  }
}

// Exchange sort in strcmp order, the order messageLookup relies on; each tag moves together with
// its text.
void sortMessages() {
  for (int i = 0; i + 1 < messageCount; ++i)
    for (int j = i + 1; j < messageCount; ++j) {
      if (strcmp(tagList[i], tagList[j]) <= 0) continue;
      const char* tag = tagList[i];
      const char* text = textList[i];
      tagList[i] = tagList[j];
      textList[i] = textList[j];
      tagList[j] = tag;
      textList[j] = text;
    }
}

}  // namespace

bool initMessage(const char* fileName) {
  // The old table goes first, so a load that then returns false leaves the table empty.
  if (memBlock) killMessage();
  int length = dosFileLength("", fileName);
  if (length < 1) return false;
  CInStreamFile stream;
  if (!stream.open("", fileName, eFileModeText)) return false;
  int end = stream.tell() + length;

  char line[256];
  // Stays -1 if no number can be read, which the version check then rejects.
  int version = -1;
  doubleByteFlag = 0;
  doubleByteFont[0] = 0;
  stream.getLine(line, sizeof(line));
  stream.scanf("%d\n", &version);
  stream.getLine(line, sizeof(line));
  stream.scanf("%d\n", &doubleByteFlag);
  if (version != 0) GTFO("Unknown message file version");
  stream.getLine(line, sizeof(line));
  stream.scanf("\"%255[^\"]\"\n", doubleByteFont);
  int start = stream.tell();

  int count = 0, bytes = 0;
  readMessages(stream, fileName, start, end, nullptr, 0, count, bytes);
  memBlock = new char[bytes > 0 ? bytes : 1];
  if (!memBlock) GTFO("Out of memory");
  int stored = 0;
  // bytes is passed both as the size limit, by value, and as the counter that restarts at 0;
  // taking blockSize by reference would lose the limit.
  readMessages(stream, fileName, start, end, memBlock, bytes, stored, bytes);
  // Must be set before sorting, which takes its range from it.
  messageCount = stored;
  stream.close();
  sortMessages();
  return true;
}

void killMessage() {
  delete[] memBlock;
  memBlock = nullptr;
  messageCount = 0;
  doubleByteFlag = 0;
}

// With an empty table hi starts at -1, the loop is skipped and the caller's own pointer comes
// back.
const char* messageLookup(const char* key) {
  int lo = 0, hi = messageCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strcmp(key, tagList[mid]);
    if (c < 0) hi = mid - 1;
    else if (c > 0) lo = mid + 1;
    else return textList[mid];
  }
  return key;
}

void readString(CInStreamFile& stream, char* buffer, int size, int line) {
  skipWhite(stream);
  if (stream.getChar() != '"') GTFO("Error reading message file on line %d", line);
  int length = 0;
  for (;;) {
    int c = stream.getChar();
    if (c < 0x20) GTFO("Error reading message file on line %d", line);  // end of file included
    // Tested before escapes are decoded, so an escaped quote becomes text and does not end the
    // string.
    if (c == '"') break;
    if (c == '\\') {
      int escaped = stream.getChar();
      switch (escaped) {
        case 't': c = '\t'; break;
        case 'n': c = '\n'; break;
        case '\'': case '\\': case '"': c = escaped; break;
        default: GTFO("Unknown character excape sequence \\%c in message file on line %d", escaped < 0 ? '?' : escaped, line);
      }
    }
    // Keeps one byte for the terminator: with size 1024, the 1024th character is fatal.
    if (length >= size - 1) GTFO("Message too long on line %d", line);
    buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = 0;
}

int getMessageCount() { return messageCount; }
int getMessageDoubleByteFlag() { return doubleByteFlag; }
const char* getMessageDoubleByteFont() { return doubleByteFont; }
