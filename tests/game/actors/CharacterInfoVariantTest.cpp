// Character info variants: the record written by the character info writer read back with
// its parts, voice, materials and decals; the part queries; and every bad record (another
// version, an unloadable material or decal, counts or strings beyond the bytes left, a cut
// at every byte, a flipped byte) refused with its message, holding no material after.
#include "game/actors/CharacterInfoVariant.h"

#include "core/StrList.h"
#include "io/MemoryStream.h"
#include "tests/render/MaterialFixture.h"
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the two materials that dressedCharacterVariant() refers to and gives the tests their leak
// measure: load() runs the loader over a byte vector, and heldReferences() sums the references the
// cache still has for those two names.
class CharacterInfoVariantTest : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    SMaterialWriterDesc material;
    material.textures[0] = "missing.tga";
    writeMaterialFile("skin_red", material);
    writeMaterialFile("scar", material);
  }
  void TearDown() override {
    CMaterialCache::removeUnused(true);
    CMaterialFixture::TearDown();
  }
  static bool load(CCharacterInfoVariant& variant, const Bytes& bytes, DynamicString& error) {
    // The stream is local and the bytes may be a temporary, so a variant can keep nothing that
    // points into either once the caller's statement ends.
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    return variant.loadBinary(stream, error);
  }
  // The references the cache holds for the named material; -1 when it is not cached.
  static int references(const char* name) {
    for (int i = 0; i < CMaterialCache::getUsedCount(); ++i) {
      CMaterialCacheEntry* entry = CMaterialCache::getEntry(i);
      if (std::string(entry->name) == name) return entry->referenceCount;
    }
    return -1;
  }
  static int heldReferences() {
    // An uncached material answers -1 and is raised to 0 before adding; otherwise a held skin_red
    // (1) and an uncached scar (-1) would sum to 0 and hide a leak.
    const int skin = references("skin_red"), scar = references("scar");
    return (skin > 0 ? skin : 0) + (scar > 0 ? scar : 0);
  }
};

TEST_F(CharacterInfoVariantTest, TheWrittenRecordReadsBackWhole) {
  CCharacterInfoVariant variant;
  DynamicString error;
  ASSERT_TRUE(load(variant, writeCharacterVariant(dressedCharacterVariant()), error)) << static_cast<const char*>(error);
  EXPECT_STREQ(variant.getModelName(), "figure.bfm");
  EXPECT_STREQ(variant.getName(), "dressed");
  EXPECT_STREQ(variant.getVoiceName(), "keeper");
  EXPECT_STREQ(variant.getVoiceBone(), "head");
  EXPECT_TRUE(variant.hasLipsync());
  EXPECT_TRUE(variant.hasCloth());
  ASSERT_EQ(variant.getPartCount(), 3);
  EXPECT_EQ(variant.getPart(0)->m_value, 7u);
  ASSERT_EQ(variant.getMaterialCount(), 2);
  ASSERT_NE(variant.getMaterial(0).m_poMaterial, nullptr);
  EXPECT_STREQ(variant.getMaterial(0).m_replaces, "skin");
  EXPECT_EQ(variant.getMaterial(1).m_poMaterial, nullptr) << "an empty replacement loads nothing";
  ASSERT_EQ(variant.getDecalCount(), 1);
  ASSERT_NE(variant.getDecal(0).m_poMaterial, nullptr);
  EXPECT_STREQ(variant.getDecal(0).m_replaces, "face");
  EXPECT_EQ(variant.getRuleCount(), 1);
  // One reference per use: material 0 holds skin_red and the decal holds scar.
  EXPECT_EQ(references("skin_red"), 1);
  EXPECT_EQ(references("scar"), 1);
  CStrList warnings;
  EXPECT_TRUE(variant.cache(error, warnings)) << static_cast<const char*>(error);
  EXPECT_TRUE(variant.setupModelInstanceForMtrlsOnly(nullptr));
  // Called while the variant is still in scope, so the check below measures freeMemory() and not
  // the destructor.
  variant.freeMemory();
  EXPECT_EQ(heldReferences(), 0) << "freeing gives the materials back";
  EXPECT_STREQ(variant.getVoiceName(), "");
}

TEST_F(CharacterInfoVariantTest, PartQueries) {
  CCharacterInfoVariant variant;
  DynamicString error;
  ASSERT_TRUE(load(variant, writeCharacterVariant(dressedCharacterVariant()), error)) << static_cast<const char*>(error);
  // The record has parts 0 to 2. Part 2 exists but is not defined, and -1 and 3 lie just outside
  // the range; these three get the same answers: parent -1, both types 0, not defined.
  struct SCase {
    int part;
    int parent, fx, bleed;
    bool defined;
  } const cases[] = {{0, -1, 0, 0, true}, {1, 0, 2, 3, true}, {2, -1, 0, 0, false}, {-1, -1, 0, 0, false},
                     {3, -1, 0, 0, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(variant.getParent(c.part), c.parent);
    EXPECT_EQ(variant.getPartFxType(c.part), c.fx);
    EXPECT_EQ(variant.getPartBleedType(c.part), c.bleed);
    EXPECT_EQ(variant.isDefinedPart(c.part), c.defined);
  }
  EXPECT_EQ(variant.getKeyPart("HEAD", error), 1);
  EXPECT_EQ(variant.getKeyPart("tail", error), -1);
  EXPECT_STREQ(static_cast<const char*>(error), "Can't find key part tail in variant dressed");
  CCharacterInfoVariant empty;
  EXPECT_EQ(empty.getKeyPart("head", error), -1);
  // The two spaces are the gap where the variant's empty name stands. Having no parts gets its own
  // message, not the one for a key that was not found.
  EXPECT_STREQ(static_cast<const char*>(error), "Variant  has no parts!");
}

TEST_F(CharacterInfoVariantTest, BadRecordsAreRefusedWithTheirMessage) {
  SCharacterVariantDesc oldVersion = dressedCharacterVariant();
  oldVersion.version = 11;
  SCharacterVariantDesc noMaterial = dressedCharacterVariant();
  noMaterial.materials[0].material = "nowhere";
  SCharacterVariantDesc noDecal = dressedCharacterVariant();
  noDecal.decals[0].material = "nothing";
  Bytes manyParts = writeCharacterVariant(dressedCharacterVariant());
  // The dressed record has 3 parts; this byte makes the count 255 while the bytes that follow
  // still describe 3.
  manyParts[4] = 0xff;  // the part count's low byte
  SCharacterVariantDesc longName = dressedCharacterVariant();
  longName.name = std::string(300, 'n');
  Bytes unterminated = writeCharacterVariant(dressedCharacterVariant());
  unterminated.pop_back();  // the last rule's reference part loses a byte
  struct SCase {
    const char* what;
    Bytes bytes;
    const char* error;
  } const cases[] = {
      {"version", writeCharacterVariant(oldVersion), "CCharacterInfoVariant::loadBinary - Bad version 11 should be 12"},
      {"material", writeCharacterVariant(noMaterial), "Can't load material nowhere.  "},
      {"decal", writeCharacterVariant(noDecal), "Can't load decal nothing.  "},
      {"counts", manyParts, "CCharacterInfoVariant::loadBinary - counts of 255 parts, "},
      {"counts cut", Bytes(manyParts.begin(), manyParts.begin() + 10),
       "CCharacterInfoVariant::loadBinary - the file ends inside the counts"},
      {"name", writeCharacterVariant(longName), "CCharacterInfoVariant::loadBinary - a name is cut short or too long"},
      {"rule", unterminated, "CCharacterInfoRule::loadBinary - the rule is cut short"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    DynamicString error;
    {
      // Scoped so that the variant is destroyed before the references are counted: nothing may be
      // left after the failed load and the destructor together.
      CCharacterInfoVariant variant;
      EXPECT_FALSE(load(variant, c.bytes, error));
    }
    // With position 0, rfind can match only at the very start, so 0 means the message begins with
    // c.error. The rest of the message is left open.
    EXPECT_EQ(std::string(static_cast<const char*>(error)).rfind(c.error, 0), 0u) << static_cast<const char*>(error);
    EXPECT_EQ(heldReferences(), 0);
  }
}

// Cut at every byte: refused with a message. Every byte flipped: read or refused with a
// message. Either way no material reference is left behind.
TEST_F(CharacterInfoVariantTest, RecordsCutAndFlippedAtEveryByte) {
  const Bytes whole = writeCharacterVariant(dressedCharacterVariant());
  // Starts with an empty record and stops one byte short of the whole one, which would load.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    DynamicString error;
    {
      CCharacterInfoVariant variant;
      EXPECT_FALSE(load(variant, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), error)) << cut;
    }
    EXPECT_FALSE(error.isEmpty()) << cut;
    EXPECT_EQ(heldReferences(), 0) << cut;
  }
  for (size_t at = 0; at < whole.size(); ++at) {
    // The lowest bit, the highest bit and all eight. On the part count's low byte, 3 becomes 2,
    // 131 and 252: one count too small and two far too large.
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      Bytes bytes = whole;
      bytes[at] ^= flip;
      DynamicString error;
      {
        CCharacterInfoVariant variant;
        // A flipped byte may still leave a readable record, so success is accepted here; only a
        // refusal owes a message.
        if (!load(variant, bytes, error)) {
          EXPECT_FALSE(error.isEmpty()) << at;
        }
      }
      EXPECT_EQ(heldReferences(), 0) << at;
    }
    // Drops the entries no longer referenced after each byte's three flips, so the cache that
    // references() walks does not fill up over the loop.
    CMaterialCache::removeUnused(true);
  }
}

}  // namespace
