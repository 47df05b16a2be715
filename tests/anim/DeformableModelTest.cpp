// Skinned models as their files give them: the version words checked in order, the header
// padded to 16 bytes, the part, tag, palette and packet records read field by field, the
// limits refused before anything overruns, the level of detail chosen by screen size, the
// packets chosen by part visibility, and the posed box, ray and distance queries.
#include "anim/DeformableModel.h"
#include "anim/SkeletonCache.h"
#include "core/StrList.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkeletonFixture.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The refusal helpers load written bytes straight from memory and return the loader's message, so
// most tests need neither disc nor cache. bindFigure adds the skeleton for the tests that need
// bones.
class DeformableModels : public CSkinnedModelFixture {
 protected:
  // The loader's answer for the bytes: empty when it took them.
  static std::string refusal(const Bytes& bytes, CDeformableModel& model) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    // The packet data follows the header in the same stream, so loadData runs only once the header
    // has been accepted. The caller's model keeps what was read and can be examined afterwards.
    if (model.loadHeader(stream, "test.bfm", error) && model.loadData(stream, error)) return "";
    return static_cast<const char*>(error);
  }
  static std::string refusal(const SDeformableModelDesc& desc) {
    CDeformableModel model;
    return refusal(writeDeformableModel(desc), model);
  }
  // Leaves all bone matrices at identity, so a part's box stands at its bone-space coordinates
  // until a test moves the bone. The skeleton is a fixture member and outlives the test's local
  // model, which points to it.
  void bindFigure(CDeformableModel& model) {
    loadWrittenSkeleton(m_skeleton, figureSkeletonFile(), "figure");
    loadWrittenModel(model, figureModelFile());
    DynamicString error;
    model.setSkeletonPtr(&m_skeleton, error);
    for (int i = 0; i < m_skeleton.getBoneCount(); ++i) m_matrices[i].identity();
  }

  CSkeleton m_skeleton;
  // One for each bone of the figure. bindFigure fills as many as the skeleton has, so a figure
  // with more bones needs a larger array.
  CXForm m_matrices[4];
  bool m_shown[CDeformableModel::kMaxParts] = {true, true, true};
};

// The words stand in file order: model, material, render packet, bone packet. The message leaves
// out the prefix that names the file.
struct SVersionCase {
  std::array<uint32_t, 4> words;
  const char* message;
};

TEST_F(DeformableModels, TheFourVersionsAreReadThenCheckedInFileOrder) {
  const SVersionCase cases[] = {
      {{{22, 0x0006001A, 9, 6}}, "Incorrect .bfm version 22 - current version is 23"},
      {{{22, 1, 8, 5}}, "Incorrect .bfm version 22 - current version is 23"},
      {{{23, 0x00060019, 8, 5}}, "Incorrect .mtb version 393241 - current version is 393242"},
      {{{23, 0x0006001A, 8, 5}}, "Incorrect render packet version 8 - current version is 9"},
      {{{23, 0x0006001A, 9, 5}}, "Incorrect bone packet version 5 - current version is 6"},
  };
  // The second case has all four words wrong and the third has three, yet the message names only
  // the first bad one, which fixes the order of the checks. 0x0006001A reads as 393242 in the
  // messages.
  for (const SVersionCase& c : cases) {
    SDeformableModelDesc desc = figureModelFile();
    desc.versions = c.words;
    EXPECT_EQ(refusal(desc), std::string("Error loading 'test.bfm'.  ") + c.message) << c.message;
  }
  // Twelve little-endian bytes holding three correct words. With none of them wrong, the only
  // thing left to refuse is the missing fourth.
  const Bytes three = {23, 0, 0, 0, 0x1A, 0, 6, 0, 9, 0, 0, 0};
  CDeformableModel model;
  EXPECT_EQ(refusal(three, model), "Error loading 'test.bfm'.  the file ends inside the versions")
      << "all four are read before any is checked";
  SDeformableModelDesc badPacket = figureModelFile();
  // Each packet carries a version of its own besides the word at the head of the file. That word
  // is right here, so the refusal comes from the packet's header reader.
  badPacket.lods[0].packets[0].version = 5;
  EXPECT_EQ(refusal(badPacket), "Error loading 'test.bfm'.  CBonePacket::loadHeader - Bad version 5 must be 6");
  const Bytes bytes = writeDeformableModel(badPacket);
  // A fresh stream, because the earlier attempt has used up its own.
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  // Called without an error string, the loader can't hand the reason back and ends the program
  // with the same text.
  EXPECT_EXIT(model.loadHeader(stream, "test.bfm"), ::testing::ExitedWithCode(1),
              "Error loading 'test.bfm'.  CBonePacket::loadHeader - Bad version 5 must be 6");
}

TEST_F(DeformableModels, TheHeaderIsPaddedToSixteenBytesBeforeThePacketData) {
  // Tags are 92 bytes: zero to three of them leave the unpadded header at four different
  // remainders.
  for (int tags = 0; tags < 4; ++tags) {
    SDeformableModelDesc desc = figureModelFile();
    // 92 is 12 more than a multiple of 16, so zero to three tags move the end of the header by 0,
    // 12, 8 and 4 bytes past a boundary.
    desc.tags.resize(tags);
    const Bytes header = writeDeformableModelHeader(desc);
    CDeformableModel model;
    // Accepting the whole file also proves that reader and writer agree on the padding: loadData
    // starts where the header stops, and a wrong pad would shift all the packet data.
    EXPECT_EQ(refusal(writeDeformableModel(desc), model), "") << tags;
    EXPECT_EQ(model.getHeaderSize(), static_cast<int>(header.size())) << tags;
    EXPECT_EQ(model.getHeaderSize() % 16, 0) << tags;
    EXPECT_EQ(model.getTagCount(), tags);
  }
}

TEST_F(DeformableModels, RecordsAreReadFieldByField) {
  SDeformableModelDesc desc = figureModelFile();
  desc.parts[1].name = std::string(29, 'p');
  // The flags form a table of fixed length that doesn't depend on the part count, which is why
  // entry 150 must come back although the model has three parts.
  desc.partFlags.assign(200, 1);
  desc.partFlags[1] = 0;
  desc.partFlags[150] = 7;  // beyond the three parts, still read
  // The sixteen floats run row by row, so index 14 = 3 * 4 + 2 is the z of the translation row,
  // checked below as m[3][2].
  desc.tags[0].tagToBone[14] = 2.5f;
  desc.morphNames = {"smile", std::string(70, 'm')};
  desc.lods[0].threshold = 77;
  desc.lods[0].disabled = 1;
  // The second part's name fills its whole field: no terminator is stored.
  Bytes bytes = writeDeformableModel(desc);
  const std::string fill(29, 'p');
  // Finds the name in the finished bytes. The byte after its 29 letters is the terminator, and
  // overwriting it gives a 30-letter name that the reader must end by the field's length.
  const auto at = std::search(bytes.begin(), bytes.end(), fill.begin(), fill.end());
  ASSERT_NE(at, bytes.end());
  at[29] = 'p';
  CDeformableModel model;
  ASSERT_EQ(refusal(bytes, model), "");
  // All 30 letters have to match, and in capitals, since names are compared without regard to
  // case. The message buffer may be null when the caller doesn't want the reason.
  EXPECT_EQ(model.findPartByName(std::string(30, 'P').c_str(), nullptr), 1);
  EXPECT_EQ(model.findPartByName("LEG", nullptr), 2);
  char message[CSkeleton::kMessageSize];
  EXPECT_EQ(model.findPartByName("tail", message), -1);
  EXPECT_STREQ(message, "Can't find part tail in model test.bfm");
  EXPECT_EQ(model.getPartFlags(1), 0);
  EXPECT_EQ(model.getPartFlags(150), 7);
  EXPECT_EQ(model.part(2)->m_bone, 3);
  EXPECT_EQ(model.part(2)->m_box.max.y, 0.0f);
  EXPECT_EQ(model.part(2)->m_box.min.x, -0.1f);
  ASSERT_EQ(model.findTagByName("GRIP"), 0);
  EXPECT_EQ(model.getTag(0).m_bone, 2);
  EXPECT_EQ(model.getTag(0).m_tagToBone.m[3][1], -0.4f);
  EXPECT_EQ(model.getTag(0).m_tagToBone.m[3][2], 2.5f);
  ASSERT_EQ(model.getBonePaletteCount(), 2);
  EXPECT_EQ(model.getBonePalette(0).m_count, 4);
  EXPECT_EQ(model.getBonePalette(1).m_bones[0], 2);
  EXPECT_STREQ(model.getMorphName(0), "smile");
  EXPECT_EQ(std::string(model.getMorphName(1)), std::string(63, 'm')) << "cut to its field";
  EXPECT_EQ(model.getLod(0).m_threshold, 77);
  EXPECT_EQ(model.getLod(0).m_disabled, 1);
  EXPECT_STREQ(model.getSkeletonName(), "figure.skl");
  EXPECT_EQ(model.getBoneOffsets()[2], CVector(0.3f, 0.2f, 0.0f));
  const CBonePacket& packet = model.getLod(0).m_packets[0];
  EXPECT_EQ(packet.m_partCount, 3);
  EXPECT_EQ(packet.m_paletteIndex, 0);
  EXPECT_EQ(packet.m_nVertexCount, 8);
  EXPECT_NE(packet.m_poData, nullptr);
}

// The change is applied to a good figure description. The reason is the expected text without the
// file prefix.
struct SLimitCase {
  const char* label;
  std::function<void(SDeformableModelDesc&)> change;
  const char* reason;
};

TEST_F(DeformableModels, CountsAndIndicesBeyondTheTablesAreRefused) {
  const SLimitCase cases[] = {
      {"201 bones", [](SDeformableModelDesc& d) { d.boneOffsets.resize(201); },
       "Too many bones in the model.  Max is 200, requested 201."},
      {"201 parts", [](SDeformableModelDesc& d) { d.parts.resize(201); },
       "Too many parts in CDeformableModel::allocMemory.  Max is 200, requested 201."},
      {"7 LODs", [](SDeformableModelDesc& d) { d.lods.resize(7); },
       "Too many LODs in CDeformableModel::allocMemory.  Max is 6, requested 7."},
      {"a LOD without material", [](SDeformableModelDesc& d) { d.materials.clear(); },
       "CDeformableModel::allocMemory - must have one texture"},
      {"a palette of 129", [](SDeformableModelDesc& d) { d.palettes[1].assign(129, 0); },
       "bone palette 1 has 129 bones, at most 128"},
      {"a palette bone of 200", [](SDeformableModelDesc& d) { d.palettes[0][3] = 200; },
       "bone palette 0 names bone 200"},
      {"13 parts of a packet", [](SDeformableModelDesc& d) { d.lods[0].packets[0].parts.assign(13, 0); },
       "CBonePacket::loadHeader - 13 parts, at most 12"},
      {"13 hiding parts", [](SDeformableModelDesc& d) { d.lods[0].packets[0].hidingParts.assign(13, 0); },
       "CBonePacket::loadHeader - 13 hiding parts, at most 12"},
      {"601 packets", [](SDeformableModelDesc& d) { d.lods[0].packets.resize(601); },
       "LOD 0 has 601 packets, at most 600"},
      {"a part outside the model", [](SDeformableModelDesc& d) { d.lods[0].packets[0].hidingParts = {3}; },
       "packet 0 of LOD 0 names a material, palette or part the model lacks"},
      {"a material outside the model", [](SDeformableModelDesc& d) { d.lods[0].packets[0].materialIndex = 1; },
       "packet 0 of LOD 0 names a material, palette or part the model lacks"},
      {"a palette outside the model", [](SDeformableModelDesc& d) { d.lods[0].packets[0].paletteIndex = 2; },
       "packet 0 of LOD 0 names a material, palette or part the model lacks"},
      {"a part on bone 200", [](SDeformableModelDesc& d) { d.parts[0].bone = 200; }, "part 0 rides on bone 200"},
      {"a tag on bone -2", [](SDeformableModelDesc& d) { d.tags[0].bone = -2; }, "tag grip rides on bone -2"},
      {"more tags than bytes", [](SDeformableModelDesc& d) { d.countOverrides[4] = 0x10000000; },
       "1 materials, 268435456 tags, 2 palettes or 0 morph names do not fit the file"},
      {"a negative morph count", [](SDeformableModelDesc& d) { d.countOverrides[6] = -1; },
       "1 materials, 1 tags, 2 palettes or -1 morph names do not fit the file"},
      {"packet data longer than the file",
       [](SDeformableModelDesc& d) { d.lods[0].packets[0].dataLengthOverride = 0x40000000; },
       "packet 0 of LOD 0 claims 1073741824 bytes of data, more than the file holds"},
  };
  // Every case starts from a newly made good description, so its one change is the only thing the
  // loader can object to.
  for (const SLimitCase& c : cases) {
    SDeformableModelDesc desc = figureModelFile();
    c.change(desc);
    const std::string wanted = c.reason;
    const std::string got = refusal(desc);
    // Data errors come from the data reader, without the header's prefix.
    EXPECT_TRUE(got == "Error loading 'test.bfm'.  " + wanted || got == wanted) << c.label << ": " << got;
  }
  // A file cut anywhere is refused, never read past.
  const Bytes whole = writeDeformableModel(figureModelFile());
  // Steps of 7 bytes reach all four offsets within a 4-byte word (0, 7, 14 and 21 leave 0, 3, 2
  // and 1), so cuts fall inside fields as well as between them.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    CDeformableModel model;
    // The shortened copy is a buffer that really ends at the cut, so the stream is given no more
    // bytes than a truncated file would have.
    EXPECT_NE(refusal(Bytes(whole.begin(), whole.begin() + cut), model), "") << cut;
  }
}

// A skinned packet's display list is walked when the file loads: a bad command byte is
// refused there, not when the model is first drawn.
TEST_F(DeformableModels, ADisplayListCommandTheProcessorRefusesIsRefusedAtTheLoad) {
  Bytes bytes = writeDeformableModel(figureModelFile());
  const uint8_t draw[] = {0x00, 0x90 | 6};  // the list's no-op, then triangles in format 6
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(draw), std::end(draw));
  ASSERT_NE(at, bytes.end());
  // Replaces the draw command behind the no-op. It is the second byte of the list, which the
  // message counts from zero as byte 1.
  at[1] = 0xEA;
  CDeformableModel model;
  EXPECT_EQ(refusal(bytes, model), "Render packet display list: bad command 0xEA at byte 1");
  // Loaded by name, the damaged data stops the game naming the file.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the threadsafe style the child process runs this test again from its start up to the death
  // statement, so it writes the damaged file for itself.
  m_disc.write("skeletal/damaged.bfm", bytes);
  DynamicString error;
  // The error string is passed but not used for this: damaged packet data ends the program even
  // when the caller could take a message. The name is given without folder or extension, and the
  // text shows the full path found.
  EXPECT_DEATH(CDeformableModel().load("damaged", error),
               "bad command 0xEA at byte 1 \\(in skeletal.damaged\\.bfm\\)");
}

TEST_F(DeformableModels, BindingSumsTheOffsetsAndNeedsTheBonesTheModelNames) {
  CDeformableModel model;
  bindFigure(model);
  // Offsets are relative to the parent, so a bone's body position is its own offset plus those of
  // its ancestors. The arm's y of 0.2 on the spine's 1.5 gives 1.7.
  EXPECT_EQ(model.getBoneBodyPositions()[2], CVector(0.3f, 1.7f, 0.0f));
  EXPECT_EQ(model.getBoneBodyPositions()[3], CVector(0.0f, 0.5f, 0.0f));
  // A skeleton of fewer bones than the model's palettes and parts name is refused.
  SDeformableModelDesc desc = figureModelFile();
  desc.skeletonName = "short.skl";
  // Bones 0 and 1 only, while the figure's second palette names bone 2. Loading passes, because
  // the file alone can't tell; the mismatch shows when cache brings in the skeleton.
  m_disc.write("skeletal/short.skb", writeSkeletonFile(skeletonOfBones({"root", "spine"}, {-1, 0})));
  CDeformableModel shortModel;
  loadWrittenModel(shortModel, desc, "short.bfm");
  DynamicString error;
  CStrList dependencies;
  EXPECT_FALSE(shortModel.cache(error, dependencies));
  EXPECT_STREQ(error, "Model short.bfm names bone 2, but skeleton short.skl has 2 bones");
  // A model that was never bound has no skeleton to return, and asking for it ends the program
  // instead of giving a null pointer.
  EXPECT_EXIT(CDeformableModel().getSkeletonPtr(), ::testing::ExitedWithCode(1),
              "Tried to do something with the skeleton, but skeleton ptr not set!");
}

TEST_F(DeformableModels, SmallerOnScreenMeansACoarserLevel) {
  SDeformableModelDesc desc = figureModelFile();
  // The two new levels are copies of the first, so they differ only in their thresholds.
  desc.lods.resize(3, desc.lods[0]);
  desc.lods[0].threshold = 100;
  desc.lods[1].threshold = 50;
  desc.lods[2].threshold = 25;
  CDeformableModel model;
  loadWrittenModel(model, desc);
  // The projection mode is global to the renderer, so it is saved here and put back below for the
  // tests that follow.
  const int savedMode = CMini3D::projectionMode;
  CMini3D::setProjectionMode(1);  // the same pixels at every distance
  const float pixelsPerUnit = CMini3D::getPixelHeight(1.0f, nullptr);
  ASSERT_GT(pixelsPerUnit, 0.0f);
  // Turns a pixel size back into a box height. The extra half pixel keeps float error from
  // dropping the size below the whole number: 49 becomes 49.5 and still counts as 49.
  auto lodForSize = [&](int size) {
    const float height = (static_cast<float>(size) + 0.5f) / pixelsPerUnit;
    return model.determineLod(CBoundingBox3D(CVector(0, 0, 0), CVector(1, height, 1)));
  };
  // A coarser level takes over when the size falls below its own threshold: 50 still gets level 0
  // and 49 level 1, 25 gets level 1 and 24 level 2. The first level's threshold of 100 plays no
  // part, since 50 is below it and still gives 0.
  const int sizes[][2] = {{200, 0}, {50, 0}, {49, 1}, {30, 1}, {25, 1}, {24, 2}, {10, 2}, {0, 2}};
  for (const auto& c : sizes) EXPECT_EQ(lodForSize(c[0]), c[1]) << c[0];
  CDeformableModel disabled;
  // Ten pixels would choose level 2. With that level disabled the choice stays at the next finer
  // one.
  desc.lods[2].disabled = 1;
  loadWrittenModel(disabled, desc);
  const float height = 10.5f / pixelsPerUnit;
  EXPECT_EQ(disabled.determineLod(CBoundingBox3D(CVector(0, 0, 0), CVector(1, height, 1))), 1);
  CMini3D::setProjectionMode(savedMode);
  // With a single level there is nothing to choose, so even a box without size gives 0.
  CDeformableModel single;
  loadWrittenModel(single, figureModelFile());
  EXPECT_EQ(single.determineLod(CBoundingBox3D(CVector(0, 0, 0), CVector(0, 0, 0))), 0);
  // A null actor has no size on screen to measure and gets the finest level.
  EXPECT_EQ(model.determineLod(static_cast<const CActorBase*>(nullptr)), 0);
}

TEST_F(DeformableModels, APacketIsDrawnForItsShownPartsUnlessAHidingPartShows) {
  SDeformableModelDesc desc = figureModelFile();
  // Six parts, so that the hiding part 5 exists. Otherwise the loader would refuse the packet for
  // naming a part the model lacks.
  desc.parts.resize(6);
  desc.lods[0].packets[0].parts = {1, 2};
  desc.lods[0].packets[0].hidingParts = {5};
  desc.lods[0].packets.push_back(desc.lods[0].packets[0]);
  desc.lods[0].packets[1].parts.clear();
  CDeformableModel model;
  loadWrittenModel(model, desc);
  const CBonePacket& packet = model.getLod(0).m_packets[0];
  SDeformableModelRenderOptions options;
  CMaterial** palette = nullptr;
  CMaterial* material = model.getMaterial(0);
  palette = &material;
  // The packet belongs to parts 1 and 2 and is hidden by 5. The first case shows neither of its
  // parts. The fourth shows both together with part 5, and the hiding part wins.
  struct SCase {
    bool shown[6];
    bool drawn;
  } const cases[] = {
      {{true, false, false, true, true, false}, false},  {{false, true, false, false, false, false}, true},
      {{false, false, true, false, false, false}, true}, {{false, true, true, false, false, true}, false},
      {{true, true, true, true, true, true}, false},
  };
  for (const SCase& c : cases) EXPECT_EQ(model.isPacketDrawn(packet, c.shown, options, palette), c.drawn);
  const bool all[6] = {true, true, true, true, true, true};
  EXPECT_FALSE(model.isPacketDrawn(model.getLod(0).m_packets[1], all, options, palette)) << "no parts";
  // Turning the opaque pass off makes the packet depend on its material, so the same visible part
  // gives both answers below.
  options.m_renderOpaque = false;
  const bool one[6] = {false, true};
  EXPECT_FALSE(model.isPacketDrawn(packet, one, options, palette)) << "an opaque material";
  // The change is made in the palette's material itself, which isDrawn reads through the pointer,
  // so it is undone at the end.
  material->blendType = 1;  // translucent
  EXPECT_TRUE(model.isPacketDrawn(packet, one, options, palette));
  material->blendType = 0;
}

TEST_F(DeformableModels, PartBoxesAnswerBoxRayAndDistanceQueries) {
  CDeformableModel model;
  bindFigure(model);
  // Row 3 is the translation. The rotation stays identity, so the arm's box is only shifted:
  // corners (-0.05, -0.5, -0.05) and (0.05, 0, 0.05) move to those checked below.
  m_matrices[2].setRow(3, CVector(0.3f, 1.7f, 0.0f));  // the arm at its home
  CBoundingBox3D box;
  const bool armOnly[3] = {false, true, false};
  model.calcBoundingBox(&box, m_matrices, armOnly);
  EXPECT_TRUE(sameVector(box.min, CVector(0.25f, 1.2f, -0.05f), 1e-6f));
  EXPECT_TRUE(sameVector(box.max, CVector(0.35f, 1.7f, 0.05f), 1e-6f));
  // The ray down onto the arm's top enters at a fifth of its length; one ending on the top
  // counts, one starting on it does not.
  CVector start(0.3f, 2.2f, 0.0f), delta(0.0f, -2.5f, 0.0f);
  // The result is a fraction of delta, not a distance. The ray falls from y = 2.2 and meets the
  // top at 1.7, so 0.5 of its 2.5 units gives 0.2.
  EXPECT_NEAR(model.approxRayTrace(&start, &delta, m_matrices, armOnly), 0.2f, 1e-6f);
  // The part and the normal are left in statics by the trace, so they must be read before another
  // trace replaces them.
  EXPECT_EQ(CDeformableModel::intersectedPart, 1);
  EXPECT_TRUE(sameVector(CDeformableModel::intersectionNormal, CVector(0, 1, 0), 1e-6f));
  // Half a unit down from 2.2 ends exactly on the top at 1.7, a hit at fraction 1.
  delta = CVector(0.0f, -0.5f, 0.0f);
  EXPECT_EQ(model.approxRayTrace(&start, &delta, m_matrices, armOnly), 1.0f);
  // Starts on the top face and leaves upward. The 1.01 means no hit: it lies just beyond the end
  // of the ray, so a real hit, at most 1, can't be mistaken for it.
  start = CVector(0.3f, 1.7f, 0.0f);
  delta = CVector(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(model.approxRayTrace(&start, &delta, m_matrices, armOnly), 1.01f);
  CVector closest;
  // The point is level with the arm's side, as its y of 1.5 lies between 1.2 and 1.7. Only x
  // differs, 1.35 against the face at 0.35, so the distance is 1.
  EXPECT_NEAR(model.approxFindDistanceToPoint(CVector(1.35f, 1.5f, 0.0f), m_matrices, armOnly, &closest), 1.0f, 1e-6f);
  EXPECT_TRUE(sameVector(closest, CVector(0.35f, 1.5f, 0.0f), 1e-6f));
  // Nothing shown: the unit box, no hit, no part.
  const bool none[3] = {false, false, false};
  // With no part to enclose, the box falls back to one unit each way around the origin. An
  // instance without a model uses half a unit instead.
  model.calcBoundingBox(&box, m_matrices, none);
  EXPECT_EQ(box.min, CVector(-1, -1, -1));
  EXPECT_EQ(box.max, CVector(1, 1, 1));
  EXPECT_EQ(model.approxRayTrace(&start, &delta, m_matrices, none), 1.01f);
  // A huge distance stands for no part at all, so a search for the nearest model passes over it.
  // The closest point may be null when only the distance is wanted.
  EXPECT_EQ(model.approxFindDistanceToPoint(start, m_matrices, none, nullptr), 1e15f);
  EXPECT_EQ(CDeformableModel::intersectedPart, -1);
}

}  // namespace
