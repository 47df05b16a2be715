// The table of localised texts the player sees (fatal reports, disc and save messages,
// button names). One message file per language is loaded at start-up; any code turns a
// key into the current text with messageLookup, and a key not in the table stands for
// itself, so literal text can pass through the same call.
//
// The file: six header lines (free text, the version "0", free text, the double-byte
// flag, free text, the double-byte font name in double quotes), then one message per
// line: "key", "text" with the escapes \t \n \' \\ \". Keys and texts hold at most 1023
// characters, the file at most 1024 messages. Format faults are fatal.
#pragma once

class CInStreamFile;

const int kMaxMessages = 1024;
const int kMaxMessageLength = 1024;  // buffer size: 1023 characters and the terminator

// Loads the file into an empty table; false when it is missing or empty.
bool initMessage(const char* fileName);
void killMessage();
// The text of key, or key itself when the table has no such key (case matters).
const char* messageLookup(const char* key);
// One quoted string into buffer (size bytes); line is the line number for errors.
void readString(CInStreamFile& stream, char* buffer, int size, int line);

int getMessageCount();
int getMessageDoubleByteFlag();
const char* getMessageDoubleByteFont();
