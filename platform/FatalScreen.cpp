#include "platform/FatalScreen.h"

#include "core/Fatal.h"
#include "core/Language.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "framework/video/BinkVideo.h"
#include "platform/HomeButton.h"
#include "platform/Message.h"
#include "platform/ROMFont.h"
#include "platform/Startup.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

#include <cstdio>

OSThread* volatile gWiiLoadingThread = nullptr;
int homeButtonLast[4] = {0, 0, 0, 0};
const uint8_t alphaTable[kHomeIconFrames] = {
    16,  32,  64,  96,  128, 160, 200, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 200, 160, 128, 96,  64,  32,  16,
};

// The texts are Windows-1252; escapes are split where a letter would continue the hex.
const char wiiDiscOutMessage[kDiscMessageLanguages][64] = {
    "Please insert the \n%s disc.",      "Veuillez ins\xE9rer le disque \n%s.",
    "Inserisci il disco di \n%s.",       "Inserta el disco de \n%s.",
    "Bitte schiebe die \n%s-Disc ein.",  "Please insert the \n%s disc.",
    "Please insert the \n%s disc.",      "Voer de disk van \n%s in.",
    "Please insert the \n%s disc.",      "Please insert the \n%s disc.",
    "Please insert the \n%s disc.",      "Please insert the \n%s disc.",
    "Please insert the \n%s disc.",
};

#define RETRY_EN "The disc could not be read. Refer to the Wii Operations Manual for details."
const char wiiDiscRetryMessage[kDiscMessageLanguages][128] = {
    RETRY_EN,
    "Impossible de lire le disque. Veuillez vous r\xE9" "f\xE9rer au mode d'emploi Wii pour plus de d\xE9tails.",
    "Impossibile leggere il disco. Per maggiori informazioni, consulta il manuale di istruzioni della console Wii.",
    "No se puede leer el disco. Consulta el manual de instrucciones de la consola Wii para obtener m\xE1s "
    "informaci\xF3n.",
    "Diese Disc kann nicht gelesen werden. Bitte lies die Wii-Bedienungsanleitung, um weitere Informationen zu "
    "erhalten.",
    RETRY_EN,
    RETRY_EN,
    "De disk kan niet worden gelezen. Lees de Wii-handleiding voor meer informatie.",
    RETRY_EN,
    RETRY_EN,
    RETRY_EN,
    RETRY_EN,
    RETRY_EN,
};
#undef RETRY_EN

#define FATAL_EN                                                                                            \
  "An error has occurred.\n\nPress the EJECT Button, remove the disc, and turn off the power to the console. " \
  "Please read the Wii Operations Manual for further instructions."
const char wiiDiscFatalMessage[kDiscMessageLanguages][200] = {
    FATAL_EN,
    "Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et \xE9teignez la console. "
    "Veuillez vous r\xE9" "f\xE9rer au mode d'emploi Wii pour plus de d\xE9tails.",
    "Si \xE8 verificato un errore.\n\nPremi il pulsante EJECT, estrai il disco e spegni la console. Per maggiori "
    "informazioni, consulta il manuale di istruzioni della console Wii.",
    "Se ha producido un error.\n\nPulsa el Bot\xF3n EJECT, extrae el disco y apaga la consola. Consulta el manual "
    "de instrucciones de la consola Wii para obtener m\xE1s informaci\xF3n.",
    "Ein Fehler ist aufgetreten.\n\nDr\xFC" "cke den Ausgabeknopf, entnimm die Disc und schalte die Wii-Konsole "
    "aus. Bitte lies die Wii-Bedienungsanleitung, um weitere Informationen zu erhalten.",
    FATAL_EN,
    FATAL_EN,
    "Er is een fout opgetreden.\n\nDruk op de EJECT-knop, verwijder de disk en zet het Wii-systeem uit. Lees de "
    "Wii-handleiding voor meer informatie.",
    FATAL_EN,
    FATAL_EN,
    FATAL_EN,
    FATAL_EN,
    FATAL_EN,
};
#undef FATAL_EN

// The name on the disc's label, the same in every language.
const char wiiGameTitle[kDiscMessageLanguages][64] = {
    "Kelvane", "Kelvane", "Kelvane", "Kelvane", "Kelvane", "Kelvane", "Kelvane",
    "Kelvane", "Kelvane", "Kelvane", "Kelvane", "Kelvane", "Kelvane",
};

namespace {

const float kMessageWidthShare = 0.844f;
const int kHomeIconSize = 58;
const int kHomeIconX = 550;
const int kHomeIconY = 388;
const int kWideScreenWidth = 854;

// One synchronous read at a time: the result word is shared with the completion.
OSMutex s_readLock;
bool s_readLockReady = false;
volatile int bytesRead = 0;
volatile int s_readDone = 0;

void errorCheckCallback(int32_t result, DVDFileInfo*) {
  __atomic_store_n(&bytesRead, result, __ATOMIC_RELEASE);
  __atomic_store_n(&s_readDone, 1, __ATOMIC_RELEASE);
}

bool isFinalFailure(int state) {
  return state == kDVDCommandMotorStopped || state == kDVDCommandIgnored || state == kDVDCommandCanceled;
}

bool isErrorState(int state) {
  return state == kDVDStateNoDisk || state == kDVDStateWrongDisk || state == kDVDStateRetry ||
         state == kDVDStateFatalError;
}

int messageLanguage() {
  const int language = static_cast<int>(getCurrentLanguage());
  return language >= 0 && language < kDiscMessageLanguages ? language : 0;
}

// The disc screens draw and present only once the render device has its back end; before
// that they still wait for the drive and poll the buttons.
bool canDraw() { return APImode != 0; }

void drawMessages(const CMessage* messages, int count) {
  const float lineHeight = gROMFont->getLineHeight();
  const float top = (PIXY - lineHeight * (count + 4)) / 2.0f;
  gROMFont->m_nColor = 0xFFFFFFFF;
  gROMFont->m_fOpacity = 1.0f;
  for (int i = 0; i < count; ++i)
    if (messages[i].m_szText) gROMFont->drawStringC(PIXX / 2.0f, top + lineHeight * i, messages[i].m_szText);
}

// A HOME press shows the "not available" icon once through; a press while it shows does
// not start it again.
int stepHomeIcon(int iconFrame) {
  bool bPressed = false;
  for (int i = 0; i < 4; ++i) {
    homeButtonLast[i] = gController[i].m_nButtonLatch[kButtonHome];
    if (homeButtonLast[i]) bPressed = true;
  }
  if (bPressed && iconFrame == -1) iconFrame = 0;
  if (iconFrame < 0) return iconFrame;
  // The HOME-button menu loads the icon; this screen only shows it when it is there.
  if (CMini3D::isTextureInCache(&homeiconTextureRecord)) {
    CMini3D::texture(&homeiconTextureRecord, 0);
    CMini3D::setARGB(0x00FFFFFFu | static_cast<uint32_t>(alphaTable[iconFrame]) << 24);
    const int width = CMini3D::wideScreenFlag ? kHomeIconSize * PIXX / kWideScreenWidth : kHomeIconSize;
    const int source[4] = {0, 0, kHomeIconSize, kHomeIconSize};
    const int destination[4] = {kHomeIconX, kHomeIconY, width, kHomeIconSize};
    CMini3D::drawSprite(source, destination, 0);
  }
  ++iconFrame;
  return iconFrame >= kHomeIconFrames ? -1 : iconFrame;
}

}  // namespace

void reportError(const char* text) {
  OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, text);
}

int wiiDVDRetry(const char* message, int state) {
  // A movie or another renderer may have drawn last; the screen starts from known states.
  CMini3D::setValidStates();
  gROMFont->m_fScale = 1.0f;
  gROMFont->m_nShadowColor = 0;
  gROMFont->m_nColor = 0xFFFFFFFF;
  CStrList lines;
  wrapText(message ? message : "", lines, kMessageWidthShare * PIXX);
  const int count = lines.getCount();
  if (count == 0) GTFO("Empty message passed to wiiDVDRetry");
  CMessage* messages = new CMessage[count];
  if (messages == nullptr) GTFO("Out of memory!");
  for (int i = 0; i < count; ++i) messages[i].setText(lines[i]);
  wiiEndThreadedLoadIndicator();

  int iconFrame = -1;
  int driveState = kDVDStateIdle;
  do {
    checkTheDamnResetButton2();
    if (driveState == kDVDStateFatalError) checkDVDStatusCode(kDVDStateFatalError);
    const bool bQuickClear = getQuickClear();
    setQuickClear(true);
    CMini3D::setFog(0, 0, 0, 0.0f, 1.0f, 1.0f);
    CMini3D::clear(1);
    drawMessages(messages, count);
    pollControls();
    iconFrame = stepHomeIcon(iconFrame);
    CMini3D::toggle();
    setQuickClear(bQuickClear);
    driveState = DVDGetDriveStatus();
  } while (driveState == state || driveState == kDVDStateBusy);

  delete[] messages;
  return driveState;
}

bool checkDVDStatusCode(int state) {
  OSThread* loadingThread = gWiiLoadingThread;
  if (loadingThread != nullptr && loadingThread != OSGetCurrentThread()) return false;
  bool bWrongDisc = false;
  bool bPaused = false;
  if (isErrorState(state)) {
    if (canDraw()) wiiReInit(false);
    if (gSoundBase) gSoundBase->pause(true, true);
    if (gBink) MoviePause(gBink, 1);
    bPaused = true;
  }
  const int language = messageLanguage();
  for (;;) {
    checkTheDamnResetButton2();
    if (gSoundBase) gSoundBase->process(videoDeltaT);
    if (state == kDVDStateNoDisk || state == kDVDStateWrongDisk) {
      char text[sizeof wiiDiscOutMessage[0] + sizeof wiiGameTitle[0]];
      std::snprintf(text, sizeof text, wiiDiscOutMessage[language], wiiGameTitle[language]);
      if (state == kDVDStateWrongDisk) bWrongDisc = true;
      state = wiiDVDRetry(text, state);
    } else if (state == kDVDStateRetry) {
      state = wiiDVDRetry(wiiDiscRetryMessage[language], state);
    } else if (state == kDVDStateFatalError) {
      reportError(wiiDiscFatalMessage[language]);
    } else {
      if (bPaused && gSoundBase) gSoundBase->pause(false, true);
      if (gBink) MoviePause(gBink, 0);
      if (gGameBase) gGameBase->postDiskErrorFunction();
      return bWrongDisc;
    }
  }
}

void pollDVDStatus() {
  const int state = DVDGetDriveStatus();
  if (isErrorState(state)) checkDVDStatusCode(state);
}

namespace {

int checkedDiscRead(DVDFileInfo* file, void* buffer, int length, int offset);

}  // namespace

int errorCheckDVDRead(DVDFileInfo* file, void* buffer, int length, int offset) {
  // While a level is prepared under the render lock, the loading thread draws during the
  // preparing thread's reads: the lock is let go for the read's length, before the read's
  // own lock is taken (the loading thread takes them in the other order).
  const bool bPause = gWiiLoadingThread != nullptr && gWiiLoadingThread != OSGetCurrentThread();
  const int held = bPause ? CMini3D::pauseRenderLock() : 0;
  const int result = checkedDiscRead(file, buffer, length, offset);
  CMini3D::resumeRenderLock(held);
  return result;
}

namespace {

int checkedDiscRead(DVDFileInfo* file, void* buffer, int length, int offset) {
  if (!s_readLockReady) {
    OSInitMutex(&s_readLock);
    s_readLockReady = true;
  }
  OSLockMutex(&s_readLock);
  __atomic_store_n(&bytesRead, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&s_readDone, 0, __ATOMIC_RELEASE);
  bool bFailed = false;
  length &= ~31;
  if (DVDGetDriveStatus() == kDVDStateWrongDisk) checkDVDStatusCode(kDVDStateWrongDisk);
  if (DVDGetDriveStatus() == kDVDStateNoDisk) checkDVDStatusCode(kDVDStateNoDisk);
  if (!DVDReadAsyncPrio(file, buffer, length, offset, errorCheckCallback, 2)) {
    OSUnlockMutex(&s_readLock);
    return -1;
  }
  for (;;) {
    int state = DVDGetCommandBlockStatus(&file->cb);
    const int driveState = DVDGetDriveStatus();
    if (state == kDVDCommandWaiting && driveState != kDVDCommandWaiting && driveState != kDVDStateBusy &&
        driveState != kDVDStateIdle)
      state = driveState;
    // Progress states need no handling; running the episode's end for each poll would
    // call the game's postDiskErrorFunction thousands of times per read.
    if (state != kDVDCommandEnd && state != kDVDCommandBusy && state != kDVDCommandWaiting &&
        checkDVDStatusCode(state))
      bFailed = true;
    if (state == kDVDStateWrongDisk || state == kDVDStateNoDisk || state == kDVDCommandCanceled) {
      DVDDumpWaitingQueue();
      bFailed = true;
    }
    // A request that ended in failure never reaches the end state: stop at it too.
    if (isFinalFailure(state) || state == kDVDCommandFatalError) {
      bFailed = true;
      break;
    }
    if (state == kDVDCommandEnd && __atomic_load_n(&s_readDone, __ATOMIC_ACQUIRE)) break;
    OSYieldThread();
  }
  // A read that failed is left without waiting for its completion, which may still store
  // its result: the word is read as the completion writes it.
  const int nRead = __atomic_load_n(&bytesRead, __ATOMIC_ACQUIRE);
  if (nRead != length) bFailed = true;
  const int result = bFailed ? -1 : nRead;
  OSUnlockMutex(&s_readLock);
  return result;
}

}  // namespace
