/*
 * Reads a character's name and model variants from a binary stream and maps animation slots to
 * indices in a skeleton. loadBinary has to come before setupAnimations, which takes the skeleton
 * from the first variant's model. The object owns both arrays; freeMemory releases them together,
 * so loading again also drops the animation table. Lookups return null or -1 when nothing fits.
 */
#include "anim/CharacterInfo.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelCache.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/CharacterInfoVariant.h"
#include "io/FixBytes.h"
#include "io/InStream.h"

#include <cstring>
#include <new>

CCharacterInfo::CCharacterInfo() : m_variantCount(0), m_variants(nullptr), m_animationCount(0), m_animationTable(nullptr) {
  m_name[0] = 0;
}

CCharacterInfo::~CCharacterInfo() { freeMemory(); }

void CCharacterInfo::freeMemory() {
  delete[] m_variants;
  delete[] m_animationTable;
  m_variants = nullptr;
  m_animationTable = nullptr;
  m_variantCount = m_animationCount = 0;
}

// Both versions must match exactly. A failure up to the count check leaves the old variants in
// place, though the name may already be replaced; a failure inside a variant leaves the new array
// allocated at its full count, still owned by this object.
bool CCharacterInfo::loadBinary(CInStream& stream, String& error) {
  uint32_t version = 0, variantVersion = 0, count = 0;
  if (!readBinary(stream, &version) || !readBinary(stream, &variantVersion)) {
    error = "CCharacterInfo::loadBinary - the header is cut short";
    return false;
  }
  if (version != static_cast<uint32_t>(kCharacterInfoVersionBinary)) {
    error.printf("CCharacterInfo::loadBinary - Bad version %d must be %d", static_cast<int>(version),
                 kCharacterInfoVersionBinary);
    return false;
  }
  if (variantVersion != static_cast<uint32_t>(kCharacterInfoVariantVersionBinary)) {
    error.printf("CCharacterInfo::loadBinary - Bad variant version %d must be %d", static_cast<int>(variantVersion),
                 kCharacterInfoVariantVersionBinary);
    return false;
  }
  if (!skipAssetBuildDependencyList(stream, error)) return false;
  if (stream.read(m_name, kNameSize) != kNameSize || !readBinary(stream, &count)) {
    error = "CCharacterInfo::loadBinary - the name or the variant count is cut short";
    return false;
  }
  // The name is a fixed-size field that may fill every byte, so the end is forced.
  m_name[kNameSize - 1] = 0;
  // A variant record holds at least its version and four counts.
  const int left = streamBytesLeft(stream);
  // Checked before allocating, so a damaged count cannot ask for a huge array. At 20 bytes each,
  // 100 remaining bytes allow at most 5 variants. The product is 64-bit to avoid overflow, and a
  // negative remainder skips the size test.
  if (count > 0xFFFFu || (left >= 0 && static_cast<long long>(count) * 20 > left)) {
    error.printf("CCharacterInfo::loadBinary - %u variants do not fit in the file", count);
    return false;
  }
  freeMemory();
  if (count > 0) {
    m_variants = new (std::nothrow) CCharacterInfoVariant[count];
    if (!m_variants) GTFO("CCharacterInfo::allocMemory - Out of memory");
  }
  m_variantCount = static_cast<int>(count);
  for (int i = 0; i < m_variantCount; ++i)
    if (!m_variants[i].loadBinary(stream, error)) return false;
  return true;
}

const CCharacterInfoVariant* CCharacterInfo::getVariant(int index) const {
  // The empty case must leave first, since the random pick below needs a range of at least one
  // variant. Any negative index means random.
  if (m_variantCount <= 0 || index >= m_variantCount) return nullptr;
  if (index < 0) index = iRand(0, m_variantCount - 1);
  return &m_variants[index];
}

const CCharacterInfoVariant* CCharacterInfo::getVariant(const char* name) const {
  if (!name) return nullptr;
  // Tested before the names, so a variant called "random" can't be fetched by name. Case is
  // ignored, and the first match wins.
  if (__qev_stricmp(name, "random") == 0) return getVariant(-1);
  for (int i = 0; i < m_variantCount; ++i)
    if (__qev_stricmp(m_variants[i].getName(), name) == 0) return &m_variants[i];
  return nullptr;
}

int CCharacterInfo::getAnimation(int slot) const {
  if (slot < 0 || slot >= m_animationCount) return -1;
  return m_animationTable[slot];
}

bool CCharacterInfo::setupAnimations(const char** names, int count, String& error) {
  // The old table goes first, so after a failure every slot reads as -1.
  delete[] m_animationTable;
  m_animationTable = nullptr;
  m_animationCount = 0;
  if (m_variantCount <= 0) {
    error = "No variations present";
    return false;
  }
  int16_t* table = new (std::nothrow) int16_t[count > 0 ? count : 1];
  if (!table) GTFO("Out of memory");
  CStrList messages;
  CDeformableModel* model = CDeformableModelCache::load(m_variants[0].getModelName(), false, error, messages);
  if (!model || !model->hasSkeleton()) {
    CDeformableModelCache::removeReference(model, false);
    delete[] table;
    // Without a model the error is left as the load call set it.
    if (model) error.printf("Model %s has no skeleton", m_variants[0].getModelName());
    return false;
  }
  const CSkeleton* skeleton = model->getSkeletonPtr();
  // Indices are stored in 16 bits, and a null name gives its slot -1. The model's reference is
  // held until this loop ends because the skeleton is reached through it.
  for (int i = 0; i < count; ++i) table[i] = static_cast<int16_t>(names[i] ? skeleton->findAnimationByName(names[i]) : -1);
  m_animationTable = table;
  m_animationCount = count;
  CDeformableModelCache::removeReference(model, false);
  return true;
}

bool CCharacterInfo::setupVariantModelInstance(const CCharacterInfoVariant* variant,
                                               CDeformableModelInstance* instance, String& error) const {
  // Null arguments fail without touching the error text.
  if (!variant || !instance) return false;
  return variant->setupModelInstance(instance, error);
}
