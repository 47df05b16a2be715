// The UI text database "ui.txt": every text the menus and the HUD show is one of its keys,
// written "$" and the key in the movies and in the game's code. The kit's translator
// (FlashTranslatorImpl) asks it for the text of each "$" key a movie shows; game code asks
// it directly through the lookup functions below.
//
// A key is looked up in the database, then among the script programs' dialogue entries;
// a key found in neither stands for itself, so a screen shows its keys rather than
// nothing when "ui.txt" is missing.
#pragma once

#include "core/DialogDatabase.h"
#include "core/String.h"
#include "platform/sound/HSoundInstance.h"

class FlashTranslatorImpl;

class UILocalization : public CDialogDatabase {
 public:
  // convertAsciiToUTF8 converts at most this many bytes of its text (each takes at most
  // two in UTF-8).
  static constexpr int kUTF8SourceBytes = 255;

  UILocalization();
  // Releases the translator and unloads the database.
  ~UILocalization();

  static UILocalization& getInstance();

  // Loads the database once: true when it is loaded (a database file that is missing
  // loads empty); false when it could not be read, leaving it unloaded.
  bool bLoadDB(const char* name);
  // Stops the database's playing sound and empties it.
  void vUnloadDB();
  bool isLoaded() const { return m_bLoaded; }

  // Creates the translator (in the kit's memory) and hands it to the kit's loader, once.
  // Needs the kit.
  void vInitializeTranslator();
  // Lets go of the translator; the kit's loader keeps its own reference until the kit's
  // next rebuild.
  void vReleaseTranslator();

  // The text of a key (without "$"), shared with its owner; the key itself when no
  // source has it; the empty text for a null key.
  FastString szGetLocalizedString(const char* key) const;
  // The same as characters: the database's or the script entry's text (valid while its
  // owner holds it), or the key pointer itself. Null for a null key.
  const char* getLocalizedString(const char* key) const;
  // A text beginning with "$" is a key: its text; any other text is returned as it is.
  const char* getTaggedLocalizedString(const char* text) const;
  // The database's entry of a key while the database is loaded; null otherwise.
  const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* key) const;

  // The translator's lookup: the text of a key in the global database.
  static const char* szDBFind(const char* key);
  // Latin-1 to UTF-8 in one static buffer that the next call overwrites: the first
  // kUTF8SourceBytes bytes of the text (an empty text for null).
  static char* convertAsciiToUTF8(const char* text);

  FlashTranslatorImpl* m_poTranslator;  // owned reference, null when none
  HSoundInstance m_oVoice;              // a sound of the database that is playing
  bool m_bLoaded;
};

extern UILocalization gUILocalization;

// Shorthands of the global database's lookups.
const char* getLocalizedString(const char* key);
const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* key);
