// Reading skinned models (".bfm"): the header with its tables and packet headers, then the
// packets' render data.
#include "anim/DeformableModel.h"
#include "anim/SkeletalFileRead.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "render/Material.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Opened by load when a well-formed name has no file of its own, so a lost model shows up on
// screen instead of ending the load.
const char* const kPlaceholderDeformableModel = "placeholder.bfm";
const int kBonePacketVersionWord = CBonePacket::kVersion;

// Returns false in every case, so that a reader can fill the error and leave in one statement.
bool deformableModelCut(String& error, const char* field) {
  error.printf("the file ends inside %s", field);
  return false;
}

// The seven counts after the dependency list, in file order.
struct SDeformableModelCounts {
  int32_t lods, parts, bones, materials, tags, palettes, morphs;
};

// Reads the seven words first and judges them afterwards, before the caller allocates from them. A
// false return leaves the reason in error.
bool readDeformableModelCounts(CInStream& stream, SDeformableModelCounts& counts, String& error) {
  // The order of this array is the order of the file; the order of the struct's members plays no
  // part in reading.
  int32_t* const fields[7] = {&counts.lods,      &counts.parts,    &counts.bones, &counts.materials,
                              &counts.tags, &counts.palettes, &counts.morphs};
  for (int32_t* field : fields)
    if (!readBinary(stream, field)) return deformableModelCut(error, "the counts");
  if (counts.lods < 0 || counts.lods > CDeformableModel::kMaxLods) {
    error.printf("Too many LODs in CDeformableModel::allocMemory.  Max is %d, requested %d.", CDeformableModel::kMaxLods,
                 counts.lods);
    return false;
  }
  if (counts.parts < 0 || counts.parts > CDeformableModel::kMaxParts) {
    error.printf("Too many parts in CDeformableModel::allocMemory.  Max is %d, requested %d.", CDeformableModel::kMaxParts,
                 counts.parts);
    return false;
  }
  if (counts.bones < 0 || counts.bones > CDeformableModel::kMaxBones) {
    error.printf("Too many bones in the model.  Max is %d, requested %d.", CDeformableModel::kMaxBones, counts.bones);
    return false;
  }
  // A packet must name a material between 0 and the material count, so a model with a LOD and no
  // materials could hold no valid packet. A model without LODs may have none.
  if (counts.lods > 0 && counts.materials < 1) {
    error = "CDeformableModel::allocMemory - must have one texture";
    return false;
  }
  // Each record takes at least these bytes of the file: counts it cannot hold are corrupt
  // and must not become allocations.
  if (!storedCountFits(stream, counts.materials, 4) || !storedCountFits(stream, counts.tags, kStoredDeformableModelTagBytes) ||
      !storedCountFits(stream, counts.palettes, 4) || !storedCountFits(stream, counts.morphs, CDeformableModel::kMorphNameSize)) {
    error.printf("%d materials, %d tags, %d palettes or %d morph names do not fit the file", counts.materials, counts.tags,
                 counts.palettes, counts.morphs);
    return false;
  }
  return true;
}

// Stops at the first short read; the values before it have already been written to out.
bool readDeformableModelFloats(CInStream& stream, float* out, int count) {
  for (int i = 0; i < count; ++i)
    if (!readBinary(stream, &out[i])) return false;
  return true;
}

// A bone index from the file: one of the possible bones, or -1 where none is allowed.
bool deformableModelBoneFits(int bone, bool bNoneAllowed) {
  return (bNoneAllowed && bone == -1) || (bone >= 0 && bone < CDeformableModel::kMaxBones);
}

}  // namespace

// Takes the four version words in one go, then compares them in file order, so the error names the
// first that differs. The platform argument has no name here and does not affect the result.
bool CDeformableModel::loadBinaryHeaderVersion(CInStream& stream, String& error, EPlatform) {
  uint32_t versions[4] = {0, 0, 0, 0};
  for (uint32_t& version : versions)
    if (!readBinary(stream, &version)) return deformableModelCut(error, "the versions");
  struct SVersionCheck {
    const char* text;
    uint32_t current;
  } const checks[4] = {{"Incorrect .bfm version %d - current version is %d", kVersion},
                       {"Incorrect .mtb version %d - current version is %d", CMaterialGen2::kBinaryVersion},
                       {"Incorrect render packet version %d - current version is %d", kRenderPacketVersion},
                       {"Incorrect bone packet version %d - current version is %d", kBonePacketVersionWord}};
  for (int i = 0; i < 4; ++i) {
    // The match is exact: an older version is refused just as a newer one is, since the readers
    // below know a single layout.
    if (versions[i] == checks[i].current) continue;
    error.printf(checks[i].text, static_cast<int>(versions[i]), static_cast<int>(checks[i].current));
    return false;
  }
  return true;
}

// The fatal form, for callers that cannot go on without the model: a failed read ends in GTFO with
// the reason.
void CDeformableModel::loadHeader(CInStream& stream, const char* name) {
  DynamicString error;
  if (!loadHeader(stream, name, error)) GTFO("%s", static_cast<const char*>(error));
}

// Runs the table readers in file order and undoes everything if one fails. On success the stream
// stands at the padded end of the header, where loadData expects the packets' data to begin.
bool CDeformableModel::loadHeader(CInStream& stream, const char* name, String& error) {
  if (!name) name = "";
  // The header may begin anywhere in the stream, so the padding and m_headerSize are measured from
  // here. A position the stream cannot tell counts as 0.
  int start = stream.tell();
  if (start < 0) start = 0;
  DynamicString reason;
  bool bRead = true;
  // The name must leave room for its terminator, so kNameSize - 1 characters is the longest
  // accepted. A longer one fails before a byte is read.
  if (std::strlen(name) >= static_cast<size_t>(kNameSize)) {
    reason.printf("the name is longer than %d characters", kNameSize - 1);
    bRead = false;
  }
  // The chain stops at the first false, so reason keeps the first failure. The order matters
  // twice: it is the order of the file, and later steps check their indexes against counts set by
  // earlier ones.
  bRead = bRead && loadBinaryHeaderVersion(stream, reason, ePlatformWii) && skipAssetBuildDependencyList(stream, reason) &&
          readCountsAndTables(stream, reason) && readPartsAndTags(stream, reason) && readMaterials(stream, reason) &&
          readBoneTables(stream, reason) && readPalettesAndMorphs(stream, reason) && readPacketHeaders(stream, reason);
  if (!bRead) {
    // Drops whatever tables were filled before the failure, so the caller is not left with half a
    // model.
    freeMemory();
    error.printf("Error loading '%s'.  %s", name, static_cast<const char*>(reason));
    return false;
  }
  std::snprintf(m_name, sizeof m_name, "%s", name);
  // The header is padded to a multiple of 16 bytes from its start: one of 100 bytes skips 12 more,
  // to 112. The end of the file also ends the loop, which would otherwise never reach the
  // multiple.
  while ((stream.tell() - start) % 16 != 0)
    if (stream.getChar() < 0) break;
  m_headerSize = stream.tell() - start;
  return true;
}

// Sets up the arrays that the later readers fill, so it must come before them. The bone and
// palette counts are stored here because allocMemory is not given them.
bool CDeformableModel::readCountsAndTables(CInStream& stream, String& error) {
  SDeformableModelCounts counts;
  if (!readDeformableModelCounts(stream, counts, error)) return false;
  // The file holds kMaxParts flags whatever the part count is. They precede the LOD records, so
  // they wait in a local array until allocMemory has run.
  int32_t flags[kMaxParts];
  for (int32_t& flag : flags)
    if (!readBinary(stream, &flag)) return deformableModelCut(error, "the part flags");
  allocMemory(counts.lods, counts.materials, counts.parts, counts.tags, counts.morphs);
  std::memcpy(m_partFlags, flags, sizeof flags);
  m_boneCount = counts.bones;
  if (counts.palettes > 0) {
    m_bonePalettes = new (std::nothrow) SBonePalette[counts.palettes];
    if (!m_bonePalettes) GTFO("Out of memory");
    // Zeroed so that a palette not yet reached when a later read fails counts as empty.
    std::memset(m_bonePalettes, 0, sizeof(SBonePalette) * counts.palettes);
  }
  m_bonePaletteCount = counts.palettes;
  for (int i = 0; i < m_lodCount; ++i)
    if (!readBinary(stream, &m_lods[i].m_threshold) || !readBinary(stream, &m_lods[i].m_disabled))
      return deformableModelCut(error, "the LOD records");
  if (!readStoredNameForced(stream, m_skeletonName, CSkeleton::kNameSize))
    return deformableModelCut(error, "the skeleton name");
  return true;
}

bool CDeformableModel::readPartsAndTags(CInStream& stream, String& error) {
  for (int i = 0; i < m_partCount; ++i) {
    SDeformableModelPart& part = m_parts[i];
    float box[6];
    if (stream.read(part.m_name, SDeformableModelPart::kNameSize) != SDeformableModelPart::kNameSize ||
        !readBinary(stream, &part.m_bone) || !readDeformableModelFloats(stream, box, 6))
      return deformableModelCut(error, "a part");
    // A part must ride on a real bone; a tag, further down, may also carry -1 for none.
    if (!deformableModelBoneFits(part.m_bone, false)) {
      error.printf("part %d rides on bone %d", i, part.m_bone);
      return false;
    }
    part.m_box = CBoundingBox3D(CVector(box[0], box[1], box[2]), CVector(box[3], box[4], box[5]));
  }
  for (int i = 0; i < m_tagCount; ++i) {
    // The sixteen matrix values are read straight into the tag from its first element on, so the
    // rows must lie one after another in memory.
    SDeformableModelTag& tag = m_tags[i];
    if (!readStoredNameForced(stream, tag.m_name, SDeformableModelTag::kNameSize) || !readBinary(stream, &tag.m_bone) ||
        !readDeformableModelFloats(stream, &tag.m_tagToBone.m[0][0], 16))
      return deformableModelCut(error, "a tag");
    if (!deformableModelBoneFits(tag.m_bone, true)) {
      error.printf("tag %s rides on bone %d", tag.m_name, tag.m_bone);
      return false;
    }
  }
  return true;
}

// The order of the file becomes the order of m_materials, which is what a packet's m_materialIndex
// counts in. On failure the cache has the error to fill, and nothing is added to it here.
bool CDeformableModel::readMaterials(CInStream& stream, String& error) {
  for (int i = 0; i < m_materialCount; ++i) {
    m_materials[i] = CMaterialCache::loadBinary(stream, kMaterialGeometryTypes, error);
    if (!m_materials[i]) return false;
  }
  return true;
}

// The file holds four separate tables, each as long as the bone count, and not one record per
// bone. The loops therefore cannot be merged.
bool CDeformableModel::readBoneTables(CInStream& stream, String& error) {
  for (int i = 0; i < m_boneCount; ++i)
    if (!readDeformableModelFloats(stream, &m_boneOffsets[i].x, 3)) return deformableModelCut(error, "the bone offsets");
  for (int i = 0; i < m_boneCount; ++i) {
    float box[6];
    if (!readDeformableModelFloats(stream, box, 6)) return deformableModelCut(error, "the bone boxes");
    m_boneBoxes[i] = CBoundingBox3D(CVector(box[0], box[1], box[2]), CVector(box[3], box[4], box[5]));
  }
  for (int i = 0; i < m_boneCount; ++i)
    if (!readBinary(stream, &m_boneValues[i])) return deformableModelCut(error, "the bone values");
  for (int i = 0; i < m_boneCount; ++i)
    if (!readBinary(stream, &m_boneOrientChild[i])) return deformableModelCut(error, "the bone children");
  return true;
}

bool CDeformableModel::readPalettesAndMorphs(CInStream& stream, String& error) {
  for (int p = 0; p < m_bonePaletteCount; ++p) {
    SBonePalette& palette = m_bonePalettes[p];
    if (!readBinary(stream, &palette.m_count)) return deformableModelCut(error, "a bone palette");
    if (palette.m_count < 0 || palette.m_count > SBonePalette::kMaxBones) {
      error.printf("bone palette %d has %d bones, at most %d", p, palette.m_count, SBonePalette::kMaxBones);
      // The refused count must not stay behind, or a later walk over this palette would run past
      // m_bones.
      palette.m_count = 0;
      return false;
    }
    for (int i = 0; i < palette.m_count; ++i) {
      if (!readBinary(stream, &palette.m_bones[i])) return deformableModelCut(error, "a bone palette");
      if (!deformableModelBoneFits(palette.m_bones[i], false)) {
        error.printf("bone palette %d names bone %d", p, palette.m_bones[i]);
        return false;
      }
    }
  }
  for (int i = 0; i < m_morphCount; ++i)
    if (!readStoredNameForced(stream, m_morphNames[i], kMorphNameSize)) return deformableModelCut(error, "the morph names");
  return true;
}

// Reads each LOD's packet headers and checks their indexes here, once, because the drawing code
// uses them to index materials and palettes without looking again.
bool CDeformableModel::readPacketHeaders(CInStream& stream, String& error) {
  for (int l = 0; l < m_lodCount; ++l) {
    SDeformableModelLod& lod = m_lods[l];
    int32_t count = 0;
    if (!readBinary(stream, &count)) return deformableModelCut(error, "a packet count");
    if (count < 0 || count > kMaxPacketsPerLod) {
      error.printf("LOD %d has %d packets, at most %d", l, count, kMaxPacketsPerLod);
      return false;
    }
    // A header takes at least 48 bytes, so 10 packets need 480 bytes still to come. Checking this
    // first keeps a corrupt count from becoming an allocation.
    if (count > 0 && !storedCountFits(stream, count, 48)) return deformableModelCut(error, "the packet headers");
    if (count > 0) {
      lod.m_packets = new (std::nothrow) CBonePacket[count];
      if (!lod.m_packets) GTFO("CDeformableModel::loadHeader - Out of memory");
    }
    // Set once the array exists and before its headers are read, so pointer and count agree even
    // if a header fails.
    lod.m_packetCount = count;
    for (int p = 0; p < count; ++p) {
      CBonePacket& packet = lod.m_packets[p];
      if (!packet.loadHeader(stream, error)) return false;
      // With 3 materials the indexes 0 to 2 pass. A palette index may also be -1, for a packet
      // drawn without a palette upload; materials and parts have no such value.
      bool bFits = packet.m_materialIndex >= 0 && packet.m_materialIndex < m_materialCount &&
                   packet.m_paletteIndex >= -1 && packet.m_paletteIndex < m_bonePaletteCount;
      for (int i = 0; i < packet.m_partCount; ++i) bFits = bFits && packet.m_parts[i] >= 0 && packet.m_parts[i] < m_partCount;
      for (int i = 0; i < packet.m_hidingPartCount; ++i)
        bFits = bFits && packet.m_hidingParts[i] >= 0 && packet.m_hidingParts[i] < m_partCount;
      if (!bFits) {
        error.printf("packet %d of LOD %d names a material, palette or part the model lacks", p, l);
        return false;
      }
    }
  }
  return true;
}

void CDeformableModel::loadData(CInStream& stream) {
  DynamicString error;
  if (!loadData(stream, error)) GTFO("Error loading '%s'.  %s", m_name, static_cast<const char*>(error));
}

// Needs a loaded header, since the LODs, packets and data lengths come from it. The data lies in
// the same order as the headers, so the packets must be visited LOD by LOD.
bool CDeformableModel::loadData(CInStream& stream, String& error) {
  for (int l = 0; l < m_lodCount; ++l) {
    for (int p = 0; p < m_lods[l].m_packetCount; ++p) {
      CBonePacket& packet = m_lods[l].m_packets[p];
      // A length the rest of the file cannot hold is corrupt: it must not become an
      // allocation, whose failure would stop the program.
      if (!storedCountFits(stream, packet.m_nDataLength, 1)) {
        error.printf("packet %d of LOD %d claims %d bytes of data, more than the file holds", p, l, packet.m_nDataLength);
        return false;
      }
      if (!packet.loadData(stream, error)) return false;
    }
  }
  return true;
}

// Returns false just when no file could be opened. Damage inside an opened file is fatal instead.
bool CDeformableModel::load(const char* name, String& error) {
  if (!name) name = "";
  char path[kMaxPath];
  // An overlong name is cut to fit here, which gives the error message something to print; the
  // check below looks at the uncut name and refuses it.
  std::snprintf(path, sizeof path, "%.*s", kNameSize - 1, name);
  changeExtension(path, ".bfm");
  const bool bFits = std::strlen(name) < static_cast<size_t>(kNameSize) && isNameInsideFolder(path);
  CInStreamFile file;
  if (!bFits || !file.open(kDeformableModelDirectory, path, eFileModeBinary)) {
    // The placeholder stands in for a missing file, not for a bad name: a name that fails bFits
    // gets false at once, without a file being opened.
    if (!bFits || !file.open(kDeformableModelDirectory, kPlaceholderDeformableModel, eFileModeBinary)) {
      error.printf("Can't open file '%s'", path);
      return false;
    }
    REDTEXT(DEBUG_CHANNEL_MODEL, "MODEL: *ERROR* '%s' was NOT FOUND! - using placeholder.\n", name);
    // From here on path is the file really being read, so a fatal data error names the placeholder
    // and not the missing model.
    std::snprintf(path, sizeof path, "%s", kPlaceholderDeformableModel);
  }
  // The model keeps the name it was asked for, even when the placeholder's contents are loaded.
  // This form does not report failure by a return value, so there is none to check.
  loadHeader(file, name);
  // Damaged data stops the game as the fatal form does, naming the file it came from.
  DynamicString dataError;
  if (!loadData(file, dataError))
    GTFO("Error loading '%s'.  %s (in %s\\%s)", m_name, static_cast<const char*>(dataError), kDeformableModelDirectory,
         path);
  file.close();
  return true;
}
