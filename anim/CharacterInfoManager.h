// Every loaded character info, in one table of 64, found by name (any case).
#pragma once

class CCharacterInfo;
class CInStream;
class CStrList;
class String;

extern const char* const kCharacterInfoDirectory;

class CCharacterInfoManager {
 public:
  static const int kMaxInfos = 64;

  CCharacterInfoManager() = default;
  ~CCharacterInfoManager() { kill(); }

  // The listed info of that name or of the name stored in its file, else the one read
  // from "data" (extension ".cib"); with animation names, its table built for them. Null
  // with the reason: the table full, the file missing or bad, or the table not built (the
  // info then stays listed).
  static CCharacterInfo* getCharacterInfo(const char* name, const char** animationNames, int animationCount,
                                          String& error, CStrList& messages);
  // Lists a packaged info unless its name is listed; a full table or a bad chunk is fatal.
  static void packageHandler__cib(int, const char* name, CInStream& stream);
  // Destroy every info.
  static void kill();
  static void reset() { kill(); }
  static int getCount() { return infoCount; }

 private:
  static CCharacterInfo* findByName(const char* name);
  static CCharacterInfo* newInfo();

  static CCharacterInfo* infoList[kMaxInfos];
  // The name each info was asked for (its file name), beside the name its file stores.
  static char requestedNames[kMaxInfos][80];
  static int infoCount;
};

extern CCharacterInfoManager theCharacterInfoManager;
