// UI texts: a key's text comes from "ui.txt", then from the script programs' dialogue,
// then the key stands for itself; the kit's translator answers "$" keys only, refuses
// keys it would have to cut or narrow, and Latin-1 becomes UTF-8 within its buffer.
#include "core/Language.h"
#include "game/flow/Game.h"
#include "game/ui/menus/FlashTranslatorImpl.h"
#include "game/ui/menus/UILocalization.h"
#include "kits/vectorui/GMemoryHeap.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/ui/menus/ScaleformFixture.h"
#include "tools/OstrelWriter.h"

#include <string>

namespace {

class CUILocalizationTest : public CScaleformTest {
 protected:
  void SetUp() override {
    CScaleformTest::SetUp();
    m_eLanguage = currentLanguage;
    currentLanguage = eLanguageEnglish;
    OstrelVirtualMachine::init();
    m_oDisc.write("world/en/ui.txt",
                  "ui_yes, Yes\nui_accent, caf\xE9\nui_shared, From the menus\n$, dollar\n");
    COstrelWriter writer;
    writer.addInitFunction("level1");
    m_oDisc.write("world/level1.ostrel", writer.text());
    m_oDisc.write("world/en/level1.txt", "ui_script_only, From a script\nui_shared, From the script\n");
    FastString error;
    OstrelProgram* program = OstrelVirtualMachine::createProgram("level1", nullptr, error);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->loadDialogDatabase(error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    gUILocalization.vReleaseTranslator();
    gUILocalization.vUnloadDB();
    OstrelVirtualMachine::unloadProgramByName("level1");
    OstrelVirtualMachine::kill();
    currentLanguage = m_eLanguage;
    CScaleformTest::TearDown();
  }

  // What the translator answers for a text, or "<none>".
  std::string translate(FlashTranslatorImpl& translator, const std::u16string& key) {
    GFxTranslator::TranslateInfo info(key.c_str(), "field", GMemory::GetGlobalHeap());
    translator.Translate(&info);
    if (!info.IsResultSet()) return "<none>";
    std::string out;
    for (UPInt i = 0; i < info.GetResultLength(); ++i) out += static_cast<char>(info.GetResult()[i]);
    return out;
  }

  ELanguage m_eLanguage = eLanguageEnglish;
};

// The scripts' dialogue lookups (talk lines, cinematic dialogue, wall speakers, AI node
// texts) try the programs' own texts, then the game's menu database.
TEST_F(CUILocalizationTest, AScriptDialogueLookupReachesTheMenusDatabase) {
  CGameBase* previous = gGameBase;
  gGameBase = &gGame;
  ASSERT_TRUE(gUILocalization.bLoadDB("ui.txt"));
  const CDialogDatabaseEntry* onlyInUi = OstrelVirtualMachine::findDialogEntryByTag("ui_yes");
  ASSERT_NE(onlyInUi, nullptr);
  EXPECT_STREQ(static_cast<const char*>(onlyInUi->text), "Yes");
  const CDialogDatabaseEntry* shared = OstrelVirtualMachine::findDialogEntryByTag("ui_shared");
  ASSERT_NE(shared, nullptr);
  EXPECT_STREQ(static_cast<const char*>(shared->text), "From the script") << "the programs' texts come first";
  EXPECT_EQ(OstrelVirtualMachine::findDialogEntryByTag("ui_nowhere"), nullptr);
  gGameBase = previous;
}

TEST_F(CUILocalizationTest, TheDatabaseThenTheScriptsThenTheKeyItself) {
  // Before "ui.txt" is loaded only the scripts and the key answer.
  EXPECT_STREQ(gUILocalization.getLocalizedString("ui_shared"), "From the script");
  EXPECT_EQ(gUILocalization.poFindUIDatabaseEntry("ui_yes"), nullptr);
  ASSERT_TRUE(gUILocalization.bLoadDB("ui.txt"));
  EXPECT_TRUE(gUILocalization.bLoadDB("ui.txt")) << "a second load keeps the first";
  EXPECT_EQ(gUILocalization.getCount(), 4);

  struct {
    const char* szKey;
    const char* szText;
  } const cases[] = {
      {"ui_yes", "Yes"},
      {"UI_YES", "Yes"},  // keys match in any case
      {"ui_shared", "From the menus"},
      {"ui_script_only", "From a script"},
      {"ui_nowhere", "ui_nowhere"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(gUILocalization.getLocalizedString(c.szKey), c.szText) << c.szKey;
    EXPECT_STREQ(static_cast<const char*>(gUILocalization.szGetLocalizedString(c.szKey)), c.szText) << c.szKey;
  }
  const char* missing = "ui_nowhere";
  EXPECT_EQ(getLocalizedString(missing), missing) << "a key found nowhere is handed back itself";
  EXPECT_EQ(gUILocalization.getLocalizedString(nullptr), nullptr);
  EXPECT_STREQ(static_cast<const char*>(gUILocalization.szGetLocalizedString(nullptr)), "");
  const char* plain = "no key";
  EXPECT_EQ(gUILocalization.getTaggedLocalizedString(plain), plain);
  EXPECT_STREQ(gUILocalization.getTaggedLocalizedString("$ui_yes"), "Yes");
  ASSERT_NE(poFindUIDatabaseEntry("ui_yes"), nullptr);
  EXPECT_EQ(poFindUIDatabaseEntry("ui_script_only"), nullptr) << "only the database's own entries";

  gUILocalization.vUnloadDB();
  EXPECT_FALSE(gUILocalization.isLoaded());
  EXPECT_STREQ(gUILocalization.getLocalizedString("ui_shared"), "From the script");
  EXPECT_TRUE(gUILocalization.bLoadDB("ui.txt")) << "after an unload it loads again";
  EXPECT_STREQ(gUILocalization.getLocalizedString("ui_yes"), "Yes");
}

TEST_F(CUILocalizationTest, TheTranslatorAnswersDollarKeysOnly) {
  startKit();
  ASSERT_TRUE(gUILocalization.bLoadDB("ui.txt"));
  FlashTranslatorImpl* translator = new FlashTranslatorImpl(UILocalization::szDBFind);
  ASSERT_NE(translator, nullptr);
  EXPECT_EQ(translator->GetCaps(), 2u);
  struct {
    std::u16string szKey;
    const char* szResult;
  } const cases[] = {
      {u"$ui_yes", "Yes"},
      {u"$ui_nowhere", "ui_nowhere"},  // the key stands for itself, as everywhere
      {u"$ui_script_only", "From a script"},
      {u"", "<none>"},
      {u"$", "<none>"},                // one character is no key
      {u"Yes", "<none>"},              // not a key: the kit keeps its own text
      {u"\u0100\u0101", "<none>"},     // and is not narrowed to 8 bits
      {u"$ui_\u0179yes", "<none>"},    // a key narrowed would name another
  };
  for (const auto& c : cases)
    EXPECT_EQ(translate(*translator, c.szKey), c.szResult) << std::string(c.szKey.begin(), c.szKey.end());

  // 0xE9 comes back as the 16-bit character of the same value.
  GFxTranslator::TranslateInfo info(u"$ui_accent", "field", GMemory::GetGlobalHeap());
  translator->Translate(&info);
  ASSERT_TRUE(info.IsResultSet());
  EXPECT_EQ(std::u16string(info.GetResult(), info.GetResultLength()), u"caf\u00E9");

  // The longest key that fits the 512-character buffer is looked up; one more is refused.
  std::u16string longest = u"$" + std::u16string(FlashTranslatorImpl::kKeyChars - 2, u'k');
  EXPECT_EQ(translate(*translator, longest), std::string(FlashTranslatorImpl::kKeyChars - 2, 'k'));
  EXPECT_EQ(translate(*translator, longest + u"k"), "<none>");

  translator->vSetDBFindCallback(nullptr);
  EXPECT_EQ(translate(*translator, u"$ui_yes"), "<none>") << "without a lookup nothing is answered";
  translator->Release();
}

TEST_F(CUILocalizationTest, TheTranslatorIsMadeOnceAndGivenToTheLoader) {
  gUILocalization.vInitializeTranslator();
  EXPECT_EQ(gUILocalization.m_poTranslator, nullptr) << "without the kit there is nowhere to make it";
  startKit();
  gUILocalization.vInitializeTranslator();
  FlashTranslatorImpl* first = gUILocalization.m_poTranslator;
  ASSERT_NE(first, nullptr);
  gUILocalization.vInitializeTranslator();
  EXPECT_EQ(gUILocalization.m_poTranslator, first);
  EXPECT_EQ(loader->GetState(GFxState::State_Translator), static_cast<GFxState*>(first));
  gUILocalization.vReleaseTranslator();
  EXPECT_EQ(gUILocalization.m_poTranslator, nullptr);
}

TEST(UILocalizationUTF8Test, LatinOneBecomesUTF8WithinItsBuffer) {
  EXPECT_STREQ(UILocalization::convertAsciiToUTF8("abc"), "abc");
  EXPECT_STREQ(UILocalization::convertAsciiToUTF8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_STREQ(UILocalization::convertAsciiToUTF8("\xFF"), "\xC3\xBF");
  EXPECT_STREQ(UILocalization::convertAsciiToUTF8(nullptr), "");
  // 255 two-byte characters fill 510 bytes; the 256th source byte is not taken.
  const std::string wide(300, '\xE9');
  const std::string result = UILocalization::convertAsciiToUTF8(wide.c_str());
  EXPECT_EQ(result.size(), 510u);
  std::string expected;
  for (int i = 0; i < UILocalization::kUTF8SourceBytes; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(result, expected);
  EXPECT_EQ(std::string(UILocalization::convertAsciiToUTF8(std::string(400, 'a').c_str())).size(), 255u);
}

}  // namespace
