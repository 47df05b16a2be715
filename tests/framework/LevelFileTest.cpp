// The level file: accepted versions, limits, every refusal with its message, and that a
// refused level leaves nothing loaded.
#include "core/StrList.h"
#include "entity/EntityHandleBase.h"
#include "framework/cinematics/Cinemat.h"
#include "sdk/os/OSHost.h"
#include "tests/framework/LevelFixture.h"
#include "tools/LevelWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The count must not be negative: the cast would turn it into a huge size.
std::string repeat(char c, int count) { return std::string(static_cast<size_t>(count), c); }

// Keeps the order of the names, so a test can reach the actor of names[1] as level.actors[1] and
// give it properties.
SLevelWriterText levelWithActors(std::vector<std::string> names) {
  SLevelWriterText level;
  for (const std::string& name : names) level.actors.push_back({name, "CRecordingActor", {}});
  return level;
}

struct SLevelCase {
  const char* label;
  std::string text;
  // Compared whole with the reason taken out of the error, so even a blank at the end of the text
  // counts.
  const char* error;  // null: the level loads
  int actors;         // after the load
};

// Most limits come as a pair, with the longest accepted value and the first refused one. Texts the
// writer can produce come from writeLevelText; the malformed ones are written out by hand or cut
// from its output.
std::vector<SLevelCase> levelCases() {
  std::vector<SLevelCase> cases;
  cases.push_back({"only a version", "version = 19\n", nullptr, 0});
  cases.push_back({"oldest version", "version = 9\n", nullptr, 0});
  // Versions 9 to 19 load, so 8 and 20 are the nearest refused ones on either side.
  cases.push_back({"too old", "version = 8\n", "This level uses level version 8, which we don't support anymore!.", 0});
  cases.push_back({"too new", "version = 20\n",
                   "Invalid level version number: 20, current version is 19.(You probably have an old .exe)", 0});
  cases.push_back({"two actors", writeLevelText(levelWithActors({"A", "B"})), nullptr, 2});
  cases.push_back({"32-character name", writeLevelText(levelWithActors({repeat('n', 32)})), nullptr, 1});
  // A valid actor stands before the bad one, so the expected count of 0 also shows that the actor
  // already read is dropped.
  cases.push_back({"33-character name", writeLevelText(levelWithActors({"A", repeat('n', 33)})),
                   "Actor name-length (nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn) too long expected 32 found 33 characters. ", 0});
  SLevelWriterText unknownClass;
  unknownClass.actors.push_back({"A", "CNoSuchClass", {}});
  cases.push_back({"unknown class", writeLevelText(unknownClass),
                   "Can't create actor of (CNoSuchClass) class type. Can't create entity of unknown class type: CNoSuchClass", 0});
  cases.push_back({"unknown property", "version = 19\nbogus = 1\n", "Unrecognized property-tag (bogus)", 0});
  // This text has no version line, yet the message is about the block: a missing version is not
  // what gets it refused.
  cases.push_back({"unknown block", "<bogus>\n</bogus>\n", "Unrecognized block-start tag (bogus)", 0});
  cases.push_back({"stray block end", "</actors>\n", "Unrecognized block-end tag (actors)", 0});
  // An actor block only fills in an actor that the actor list has already named; it does not
  // create one.
  cases.push_back({"actor block without actor", "<actors>\n<Ghost>\n</Ghost>\n</actors>\n",
                   "Failed to find actor by name (Ghost)", 0});
  cases.push_back({"cinematic not listed", "<cinemats>\n<Intro>\n</Intro>\n</cinemats>\n",
                   "Failed to find cinemat by name (Intro)", 0});
  SLevelWriterText tooManyCinemats = levelWithActors({"A"});
  // The names c0 to c48 are short and all different, so only their number can be the reason for
  // the refusal.
  for (int i = 0; i < 49; ++i) tooManyCinemats.cinemats.push_back("c" + std::to_string(i));
  cases.push_back({"49 cinematics", writeLevelText(tooManyCinemats), "Too many cinemats", 0});
  SLevelWriterText longestCinemat = levelWithActors({"A"});
  longestCinemat.cinemats.push_back(repeat('c', 63));
  cases.push_back({"63-character cinematic name", writeLevelText(longestCinemat), nullptr, 1});
  SLevelWriterText longCinemat = levelWithActors({"A"});
  longCinemat.cinemats.push_back(repeat('c', 64));
  cases.push_back({"64-character cinematic name", writeLevelText(longCinemat),
                   "Failed reading cinemats list. Input value is too long. 63 characters allowed", 0});
  SLevelWriterText longSet;
  longSet.setFilename = repeat('s', 64);
  cases.push_back({"64-character set name", writeLevelText(longSet),
                   "Failed to read set-filename. Input value is too long. 63 characters allowed", 0});
  SLevelWriterText longSection = levelWithActors({"A"});
  // The message is about the section list and not about a file that can't be opened, so the length
  // is checked before the section is looked for.
  longSection.sections.push_back(repeat('s', 64));
  cases.push_back({"64-character section name", writeLevelText(longSection),
                   "Failed to read section-list for section section.", 0});
  SLevelWriterText longClass;
  // The "C" in front makes it 65 characters.
  longClass.actors.push_back({"A", "C" + repeat('x', 64), {}});
  cases.push_back({"65-character class name", writeLevelText(longClass), "Failed to read actor-list type for actor A. ", 0});
  SLevelWriterText newerClass = levelWithActors({"A"});
  // The latest version of CActor is 2, so 3 is the first one too new.
  newerClass.classVersions.push_back({"CActor", 3});
  cases.push_back({"class version too new", writeLevelText(newerClass),
                   "Actor type CActor is saved in level in format version 3, but the latest version this .EXE "
                   "supports is 2!",
                   0});
  SLevelWriterText missingSection = levelWithActors({"A"});
  // This test puts no Cellar.sec on the disc, so the text of the level is good and only opening
  // its section fails.
  missingSection.sections.push_back("Cellar");
  cases.push_back({"missing section", writeLevelText(missingSection), "Can't open section\\Cellar.sec", 0});
  SLevelWriterText longGroup = levelWithActors({"A"});
  longGroup.groups.push_back({repeat('g', 33), {"A"}});
  cases.push_back({"33-character group", writeLevelText(longGroup),
                   "Actor group name length is too long. 32 characters allowed.", 0});
  // Cut short: the reader ends cleanly between blocks, but what is open or only listed is lost.
  cases.push_back({"cut inside the actors", "<actor-list>\nA = \"CRecordingActor\"\n</actor-list>\n<actors>\n<A>\n</A>\n",
                   "world\\test.lvl ends inside the block <actors>: the file is cut short", 0});
  SLevelWriterText cutCinemats = levelWithActors({"A"});
  cutCinemats.cinemats = {"Intro"};
  std::string cutText = writeLevelText(cutCinemats);
  // Drops the last closing tag and all that follows, which leaves <cinemats> open. The tag has to
  // be in the text: without it rfind gives npos, and resize throws.
  cutText.resize(cutText.rfind("</cinemats>"));
  cases.push_back({"cut inside the cinematics", cutText,
                   "world\\test.lvl ends inside the block <cinemats>: the file is cut short", 0});
  cases.push_back({"cinematic listed without a block", "<cinemat-list>\ncinemat = \"Intro\"\n</cinemat-list>\n",
                   "world\\test.lvl lists cinematic Intro but holds no block for it", 0});
  SLevelWriterText secondWithoutBlock = levelWithActors({"A"});
  secondWithoutBlock.cinemats = {"Intro", "Outro"};
  std::string withoutOutro = writeLevelText(secondWithoutBlock);
  const size_t outro = withoutOutro.find("<Outro>");
  // The 9 is the length of "</Outro>" and its line feed, so whole lines go. Outro stays in the
  // list without a block while Intro keeps both, which shows that the check goes beyond the first
  // name.
  withoutOutro.erase(outro, withoutOutro.find("</Outro>\n") + 9 - outro);
  cases.push_back({"second cinematic without a block", withoutOutro,
                   "world\\test.lvl lists cinematic Outro but holds no block for it", 0});
  return cases;
}

class CLevelFileTest : public CLevelFixture {
 protected:
  // Each call overwrites the same file and loads it by its bare name, without unloading what was
  // loaded before. On a refusal it returns false and the reason is in error.
  bool load(const std::string& text, DynamicString& error) {
    m_disc.write("world/test.lvl", text);
    return game().loadLevel("test.lvl", error);
  }
};

TEST_F(CLevelFileTest, EachTextLoadsOrFailsWithItsMessageAndAFailureLeavesNothing) {
  for (const SLevelCase& c : levelCases()) {
    SCOPED_TRACE(c.label);
    DynamicString error;
    bool bOk = load(c.text, error);
    EXPECT_EQ(bOk, c.error == nullptr);
    // A refusal names the file and a line of it, but for the ends that name the file.
    int line = 0;
    // For a level that loads, the expected reason is empty, so a successful load must leave no
    // message behind.
    EXPECT_EQ(levelFileReason(static_cast<const char*>(error), &line), c.error ? c.error : "");
    // 14 is the length of "world\test.lvl". Messages that begin with it name the file themselves
    // and carry no line number to check.
    if (c.error && std::strncmp(c.error, "world\\test.lvl", 14) != 0) {
      EXPECT_GE(line, 1);
      // A text with n line feeds has at most n + 1 lines, the last one possibly empty, so the line
      // reported can't lie beyond that.
      EXPECT_LE(line, 1 + static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n')));
    }
    EXPECT_EQ(game().getActorCount(), c.actors);
    // The refusal may come late, after actors, groups or cinematics have been read, so each kind
    // is checked to be gone.
    if (c.error) {
      EXPECT_EQ(game().getActorGroupCount(), 0);
      EXPECT_EQ(game().getCinematCount(), 0);
      EXPECT_EQ(gHeroCount, 0);
      EXPECT_STREQ(game().getLevelName(), "");
    }
    // Runs after refused levels too, so unloading has to work when nothing is loaded. The next
    // case then starts from an empty game.
    game().unloadLevel();
  }
}

// A number the file holds is taken whole or the level is refused, naming the file and the
// line the number stands on: none is wrapped into its type or read up to a stray letter.
// A file whose lines end in CR LF is refused naming the same lines.
TEST_F(CLevelFileTest, ANumberOutOfItsRangeOrFollowedByTextIsRefusedWithItsLine) {
  struct SCase {
    const char* label;
    std::string text;
    const char* marker;  // on the refused line
    const char* reason;
  };
  // The property goes to the second actor, so the message must name B and the line must lie past
  // the block of A.
  auto withActorProperty = [](const char* name, const char* value) {
    SLevelWriterText level = levelWithActors({"A", "B"});
    level.actors[1].properties.push_back({name, value});
    return writeLevelText(level);
  };
  // Far down the file, where each line end before it counts.
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("M" + std::to_string(i));
  SLevelWriterText farDown = levelWithActors(many);
  // The bad value belongs to M59, the last of the 60 actors, so an error in counting lines would
  // add up before it is reached.
  farDown.actors.back().properties.push_back({"sortType", "7abc"});
  // The large numbers are chosen to look valid if wrapped to 32 bits: 4294967298 is 2^32 + 2 and
  // would become 2, 4294967315 would become 19, the current version, and hero_4294967296 would
  // become hero 0. The class version 1e39 is refused after its 1, because a whole number is
  // expected there.
  const SCase cases[] = {
      {"whole number with a letter after it far down", writeLevelText(farDown), "7abc",
       "Failed to read actor (M59). Unexpected text after the number (7abc)"},
      {"whole number past an int", withActorProperty("sortType", "4294967298"), "4294967298",
       "Failed to read actor (B). Number out of range (4294967298). -2147483648 to 2147483647 allowed"},
      {"whole number with a word after it", withActorProperty("sortType", "2 3"), "2 3",
       "Failed to read actor (B). Unexpected text after the number (2 3)"},
      {"yes or no as a number and a word", withActorProperty("castShadows", "1 yes"), "1 yes",
       "Failed to read actor (B). Unexpected text after the number (1 yes)"},
      {"position with a fourth number", withActorProperty("pos", "1, 2, 3, 4"), "1, 2, 3, 4",
       "Failed to read actor (B). Unexpected text after the number (1, 2, 3, 4)"},
      {"class version as a float", "version = 19\n<actor-version-list>\n\tCActor = 1e39\n</actor-version-list>\n",
       "CActor", "Failed to read actor version for actor (CActor). Unexpected text after the number (1e39)"},
      {"level version past an int", "\n\nversion = 4294967315\n", "version",
       "Failed to read level version number. Number out of range (4294967315). -2147483648 to 2147483647 allowed"},
      {"hero number past an int", "<actor-list>\nA = CRecordingActor\n</actor-list>\n<actors>\n<A>\n</A>\n</actors>\n"
       "hero_4294967296 = A\n", "hero_", "Unrecognized property-tag (hero_4294967296)"},
  };
  for (const SCase& c : cases) {
    for (const char* ends : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(c.label) + (ends[0] == '\r' ? ", CR LF" : ", LF"));
      // Only the line ends change, so a line keeps its number and CR LF must count as one end, not
      // two.
      const std::string text = withLineEnds(c.text, ends);
      DynamicString error;
      EXPECT_FALSE(load(text, error));
      int line = 0;
      EXPECT_EQ(levelFileReason(static_cast<const char*>(error), &line), c.reason);
      // The expected line is looked up in the text with plain line feeds, whichever ends the
      // loaded file had.
      EXPECT_EQ(line, lineOfText(c.text, c.marker));
      EXPECT_EQ(game().getActorCount(), 0);
      EXPECT_EQ(gHeroCount, 0);
      game().unloadLevel();
    }
  }
}

// The limit on reading and the length kept differ by one: a name of 32 characters is accepted but
// stored as its first 31, so the lookup uses 31. It uses capitals to show that case does not
// matter.
TEST_F(CLevelFileTest, A32CharacterNameKeeps31AndNamesAreFoundWithoutCase) {
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(levelWithActors({repeat('n', 32), "Door"})), error)) << error;
  EXPECT_NE(game().findActorByName(repeat('N', 31).c_str()), nullptr);
  EXPECT_NE(game().findActorByName("dOOR"), nullptr);
  EXPECT_EQ(game().findActorByName("Window"), nullptr);
  // The level name is the file name without its extension.
  EXPECT_STREQ(game().getLevelName(), "test");
}

TEST_F(CLevelFileTest, AnActorRenamedByItsPropertiesIsFoundByItsNewName) {
  SLevelWriterText level = levelWithActors({"A", "B", "C"});
  // The quotes belong to the file format; the name kept is Zed without them.
  level.actors[1].properties.push_back({"name", "\"Zed\""});
  // C stands after the renamed actor, so its own block must still find it once B is called Zed.
  level.actors[2].properties.push_back({"pos", "1, 2, 3"});
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(level), error)) << error;
  EXPECT_EQ(game().findActorByName("B"), nullptr);
  ASSERT_NE(game().findActorByName("Zed"), nullptr);
  // The lookup ignores case, but the name comes back as the file wrote it.
  EXPECT_STREQ(game().findActorByName("zed")->getName(), "Zed");
  EXPECT_NE(game().findActorByName("C"), nullptr);
}

TEST_F(CLevelFileTest, SectionsNumberTheirActorsAndGroups) {
  SLevelWriterText cellar = levelWithActors({"Barrel"});
  cellar.version = 0;
  cellar.groups.push_back({"Stock", {"Barrel"}});
  m_disc.write("world/Cellar.sec", writeLevelText(cellar));
  SLevelWriterText level = levelWithActors({"Door"});
  level.sections.push_back("Cellar");
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(level), error)) << error;
  // Number 0 is the level file itself and the sections count from 1, so Barrel from the first
  // section gets 1.
  EXPECT_EQ(game().findActorByName("Door")->getLevelSection(), 0);
  EXPECT_EQ(game().findActorByName("Barrel")->getLevelSection(), 1);
  ASSERT_EQ(game().getActorGroupCount(), 1);
  EXPECT_EQ(game().getActorGroup(0).m_section, 1);
  // The names are indexed from 0, one less than the section number the actors carry.
  EXPECT_STREQ(CGameBase::levelSections[0], "Cellar");

  // Finds the section without regard to case and disables its actors only; Door of section 0 stays
  // enabled.
  game().enableActorsInLevelSection("cellar", false);
  EXPECT_TRUE(game().findActorByName("Barrel")->isDisabled());
  EXPECT_TRUE(game().findActorByName("Door")->isEnabled());
}

TEST_F(CLevelFileTest, SeventeenSectionsAreRefusedAndTheLevelUnloaded) {
  SLevelWriterText level = levelWithActors({"Door"});
  for (int i = 0; i < 17; ++i) {
    level.sections.push_back("s" + std::to_string(i));
    // The section files exist, though empty, so none fails to open and the number of sections is
    // what gets the level refused.
    m_disc.write("world/s" + std::to_string(i) + ".sec", "");
  }
  DynamicString error;
  const std::string text = writeLevelText(level);
  EXPECT_FALSE(load(text, error));
  int line = 0;
  EXPECT_EQ(levelFileReason(static_cast<const char*>(error), &line), "Too many level sections (max is 16)");
  // s16 is the seventeenth name, the first past the limit of 16, and the error points at its line.
  EXPECT_EQ(line, lineOfText(text, "s16"));
  EXPECT_EQ(game().getActorCount(), 0);
  EXPECT_EQ(game().getSectionCount(), 0);
}

TEST_F(CLevelFileTest, AGroupEndsAtItsFirstUnknownMember) {
  SLevelWriterText level = levelWithActors({"A", "B"});
  // A is added, Nobody ends the group, and B is left out although it exists. The load still
  // succeeds, with a group of one.
  level.groups.push_back({"Pair", {"A", "Nobody", "B"}});
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(level), error)) << error;
  ASSERT_EQ(game().getActorGroupCount(), 1);
  CActorGroup& group = game().getActorGroup(0);
  ASSERT_EQ(group.n(), 1);
  EXPECT_EQ(group.get(0), game().findActorByName("A"));
  // The result is the index of the group, not a pointer, so 0 means the first one was found.
  EXPECT_EQ(game().findActorGroupByName("PAIR"), 0);
}

TEST_F(CLevelFileTest, GroupNamesOfTheLongestLengthAreKeptWhole) {
  // Two names that differ only in their last character stay two groups.
  SLevelWriterText level = levelWithActors({"A", "B"});
  // 31 characters and the digit make 32. If group names were cut to 31, as actor names are, both
  // would be equal and the lookup of the second would return 0.
  const std::string base(31, 'g');
  level.groups.push_back({base + "1", {"A"}});
  level.groups.push_back({base + "2", {"B"}});
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(level), error)) << error;
  EXPECT_EQ(game().findActorGroupByName((base + "2").c_str()), 1);
  EXPECT_EQ(std::string(game().getActorGroup(0).getName()), base + "1");
}

TEST_F(CLevelFileTest, AGroupNamingMoreMembersThanItHoldsIsRefused) {
  std::vector<std::string> names;
  // The loop includes the limit, so it makes 257 names, M0 to M256, and M256 is the one that no
  // longer fits.
  for (int i = 0; i <= CActorGroup::kMaxActors; ++i) names.push_back("M" + std::to_string(i));
  SLevelWriterText level = levelWithActors(names);
  level.groups.push_back({"Crowd", names});
  DynamicString error;
  const std::string text = writeLevelText(level);
  EXPECT_FALSE(load(text, error));
  int line = 0;
  EXPECT_EQ(levelFileReason(static_cast<const char*>(error), &line),
            "Failed to read actor group (Crowd). CActorGroup::add - actor group 'Crowd' is full (256 actors) - "
            "can't add actor M256");
  // The members are all valid actors, so the error belongs to the line of the group and not to
  // that of an actor.
  EXPECT_EQ(line, lineOfText(text, "Crowd = <"));
  EXPECT_EQ(game().getActorGroupCount(), 0);
}

TEST_F(CLevelFileTest, OnlyHeroZeroBecomesTheHero) {
  // With number 1 the level still loads, but B is not made the hero; with 0 it is.
  for (int number : {1, 0}) {
    SLevelWriterText level = levelWithActors({"A", "B"});
    level.hero = "B";
    level.heroNumber = number;
    DynamicString error;
    ASSERT_TRUE(load(writeLevelText(level), error)) << error;
    EXPECT_EQ(game().isHero(game().findActorByName("B")), number == 0) << number;
    game().unloadLevel();
  }
}

TEST_F(CLevelFileTest, ListedCinematicsAreKeptInFileOrder) {
  SLevelWriterText level;
  level.cinemats = {"Intro", "Outro"};
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(level), error)) << error;
  // Stops the test here on a wrong count, as getCinemat(1) below needs two.
  ASSERT_EQ(game().getCinematCount(), 2);
  EXPECT_STREQ(game().getCinemat(1)->getName(), "Outro");
}

TEST_F(CLevelFileTest, LevelNamesCannotReachOutsideTheDisc) {
  // Beside the disc's own folder, so that only a name leaving the disc reaches it.
  m_disc.write("../outside.lvl", "version = 19\n");
  // From world/ the two steps up lead just outside the disc folder, to the file written above.
  // That file exists, so the failure comes from the name and not from a missing file. Both kinds
  // of slash and an absolute path are tried.
  for (const char* name : {"../../outside.lvl", "..\\..\\outside.lvl", "/etc/passwd"}) {
    DynamicString error;
    EXPECT_FALSE(game().loadLevel(name, error)) << name;
    // The message is the same as for a level that does not exist, with the name as it was given.
    EXPECT_EQ(std::string(error), std::string("Can't open world\\") + name);
  }
  // It lies outside the disc's own folder, so it is removed by hand.
  m_disc.remove("../outside.lvl");
}

TEST_F(CLevelFileTest, ALevelWhoseNameDoesNotFitFailsRatherThanLoadingUnderACutName) {
  // A cut name would load this file but look for the packages of the level it was cut to.
  const std::string name = std::string(70, 'a') + ".lvl";
  // The file is there under its full name of 74 characters, so only the length can make the load
  // fail.
  m_disc.write("world/" + name, "version = 19\n");
  DynamicString error;
  EXPECT_FALSE(game().loadLevel(name.c_str(), error));
  EXPECT_EQ(std::string(error), "Level name too long: " + name);
  m_disc.remove("world/" + name);
}

TEST_F(CLevelFileTest, AMissingLevelFailsAndAReloadReplacesTheOldLevel) {
  DynamicString error;
  EXPECT_FALSE(game().loadLevel("none.lvl", error));
  EXPECT_STREQ(static_cast<const char*>(error), "Can't open world\\none.lvl");
  ASSERT_TRUE(load(writeLevelText(levelWithActors({"A", "B"})), error));
  // The second load follows without an unload in between, so loadLevel itself has to drop A and B.
  ASSERT_TRUE(load(writeLevelText(levelWithActors({"C"})), error));
  EXPECT_EQ(game().getActorCount(), 1);
  EXPECT_EQ(game().findActorByName("A"), nullptr);
}

// An empty (or emptied) level file still loads, as a level of no actors, but says so on
// the warning channel; a level with actors says nothing.
TEST_F(CLevelFileTest, ALevelWithoutActorsLoadsAndSaysSo) {
  const struct {
    const char* szLabel;
    std::string text;
    bool bWarned;
  } cases[] = {
      {"empty file", "", true},
      {"blank lines", "\n\n  \n", true},
      {"actors", writeLevelText(levelWithActors({"A"})), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    DynamicString error;
    // Has to be on before the load, since the warning is given while loading.
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    const bool bOk = load(c.text, error);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", nullptr);
    EXPECT_TRUE(bOk) << static_cast<const char*>(error);
    // The search result is compared with bWarned, so one check covers both the warning that must
    // come and the one that must not.
    EXPECT_EQ(warnings.find("Level world\\test.lvl holds no actors: it loads as an empty level") !=
                  std::string::npos,
              c.bWarned)
        << warnings;
    game().unloadLevel();
  }
}

TEST_F(CLevelFileTest, GettingReadyWithoutScriptsReportsItAndStillSetsUpTheActors) {
  DynamicString error;
  ASSERT_TRUE(load(writeLevelText(levelWithActors({"A"})), error));
  CStrList errors, warnings;
  // The disc holds no scripts, so this returns false, yet it must not stop before the actors are
  // set up.
  EXPECT_FALSE(game().getReady(errors, warnings, false));
  // The failures of the level script and the global script arrive joined in a single entry.
  ASSERT_EQ(errors.getCount(), 1);
  EXPECT_STREQ(errors.get(0), "Can't load level script.  Can't load global script.  Can't open 'global.ostrel'");
  EXPECT_EQ(game().findActorByName("A")->getSetupState(), CActorBase::eSetupDone);
}

}  // namespace
