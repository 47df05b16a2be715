/*
 * Covers the file layer beneath the sound kit: the resolver that turns a name into an open disc
 * file, and the deferred and blocking hooks that read and close it. Open() asks the file-info
 * hooks about one folder after another and keeps the result in one of 32 shared entries, which the
 * descriptor points to through hFile. Reads then go through the hook with that descriptor, and
 * closing gives the entry back. The two hooks close differently: the deferred one counts opens,
 * while the blocking one frees the entry at the first close.
 */
#include "tests/platform/sound/SoundTestDisc.h"

#include "platform/Startup.h"
#include "platform/sound/IOHookBlocking.h"
#include "platform/sound/IOHookDeferred.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Kept at file scope because the hook that fills it is a plain function without a context
// argument. It must be cleared before each search.
std::vector<std::string> s_vecAsked;

// Returning false reports the file as not found, which sends the resolver on to the next folder.
bool recordName(SFileInfo* info) {
  s_vecAsked.push_back(info->name);
  return false;
}

// Every step of the resolver's search, with no file found.
std::vector<std::string> searchFor(const char* name) {
  s_vecAsked.clear();
  resetGetFileInfoHooks();
  addGetFileInfoHook(recordName);
  AkFileDesc descriptor = {};
  bool bSync = true;
  AKRESULT eResult = wwiseFileResolver.Open(name, AK_OpenModeRead, nullptr, bSync, descriptor);
  resetGetFileInfoHooks();
  // The marker can't equal a list of paths, so a search that unexpectedly succeeds fails the
  // caller's comparison.
  return eResult == AK_Fail ? s_vecAsked : std::vector<std::string>{"<found>"};
}

// Finds the file as usual and then marks it as compressed, so that only the mark can be the reason
// for a refusal.
bool compressedResolver(SFileInfo* info) {
  if (!getLocalFileInfo(info)) return false;
  info->compression = 2;
  return true;
}

class SoundFileIOTest : public CSoundTest {
 protected:
  AKRESULT open(const char* name, AkFileDesc& descriptor) {
    bool bSync = true;
    return wwiseFileResolver.Open(name, AK_OpenModeRead, nullptr, bSync, descriptor);
  }
  // One deferred read; the result the hook returned, which its callback must agree with.
  AKRESULT read(AkFileDesc& descriptor, uint64_t position, uint32_t size, std::vector<uint8_t>& out) {
    // The 64 extra bytes and the 0xEE fill reveal a write past the request, or into a buffer that
    // should have stayed untouched.
    out.assign(size + 64, 0xEE);
    AkAsyncIOTransferInfo transfer = {};
    transfer.uFilePosition = position;
    transfer.uRequestedSize = size;
    transfer.uBufferSize = size;
    transfer.pBuffer = out.data();
    // The callback is a function pointer and can't capture anything, so the fixture travels in the
    // cookie.
    transfer.pCookie = this;
    transfer.pCallback = [](AkAsyncIOTransferInfo* done, AKRESULT result) {
      static_cast<SoundFileIOTest*>(done->pCookie)->m_eCallbackResult = result;
    };
    // This value stands for "callback not called". A read that fails before it starts may leave it
    // so, and only a callback that disagrees with the returned result is turned into
    // AK_InvalidParameter.
    m_eCallbackResult = AK_NotInitialized;
    AkIoHeuristics heuristics = {0.0f, 50};
    AKRESULT eResult = wwiseIOHookDeferred.Read(descriptor, heuristics, transfer);
    if (eResult != m_eCallbackResult && m_eCallbackResult != AK_NotInitialized) return AK_InvalidParameter;
    return eResult;
  }
  AKRESULT m_eCallbackResult = AK_NotInitialized;
};

TEST_F(SoundFileIOTest, FilesAreLookedForInTheLanguageThenPlatformThenEnglishFolder) {
  std::string language = kWwiseLanguageNames[getInitialLanguage()];
  EXPECT_EQ(searchFor("Init.bnk"), (std::vector<std::string>{
                                       "sound\\GeneratedSoundBanks\\Wii\\" + language + "\\Init.bnk",
                                       "sound\\GeneratedSoundBanks\\Wii\\Init.bnk",
                                       "sound\\GeneratedSoundBanks\\Wii\\English(US)\\Init.bnk"}));
  AkFileDesc descriptor = {};
  bool bSync = true;
  s_vecAsked.clear();
  addGetFileInfoHook(recordName);
  // A file opened by number takes the same three folders, and its name is built from the number,
  // here with .wav.
  EXPECT_EQ(wwiseFileResolver.Open(42ul, AK_OpenModeRead, nullptr, bSync, descriptor), AK_Fail);
  resetGetFileInfoHooks();
  ASSERT_EQ(s_vecAsked.size(), 3u);
  EXPECT_EQ(s_vecAsked[1], "sound\\GeneratedSoundBanks\\Wii\\42.wav");
}

// The language is read once per process: this case runs in a fresh one set to German.
TEST_F(SoundFileIOTest, WithTheGameInGermanTheGermanFolderComesFirst) {
  setenv("GAME_LANGUAGE", "2", 1);
  // The variable is set before the child process starts, so the child inherits it. The child
  // reports through its exit code, because a failed expectation inside it would not reach this
  // process.
  EXPECT_EXIT(
      {
        std::vector<std::string> asked = searchFor("Init.bnk");
        bool bOrder = asked.size() == 3 && asked[0] == "sound\\GeneratedSoundBanks\\Wii\\German\\Init.bnk" &&
                      asked[1] == "sound\\GeneratedSoundBanks\\Wii\\Init.bnk" &&
                      asked[2] == "sound\\GeneratedSoundBanks\\Wii\\English(US)\\Init.bnk";
        _exit(bOrder ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Removed again so that processes started by later tests don't inherit German.
  unsetenv("GAME_LANGUAGE");
}

TEST_F(SoundFileIOTest, AFileOpenedTwiceSharesItsEntryUntilTheLastClose) {
  AkFileDesc first = {}, second = {};
  ASSERT_EQ(open("Global.bnk", first), AK_Success);
  ASSERT_EQ(open("Global.bnk", second), AK_Success);
  EXPECT_EQ(first.hFile, second.hFile);
  // hFile is the resolver's entry itself, which lets the test watch the open count and the name.
  // An empty name marks a free entry.
  SResolverEntry* poEntry = static_cast<SResolverEntry*>(first.hFile);
  EXPECT_EQ(poEntry->m_nOpenCount, 2);
  EXPECT_EQ(first.iFileSize, static_cast<int64_t>(writeSoundBank("Global.bnk", globalBankEvents()).size()));
  EXPECT_EQ(first.deviceID, 0);
  wwiseIOHookDeferred.Close(first);
  EXPECT_STRNE(poEntry->m_oInfo.name, "");
  wwiseIOHookDeferred.Close(second);
  EXPECT_STREQ(poEntry->m_oInfo.name, "");
}

TEST_F(SoundFileIOTest, The33rdOpenFileFindsNoEntry) {
  std::vector<AkFileDesc> open32(32);
  // All 33 files exist, so the last open can fail only because the 32 entries are taken.
  for (int n = 0; n < 33; ++n) m_disc.write(std::string(kSoundBankFolder) + std::to_string(n) + ".wav", "x");
  for (int n = 0; n < 32; ++n) ASSERT_EQ(open((std::to_string(n) + ".wav").c_str(), open32[n]), AK_Success);
  AkFileDesc extra = {};
  EXPECT_EQ(open("32.wav", extra), AK_Fail);
  for (AkFileDesc& descriptor : open32) wwiseIOHookBlocking.Close(descriptor);
  EXPECT_EQ(open("32.wav", extra), AK_Success);
}

TEST_F(SoundFileIOTest, ACompressedFileIsRefused) {
  resetGetFileInfoHooks();
  addGetFileInfoHook(compressedResolver);
  AkFileDesc descriptor = {};
  EXPECT_EQ(open("Global.bnk", descriptor), AK_Fail);
  resetGetFileInfoHooks();
}

TEST_F(SoundFileIOTest, ALongReadGoesThroughTheBounceBufferInDiscSteps) {
  std::string bytes = patternBytes(40010);
  m_disc.write(std::string(kSoundBankFolder) + "Long.wav", bytes);
  AkFileDesc descriptor = {};
  ASSERT_EQ(open("Long.wav", descriptor), AK_Success);
  int nReads = DVDHostGetReadCount();
  std::vector<uint8_t> out;
  EXPECT_EQ(read(descriptor, 0, 40010, out), AK_Success);
  EXPECT_EQ(m_eCallbackResult, AK_Success);
  // The first read brings 32768 bytes and leaves 7242. Disc lengths are multiples of 32, so the
  // second asks for 7264, and the 22 bytes too many must not reach the caller.
  EXPECT_EQ(DVDHostGetReadCount() - nReads, 2);
  EXPECT_EQ(DVDHostGetLastReadLength(), 7264);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 40010), bytes);
  EXPECT_EQ(out[40010], 0xEE);  // nothing past the request
  // A read from inside the file.
  EXPECT_EQ(read(descriptor, 33000, 100, out), AK_Success);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 100), bytes.substr(33000, 100));
  wwiseIOHookDeferred.Close(descriptor);
}

TEST_F(SoundFileIOTest, EmptyPastTheEndAndFailedReadsFailWithoutHanging) {
  m_disc.write(std::string(kSoundBankFolder) + "Small.wav", patternBytes(100));
  AkFileDesc descriptor = {};
  ASSERT_EQ(open("Small.wav", descriptor), AK_Success);
  std::vector<uint8_t> out;
  EXPECT_EQ(read(descriptor, 0, 0, out), AK_Fail);
  // 64 + 64 = 128 goes past the 100 bytes of the file. The request is refused as a whole and not
  // shortened to what is left.
  EXPECT_EQ(read(descriptor, 64, 64, out), AK_Fail);
  EXPECT_EQ(read(descriptor, 100, 1, out), AK_Fail);
  EXPECT_EQ(out[0], 0xEE);
  // Each fault is set up right before the read it is meant for; the successful read at the end
  // shows that none is left over and that the descriptor survived the failures.
  DVDHostInjectReadFault(kDVDHostFaultEmpty, 0, 1);
  EXPECT_EQ(read(descriptor, 0, 100, out), AK_Fail);
  EXPECT_EQ(m_eCallbackResult, AK_Fail);
  DVDHostInjectReadFault(kDVDHostFaultFail, kDVDCommandFatalError, 1);
  EXPECT_EQ(read(descriptor, 0, 100, out), AK_Fail);
  DVDHostInjectReadFault(kDVDHostFaultRefuse, 0, 1);
  EXPECT_EQ(read(descriptor, 0, 100, out), AK_Fail);
  // While this global is set, reads fail. It has to be cleared before the last read and for the
  // tests that follow.
  gShouldNotHitTheDisk = 1;
  EXPECT_EQ(read(descriptor, 0, 100, out), AK_Fail);
  gShouldNotHitTheDisk = 0;
  EXPECT_EQ(read(descriptor, 0, 100, out), AK_Success);
  wwiseIOHookDeferred.Close(descriptor);
}

TEST_F(SoundFileIOTest, TheBlockingHookReadsWholeRequestsAndClosesAtOnce) {
  m_disc.write(std::string(kSoundBankFolder) + "Small.wav", patternBytes(100));
  AkFileDesc descriptor = {}, again = {};
  ASSERT_EQ(open("Small.wav", descriptor), AK_Success);
  ASSERT_EQ(open("Small.wav", again), AK_Success);
  char buffer[64];
  AkIoHeuristics heuristics = {0.0f, 50};
  AkIOTransferInfo transfer = {10, 20, 20};
  EXPECT_EQ(wwiseIOHookBlocking.Read(descriptor, heuristics, buffer, transfer), AK_Success);
  EXPECT_EQ(std::string(buffer, 20), patternBytes(100).substr(10, 20));
  // 90 + 20 = 110 is past the end at 100, and the blocking hook refuses it whole as well.
  AkIOTransferInfo pastEnd = {90, 20, 20};
  EXPECT_EQ(wwiseIOHookBlocking.Read(descriptor, heuristics, buffer, pastEnd), AK_Fail);
  EXPECT_EQ(wwiseIOHookBlocking.Write(descriptor, heuristics, buffer, transfer), AK_Fail);
  wwiseIOHookBlocking.Close(descriptor);
  // The file was opened twice but closed once, and the entry is already free, so the other
  // descriptor now points to an entry without a file.
  EXPECT_STREQ(static_cast<SResolverEntry*>(again.hFile)->m_oInfo.name, "");
}

TEST_F(SoundFileIOTest, TheDeviceDescriptionFollowsTheStreamingDevice) {
  AkDeviceDesc description;
  wwiseIOHookDeferred.GetDeviceDesc(description);
  // The streaming device is created by the engine's start-up, so before it the description is
  // empty.
  EXPECT_EQ(description.deviceID, AK_INVALID_DEVICE_ID);
  EXPECT_FALSE(description.bCanRead || description.bCanWrite);
  EXPECT_EQ(description.uStringSize, 0u);
  startEngine();
  wwiseIOHookDeferred.GetDeviceDesc(description);
  EXPECT_EQ(description.deviceID, 0);
  EXPECT_TRUE(description.bCanRead && description.bCanWrite);
  // The eight letters of "Deferred" and the terminator.
  EXPECT_EQ(description.uStringSize, 9u);
  EXPECT_EQ(std::u16string(description.szDeviceName), u"Deferred");
  wwiseIOHookBlocking.GetDeviceDesc(description);
  EXPECT_EQ(std::u16string(description.szDeviceName), u"Blocking");
  AkFileDesc descriptor = {};
  EXPECT_EQ(wwiseIOHookDeferred.GetBlockSize(descriptor), 32u);
  gSound->kill();
  wwiseIOHookDeferred.GetDeviceDesc(description);
  EXPECT_EQ(description.deviceID, AK_INVALID_DEVICE_ID);
}

}  // namespace
