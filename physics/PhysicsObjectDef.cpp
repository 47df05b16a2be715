/*
 * Loads physics object files, checks them, ties them to their models and keeps them in a
 * fixed-size cache by name. A file arrives either from disk through getPhysicsFile or from a
 * package through packageHandler_phy2, and both run loadBinary and then cache. The first reads
 * models, gib sets, definitions and properties in that order and checks the indices between them;
 * the second loads the models, which the bounding boxes, convex hulls and chunk lists depend on.
 * The cache owns its files, and the pointers it hands out last until resetPhysicsManager.
 */
#include "physics/PhysicsObjectDef.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/XForm.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "render/ChunkList.h"
#include "render/Model.h"
#include "render/ModelInstance.h"

#include <cstdio>
#include <cstring>
#include <new>

// The first physicsFileCacheCount entries are loaded files owned by this array; the rest are null.
CPhysicsFile* physicsFileCacheList[kPhysicsFileCacheSize];
int physicsFileCacheCount = 0;

namespace {

const char* const kPhysicsDirectory = "physics";

// The fewest bytes each record can take: a count read from the file is refused when the
// rest of the stream could not hold that many records, before anything is allocated.
const int kPhysMinModel = 4;
const int kPhysMinGibSet = 4;
// Two 4-byte words, the model index and the part index.
const int kPhysGibBytes = 8;
const int kPhysMinDefinition = 112;
const int kPhysMinComponent = 33;
// Three 4-byte words and the 20 floats of a mass: 12 + 80.
const int kPhysLogicalPartBytes = 92;
const int kPhysRenderPartBytes = 12;
const int kPhysCollisionPartBytes = 84;
const int kPhysMinProperties = 168;
// A stream that cannot tell its length (a package chunk read through a pipe) still gets a
// bound on every count.
const int kPhysMaxCountUnknownLength = 1 << 16;

// Dividing the bytes left, instead of multiplying the count, keeps a huge count from overflowing.
// With 100 bytes left and 12 per record, 8 records pass and 9 are refused.
bool physCountFits(CInStream& stream, int count, int minBytes) {
  if (count < 0) return false;
  const int left = streamBytesLeft(stream);
  if (left < 0) return count <= kPhysMaxCountUnknownLength;
  return count <= left / minBytes;
}

// On false the error is set and count must not be used, as it may hold the refused value.
bool physReadCount(CInStream& stream, int minBytes, int& count, const char* what, String& error) {
  if (!readBinary(stream, &count)) {
    error.printf("CPhysicsFile::loadBinary - the file ends before the %s count", what);
    return false;
  }
  if (!physCountFits(stream, count, minBytes)) {
    error.printf("CPhysicsFile::loadBinary - %d %s: more than the file holds", count, what);
    return false;
  }
  return true;
}

// Of the 20 floats, word 0 is the mass, 4 to 6 the centre and 8 to 19 the inertia; words 1 to 3
// and 7 are read only to keep the stream in step. All are read before the mass is touched, so a
// short stream leaves it unchanged.
bool physReadMass(CInStream& stream, Mass& mass) {
  float words[20];
  for (float& word : words)
    if (!readBinary(stream, &word)) return false;
  MassSetZero(&mass);
  mass.mass = words[0];
  for (int i = 0; i < 3; ++i) mass.centre[i] = words[4 + i];
  for (int i = 0; i < 12; ++i) mass.inertia[i] = words[8 + i];
  return true;
}

bool physIndexIn(int index, int count) { return index >= 0 && index < count; }
// -1 stands for "none" and passes whatever the count.
bool physOptionalIndexIn(int index, int count) { return index == -1 || physIndexIn(index, count); }

// Gives back the model cache reference and deletes the chunk list, which belongs to the file. Both
// pointers are nulled, so a second call does nothing.
void releasePhysicsFileModel(CPhysicsFile::Model& model) {
  if (model.model) CModelCache::removeReference(model.model);
  model.model = nullptr;
  delete model.chunks;
  model.chunks = nullptr;
}

}  // namespace

// ---- Records --------------------------------------------------------------------------------

CPhysicsObjectComponent::CPhysicsObjectComponent()
    : kind(0),
      subDefinition(nullptr),
      flags(0),
      hitPoints(0.0f),
      componentPropertiesIndex(-1),
      extraValue1(-1),
      gibSetIndex(-1),
      extraValue2(1),
      neighbourCount(0),
      status(0) {
  // Empty, so that the first box computeBoundingBoxes adds becomes the bounds.
  bounds.setToEmpty();
  for (int32_t& neighbour : neighbours) neighbour = 0;
}

CPhysicsObjectLogicalPart::CPhysicsObjectLogicalPart() : kind(0), componentIndex(-1), partValue(-1), partFlags(0) {
  bounds.setToEmpty();
  MassSetZero(&mass);
}

// The -1 and the null file are placeholders: CPhysicsFile::loadBinary sets the file, and the index
// comes from the stream.
CPhysicsObjectDefinition::CPhysicsObjectDefinition()
    : propertiesIndex(-1), file(nullptr), defValue(0.0f), defValue2(-1) {
  bounds.setToEmpty();
  MassSetZero(&mass);
}

// Reads one definition in the exact field order of the file. The file pointer must be set and the
// higher slots already loaded, because components look up other definitions by name. A failure
// leaves the record half filled; CPhysicsFile::loadBinary then frees everything.
bool CPhysicsObjectDefinition::loadBinary(CInStream& s, int nSlot, String& error) {
  char text[kPhysicsNameSize];
  if (!readPhysicsName(s, text, true)) {
    error.printf("CPhysicsObjectDefinition::loadBinary - the name of definition %d is cut short or too long", nSlot);
    return false;
  }
  name = text;
  // Returns false in every case, so a failed read can report and leave in one statement.
  auto cut = [&](const char* where) {
    error.printf("CPhysicsObjectDefinition::loadBinary - object def '%.63s' ends in its %s", text, where);
    return false;
  };
  if (!readBinary(s, &propertiesIndex)) return cut("properties index");
  // Only a negative index can be refused here: the properties records come later in the stream, so
  // validateIndices checks the upper bound.
  if (propertiesIndex < 0) {
    error.printf("Invalid object def '%.63s' properties index '%d'", text, propertiesIndex);
    return false;
  }
  int count = 0;
  if (!physReadCount(s, kPhysMinComponent, count, "components", error)) return false;
  components.n(count);
  for (int i = 0; i < count; ++i) {
    CPhysicsObjectComponent& c = components[i];
    char subName[kPhysicsNameSize];
    // An empty sub-name means the component has no sub-definition.
    if (!readBinary(s, &c.kind) || !readPhysicsName(s, subName, false)) return cut("components");
    if (subName[0]) {
      // Only the records read before this one (the later slots) can be named: a forward
      // reference would point at a definition not read yet, or at this one.
      int found = -1;
      // Since references only go to higher slots, definitions cannot form a cycle. With three
      // definitions, slot 0 may name 1 or 2, slot 1 only 2, and slot 2 none. Case is ignored and
      // the lowest matching slot wins.
      for (int slot = nSlot + 1; slot < file->getDefinitionCount() && found < 0; ++slot)
        if (__qev_stricmp(file->getDefinition(slot).name, subName) == 0) found = slot;
      if (found < 0) {
        error.printf("Can't find object def '%.63s' referenced by object '%.63s'", subName, text);
        return false;
      }
      // Points into the file's own definition array, so it is valid only until freeAll and must
      // not be deleted.
      c.subDefinition = &file->getDefinition(found);
    }
    // The read order is the file layout, with extraValue2 before gibSetIndex; swapping two reads
    // would put values in the wrong fields without an error.
    if (!readBinary(s, &c.flags) || !readBinary(s, &c.hitPoints) || !readBinary(s, &c.componentPropertiesIndex) ||
        !readBinary(s, &c.extraValue1) || !readBinary(s, &c.extraValue2) || !readBinary(s, &c.gibSetIndex) ||
        !readBinary(s, &c.neighbourCount))
      return cut("components");
    // Checked before the loop because neighbours is a fixed array; the neighbour values themselves
    // are checked in validateIndices.
    if (c.neighbourCount < 0 || c.neighbourCount > CPhysicsObjectComponent::kMaxNeighbours) {
      error.printf("CPhysicsObjectDefinition::loadBinary - object def '%.63s' component %d: %d neighbours, more than %d",
                   text, i, c.neighbourCount, CPhysicsObjectComponent::kMaxNeighbours);
      return false;
    }
    for (int k = 0; k < c.neighbourCount; ++k)
      if (!readBinary(s, &c.neighbours[k])) return cut("components");
  }
  if (!physReadCount(s, kPhysLogicalPartBytes, count, "logical parts", error)) return false;
  logicalParts.n(count);
  for (int i = 0; i < count; ++i) {
    CPhysicsObjectLogicalPart& p = logicalParts[i];
    // The part's bounds and flags are not in the file; computeBoundingBoxes fills them.
    if (!readBinary(s, &p.kind) || !readBinary(s, &p.componentIndex) || !readBinary(s, &p.partValue) ||
        !physReadMass(s, p.mass))
      return cut("logical parts");
  }
  if (!physReadCount(s, kPhysRenderPartBytes, count, "render parts", error)) return false;
  renderParts.n(count);
  for (int i = 0; i < count; ++i) {
    CPhysicsObjectRenderPart& p = renderParts[i];
    if (!readBinary(s, &p.logicalPartIndex) || !readBinary(s, &p.modelIndex) || !readBinary(s, &p.modelPartIndex))
      return cut("render parts");
  }
  if (!physReadCount(s, kPhysCollisionPartBytes, count, "collision parts", error)) return false;
  collisionParts.n(count);
  for (int i = 0; i < count; ++i) {
    CPhysicsObjectCollisionPart& p = collisionParts[i];
    if (!readBinary(s, &p.logicalPartIndex) || !readBinary(s, &p.modelIndex) ||
        !readBinary(s, &p.collisionPartHandle))
      return cut("collision parts");
    DynamicString geomError;
    // The geom's own message is wrapped with the definition name and part number, which the geom
    // loader is not given.
    if (!p.geom.loadBinary(s, geomError)) {
      error.printf("CPhysicsObjectDefinition::loadBinary - object def '%.63s' collision part %d: %s", text, i,
                   static_cast<const char*>(geomError));
      return false;
    }
  }
  if (!readBinary(s, &defValue) || !physReadMass(s, mass) || !readBinary(s, &defValue2)) return cut("mass");
  return true;
}

// ---- The file -------------------------------------------------------------------------------

CPhysicsFile::CPhysicsFile()
    : m_nModelCount(0),
      m_paModels(nullptr),
      m_nGibSetCount(0),
      m_paGibSets(nullptr),
      m_nDefinitionCount(0),
      m_paDefinitions(nullptr),
      m_nPropertiesCount(0),
      m_paProperties(nullptr) {}

CPhysicsFile::~CPhysicsFile() { freeAll(); }

// Releases the models first, since each may hold a cache reference that deleting the array here
// would not visibly return. Pointers and counts go back to their constructor values, so this may
// run again on an empty file, as loadBinary does at its start.
void CPhysicsFile::freeAll() {
  for (int i = 0; i < m_nModelCount; ++i) releasePhysicsFileModel(m_paModels[i]);
  delete[] m_paModels;
  delete[] m_paGibSets;
  delete[] m_paDefinitions;
  delete[] m_paProperties;
  m_paModels = nullptr;
  m_paGibSets = nullptr;
  m_paDefinitions = nullptr;
  m_paProperties = nullptr;
  m_nModelCount = m_nGibSetCount = m_nDefinitionCount = m_nPropertiesCount = 0;
}

// No range check: the index has to come from a validated definition or lie below the properties
// count.
CPhysicsObjectProperties& CPhysicsFile::getProperties(int i) { return m_paProperties[i]; }

bool CPhysicsFile::loadPhys(const char* fileName, String& error, CStrList& warnings) {
  char path[kMaxPath];
  // snprintf returns the full length even when it cuts the text, so a name too long for the buffer
  // is caught by the test below. The 8 covers the seven characters of the extension and the
  // terminator.
  const int length = std::snprintf(path, sizeof path, "%s", fileName ? fileName : "");
  // The extension change may lengthen the name by up to ".phys2b".
  const bool bFits = length >= 0 && length + 8 < kMaxPath;
  if (bFits) changeExtension(path, ".phys2b");
  CInStreamFile stream;
  // The tests run left to right: a name that does not fit or leads outside the folder is refused
  // before any open is tried. All three cases give the same message.
  if (!bFits || !isNameInsideFolder(path) || !stream.open(kPhysicsDirectory, path, eFileModeBinary)) {
    error.printf("Can't open '%.255s'", path);
    return false;
  }
  const bool bLoaded = loadBinary(stream, error);
  // Keeps the name as the caller gave it, not the path with the changed extension, because the
  // cache lookup compares against this string.
  name = fileName;
  stream.close();
  return bLoaded;
}

// Each version must match exactly and is tested as soon as it is read, so the first mismatch is
// the one reported. The dependency list is skipped, not kept.
bool CPhysicsFile::readHeader(CInStream& s, String& error) {
  int32_t versions[3];
  const int32_t expected[3] = {kVersion, kBasePropertiesVersion, kPropertiesVersion};
  const char* const messages[3] = {"Incorrect file version %d - current version is %d",
                                   "Incorrect base properties file version %d - current version is %d",
                                   "Incorrect properties file version %d - current version is %d"};
  for (int i = 0; i < 3; ++i) {
    if (!readBinary(s, &versions[i])) {
      error = "CPhysicsFile::loadBinary - the file ends in its versions";
      return false;
    }
    if (versions[i] != expected[i]) {
      error.printf(messages[i], versions[i], expected[i]);
      return false;
    }
  }
  if (!skipAssetBuildDependencyList(s, error)) {
    error = "CPhysicsFile::loadBinary - the asset build dependency list is cut short";
    return false;
  }
  return true;
}

// Replaces whatever the file held. The ok flag gates each stage, so the first failure skips the
// later ones and its message survives; the end then frees everything, leaving either a complete
// file or an empty one. Models are only names at this point; cache loads them.
bool CPhysicsFile::loadBinary(CInStream& s, String& error) {
  freeAll();
  bool ok = readHeader(s, error);
  int count = 0;
  if (ok) ok = physReadCount(s, kPhysMinModel, count, "models", error);
  if (ok) {
    // At least one element is allocated, so a count of zero still gives a real array, while the
    // stored count stays 0.
    m_paModels = new (std::nothrow) Model[count > 0 ? count : 1];
    if (!m_paModels) GTFO("Physics object out of memory");
    // Set as soon as the array exists, so that freeAll after a failed read walks the models.
    m_nModelCount = count;
    for (int i = 0; ok && i < count; ++i) {
      char text[kPhysicsNameSize];
      ok = readPhysicsName(s, text, true);
      if (ok)
        m_paModels[i].name = text;
      else
        error.printf("CPhysicsFile::loadBinary - model name %d is cut short or too long", i);
    }
  }
  if (ok) ok = physReadCount(s, kPhysMinGibSet, count, "gib sets", error);
  if (ok) {
    m_paGibSets = new (std::nothrow) CPhysicsObjectGibSet[count > 0 ? count : 1];
    if (!m_paGibSets) GTFO("Physics object out of memory");
    m_nGibSetCount = count;
    for (int i = 0; ok && i < count; ++i) {
      // Each gib set carries its own count, checked against the bytes left at that point in the
      // stream.
      int gibCount = 0;
      ok = physReadCount(s, kPhysGibBytes, gibCount, "gibs", error);
      if (!ok) break;
      Array<SPhysicsObjectGib>& gibs = m_paGibSets[i].gibs;
      gibs.n(gibCount);
      for (int k = 0; ok && k < gibCount; ++k) {
        ok = readBinary(s, &gibs[k].modelIndex) && readBinary(s, &gibs[k].gibPartIndex);
        if (!ok) error.printf("CPhysicsFile::loadBinary - the file ends in gib set %d", i);
      }
    }
  }
  if (ok) ok = physReadCount(s, kPhysMinDefinition, count, "definitions", error);
  if (ok) {
    m_paDefinitions = new (std::nothrow) CPhysicsObjectDefinition[count > 0 ? count : 1];
    if (!m_paDefinitions) GTFO("Physics object out of memory");
    m_nDefinitionCount = count;
    // The records come in reverse slot order: the last one read is the main definition.
    for (int slot = count - 1; ok && slot >= 0; --slot) {
      // Needed before the call: the definition searches the other slots through this pointer.
      m_paDefinitions[slot].file = this;
      ok = m_paDefinitions[slot].loadBinary(s, slot, error);
    }
  }
  if (ok) ok = physReadCount(s, kPhysMinProperties, count, "properties", error);
  if (ok) {
    m_paProperties = new (std::nothrow) CPhysicsObjectProperties[count > 0 ? count : 1];
    if (!m_paProperties) GTFO("Physics object out of memory");
    m_nPropertiesCount = count;
    for (int i = 0; ok && i < count; ++i) {
      ok = m_paProperties[i].loadBinary(s);
      // The properties loader is not handed the error string, so the message is written here.
      if (!ok) error.printf("CPhysicsFile::loadBinary - properties record %d is cut short or has a name too long", i);
    }
  }
  // Runs after all the tables are read, because definitions refer to properties that come later in
  // the stream.
  if (ok) ok = validateIndices(error);
  if (!ok) freeAll();
  return ok;
}

// Checks the indices that cache and its helpers use without further tests. Model part indices are
// only checked for being negative, since the part counts are unknown until the models are loaded;
// validateModelParts does the rest.
bool CPhysicsFile::validateIndices(String& error) const {
  for (int g = 0; g < m_nGibSetCount; ++g) {
    const Array<SPhysicsObjectGib>& gibs = m_paGibSets[g].gibs;
    for (int k = 0; k < gibs.n(); ++k) {
      if (!physIndexIn(gibs[k].modelIndex, m_nModelCount) || gibs[k].gibPartIndex < 0) {
        error.printf("CPhysicsFile::loadBinary - gib set %d gib %d: model %d part %d of %d models", g, k,
                     gibs[k].modelIndex, gibs[k].gibPartIndex, m_nModelCount);
        return false;
      }
    }
  }
  for (int d = 0; d < m_nDefinitionCount; ++d) {
    const CPhysicsObjectDefinition& def = m_paDefinitions[d];
    const char* defName = def.name;
    // Reports and returns false, so each check can return its result directly.
    auto refuse = [&](const char* what, int index, int value, int count) {
      error.printf("CPhysicsFile::loadBinary - object def '%.63s' %s %d: index %d of %d", defName, what, index, value,
                   count);
      return false;
    };
    if (!physIndexIn(def.propertiesIndex, m_nPropertiesCount)) {
      error.printf("CPhysicsFile::loadBinary - object def '%.63s' properties index %d of %d", defName,
                   def.propertiesIndex, m_nPropertiesCount);
      return false;
    }
    const int componentCount = def.components.n();
    const int logicalCount = def.logicalParts.n();
    for (int i = 0; i < componentCount; ++i) {
      const CPhysicsObjectComponent& c = def.components[i];
      // A component may go without its own properties or gib set, hence -1 is accepted for both,
      // unlike the definition's own properties index.
      if (!physOptionalIndexIn(c.componentPropertiesIndex, m_nPropertiesCount))
        return refuse("component properties", i, c.componentPropertiesIndex, m_nPropertiesCount);
      if (!physOptionalIndexIn(c.gibSetIndex, m_nGibSetCount))
        return refuse("component gib set", i, c.gibSetIndex, m_nGibSetCount);
      for (int k = 0; k < c.neighbourCount; ++k)
        if (!physIndexIn(c.neighbours[k], componentCount))
          return refuse("component neighbour", i, c.neighbours[k], componentCount);
    }
    for (int i = 0; i < logicalCount; ++i) {
      const CPhysicsObjectLogicalPart& p = def.logicalParts[i];
      // A part of kind kNoComponent may carry any component index; computeBoundingBoxes makes the
      // same test before using it.
      if (p.kind != CPhysicsObjectLogicalPart::kNoComponent && !physIndexIn(p.componentIndex, componentCount))
        return refuse("logical part component", i, p.componentIndex, componentCount);
    }
    for (int i = 0; i < def.renderParts.n(); ++i) {
      const CPhysicsObjectRenderPart& p = def.renderParts[i];
      if (!physIndexIn(p.logicalPartIndex, logicalCount))
        return refuse("render part logical part", i, p.logicalPartIndex, logicalCount);
      if (!physIndexIn(p.modelIndex, m_nModelCount)) return refuse("render part model", i, p.modelIndex, m_nModelCount);
      // The part count is not known yet, so the message gives 0 as the limit.
      if (p.modelPartIndex < 0) return refuse("render part model part", i, p.modelPartIndex, 0);
    }
    for (int i = 0; i < def.collisionParts.n(); ++i) {
      const CPhysicsObjectCollisionPart& p = def.collisionParts[i];
      if (!physIndexIn(p.logicalPartIndex, logicalCount))
        return refuse("collision part logical part", i, p.logicalPartIndex, logicalCount);
      // -1 is left for the caching of convex parts to report.
      if (p.modelIndex >= m_nModelCount) return refuse("collision part model", i, p.modelIndex, m_nModelCount);
    }
  }
  return true;
}

// Ignores case, treats a null name as empty and returns the lowest matching slot, or -1.
int CPhysicsFile::findObjectByName(const char* objectName) const {
  for (int i = 0; i < m_nDefinitionCount; ++i)
    if (__qev_stricmp(m_paDefinitions[i].name, objectName ? objectName : "") == 0) return i;
  return -1;
}

// The model parts named by render parts and gibs exist only once the models are loaded.
bool CPhysicsFile::validateModelParts(String& error) const {
  // Dereferences the model without a test, so every model must be loaded first; cache returns
  // earlier when one is not.
  auto partCount = [&](int model) { return m_paModels[model].model->getPartCount(); };
  for (int d = 0; d < m_nDefinitionCount; ++d) {
    const CPhysicsObjectDefinition& def = m_paDefinitions[d];
    for (int i = 0; i < def.renderParts.n(); ++i) {
      const CPhysicsObjectRenderPart& p = def.renderParts[i];
      // The lower bound was checked in validateIndices. A model with 3 parts accepts 0 to 2.
      if (p.modelPartIndex >= partCount(p.modelIndex)) {
        error.printf("Invalid part index %d for model '%.63s'.", p.modelPartIndex,
                     static_cast<const char*>(m_paModels[p.modelIndex].name));
        return false;
      }
    }
  }
  for (int g = 0; g < m_nGibSetCount; ++g) {
    const Array<SPhysicsObjectGib>& gibs = m_paGibSets[g].gibs;
    for (int k = 0; k < gibs.n(); ++k) {
      if (gibs[k].gibPartIndex >= partCount(gibs[k].modelIndex)) {
        error.printf("Invalid part index %d for model '%.63s'.", gibs[k].gibPartIndex,
                     static_cast<const char*>(m_paModels[gibs[k].modelIndex].name));
        return false;
      }
    }
  }
  return true;
}

// Order matters: part indices are checked against the loaded models before computeBoundingBoxes
// uses them for part boxes, and the chunk lists need the models too. A false return can leave some
// models referenced; deleting the file gives them back.
bool CPhysicsFile::cache(String& error, CStrList& warnings) {
  for (int i = 0; i < m_nModelCount; ++i) {
    CModel* model = CModelCache::load(m_paModels[i].name, error, warnings);
    if (!model) return false;
    // On a repeated call the old reference goes only after the new load succeeded, so a model used
    // both times is not let go in between.
    if (m_paModels[i].model) CModelCache::removeReference(m_paModels[i].model);
    m_paModels[i].model = model;
  }
  if (!validateModelParts(error)) return false;
  computeBoundingBoxes();
  if (!setupCollisionParts(error, warnings)) return false;
  for (int g = 0; g < m_nGibSetCount; ++g) {
    const Array<SPhysicsObjectGib>& gibs = m_paGibSets[g].gibs;
    for (int k = 0; k < gibs.n(); ++k) {
      Model& model = m_paModels[gibs[k].modelIndex];
      // Several gibs may name the same model; the first builds the chunk list and the others share
      // it. Models no gib uses get none.
      if (model.chunks) continue;
      model.chunks = new (std::nothrow) CChunkList;
      if (!model.chunks) GTFO("Physics object out of memory");
      model.chunks->setup(model.model);
    }
  }
  for (int i = 0; i < m_nPropertiesCount; ++i)
    if (!m_paProperties[i].cache(error, warnings)) return false;
  return true;
}

void CPhysicsFile::computeBoundingBoxes() {
  for (int d = 0; d < m_nDefinitionCount; ++d) {
    CPhysicsObjectDefinition& def = m_paDefinitions[d];
    def.bounds.setToEmpty();
    for (int i = 0; i < def.components.n(); ++i) def.components[i].bounds.setToEmpty();
    // Grows three bounds with one box: the logical part's, its component's if it has one, and the
    // definition's. The flag is or-ed in, so a part with both render and collision shapes carries
    // both.
    auto addBox = [&](int logicalIndex, const CBoundingBox3D& box, int flag) {
      CPhysicsObjectLogicalPart& logical = def.logicalParts[logicalIndex];
      logical.bounds.add(box);
      logical.partFlags |= flag;
      if (logical.kind != CPhysicsObjectLogicalPart::kNoComponent) def.components[logical.componentIndex].bounds.add(box);
      def.bounds.add(box);
    };
    for (int i = 0; i < def.renderParts.n(); ++i) {
      const CPhysicsObjectRenderPart& part = def.renderParts[i];
      const CModel* model = m_paModels[part.modelIndex].model;
      if (!model) continue;
      addBox(part.logicalPartIndex, model->getPartBoundingBox(part.modelPartIndex),
             CPhysicsObjectLogicalPart::kUsedByRenderPart);
    }
    for (int i = 0; i < def.collisionParts.n(); ++i) {
      const CPhysicsObjectCollisionPart& part = def.collisionParts[i];
      // The part's box is centred on its own origin, then turned and shifted into the definition's
      // frame. Size (2, 4, 6) with offset (1, 0, 0) and no rotation gives (0, -2, -3) to (2, 2,
      // 3).
      const CVector half = part.geom.m_vSize * 0.5f;
      CXForm placement;
      placement.setupLocalToParent(part.geom.m_vOffset, part.geom.m_oRotation);
      CBoundingBox3D box;
      box.setToTransformedBox(CBoundingBox3D(-half, half), placement);
      addBox(part.logicalPartIndex, box, CPhysicsObjectLogicalPart::kUsedByCollisionPart);
    }
  }
}

// Gives each convex collision part its hull from the model it names; other shapes are complete
// from their own geom data and are passed over.
bool CPhysicsFile::setupCollisionParts(String& error, CStrList& warnings) {
  for (int d = 0; d < m_nDefinitionCount; ++d) {
    CPhysicsObjectDefinition& def = m_paDefinitions[d];
    for (int i = 0; i < def.collisionParts.n(); ++i) {
      CPhysicsObjectCollisionPart& part = def.collisionParts[i];
      if (part.geom.m_eKind != eGeomTypeConvex) continue;
      if (part.modelIndex < 0) {
        error.printf("Invalid model index '%d' for model '%.63s'.", part.modelIndex,
                     static_cast<const char*>(def.name));
        return false;
      }
      CModel* model = m_paModels[part.modelIndex].model;
      if (!model) {
        error = "Can't find model";
        return false;
      }
      // Collision part handles are numbered after the render parts: with 5 render parts and 2
      // collision parts, only 5 and 6 are valid.
      const int first = model->getRenderPartCount();
      if (part.collisionPartHandle < first || part.collisionPartHandle >= first + model->collisionPartCount) {
        error.printf("Invalid collision part handle %d for part", part.collisionPartHandle);
        return false;
      }
      const CCollisionMesh* mesh = model->getCollisionPart(part.collisionPartHandle);
      // The hull arrays are borrowed from the model's mesh, not copied, so they rely on the model
      // reference this file holds. The vertices are handed over as a plain float pointer to the
      // first x.
      part.geom.m_nHullVertexCount = mesh->vertexCount;
      part.geom.m_pHullVertices = mesh->vertices ? &mesh->vertices[0].x : nullptr;
      part.geom.m_nHullTriangleCount = mesh->triangleCount;
      part.geom.m_pHullIndices = mesh->triangles;
    }
  }
  return true;
}

// ---- The cache ------------------------------------------------------------------------------

namespace {

// The name must not be null; both callers turn null into an empty string first. Case is ignored.
CPhysicsFile* findCachedPhysicsFile(const char* fileName) {
  for (int i = 0; i < physicsFileCacheCount; ++i)
    if (__qev_stricmp(physicsFileCacheList[i]->name, fileName) == 0) return physicsFileCacheList[i];
  return nullptr;
}

}  // namespace

CPhysicsFile* getPhysicsFile(const char* fileName, String& error, CStrList& warnings) {
  if (!fileName) fileName = "";
  // Looked up before the size test, so a full cache still serves the files it holds.
  if (CPhysicsFile* cached = findCachedPhysicsFile(fileName)) return cached;
  if (physicsFileCacheCount >= kPhysicsFileCacheSize) {
    error.printf("Physics object definition cache is full. (%d definitions).", physicsFileCacheCount);
    return nullptr;
  }
  CPhysicsFile* file = new (std::nothrow) CPhysicsFile;
  if (!file) GTFO("Physics object out of memory");
  // A file enters the cache only when fully loaded. Deleting a failed one returns the model
  // references it had taken, and the next request for that name tries again.
  if (!file->loadPhys(fileName, error, warnings) || !file->cache(error, warnings)) {
    delete file;
    return nullptr;
  }
  physicsFileCacheList[physicsFileCacheCount++] = file;
  return file;
}

// Slot 0 is the main definition, the last one in the stream. The result belongs to the cached file
// and must not be deleted by the caller.
CPhysicsObjectDefinition* getPhysicsObjectDefinition(const char* fileName, String& error, CStrList& warnings) {
  CPhysicsFile* file = getPhysicsFile(fileName, error, warnings);
  if (!file) return nullptr;
  // A file with no definitions loads and stays cached, so this is tested on each request.
  if (file->getDefinitionCount() == 0) {
    error.printf("Physics file '%.255s' has no definitions", fileName);
    return nullptr;
  }
  return &file->getDefinition(0);
}

// Caches a file from a package stream under the given name, so that a later getPhysicsFile with
// that name needs no disk access. A name already cached returns without reading the stream.
// Failures are fatal here, where getPhysicsFile returns null with an error.
void packageHandler_phy2(int tag, const char* name, CInStream& stream) {
  if (!name) name = "";
  if (findCachedPhysicsFile(name)) return;
  if (physicsFileCacheCount >= kPhysicsFileCacheSize)
    GTFO("Physics object definition cache is full. (%d definitions).", physicsFileCacheCount);
  CPhysicsFile* file = new (std::nothrow) CPhysicsFile;
  if (!file) GTFO("Physics object out of memory");
  DynamicString error;
  CStrList warnings;
  if (!file->loadBinary(stream, error) || !file->cache(error, warnings))
    GTFO("Can't cache physics object %.255s: %s", name, static_cast<const char*>(error));
  // loadBinary does not set the name, unlike loadPhys; without this line the lookup would not find
  // the file.
  file->name = name;
  physicsFileCacheList[physicsFileCacheCount++] = file;
}

// Deletes every cached file and with it the definitions handed out, so no one may still hold such
// a pointer. The loop covers the whole array, as deleting a null entry does nothing, and the cache
// can be filled again afterwards.
void resetPhysicsManager() {
  for (CPhysicsFile*& file : physicsFileCacheList) {
    delete file;
    file = nullptr;
  }
  physicsFileCacheCount = 0;
}
