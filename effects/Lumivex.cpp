/*
 * Keeps effect definitions in a list searched by name and runs their instances from a fixed pool,
 * whose nodes sit on either a free list or a used list. After init, a definition is cached,
 * startEffect moves a node to the used list and returns a handle, and process and addToDisplayList
 * walk that list for one group per call. Instances point at their definitions, so they are
 * released before the definitions are deleted. A kill during display list rendering only marks the
 * instance, and a later process call takes its node back.
 */
#include "effects/Lumivex.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleSystem.h"
#include "effects/LxbReader.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "io/InStreamFile.h"
#include "io/OutStream.h"
#include "render/BitFont.h"
#include "render/DisplayList.h"
#include "render/DisplayListPrim.h"
#include "render/Mini3D.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// The heap is defined first so that it outlives the manager, whose destructor empties it.
CGarbageHeap gLumivexHeap;
CLumivex gLumivex;
// The position and angles the shared screen frame was last built for; rebuildScreenFrame compares
// against them to skip needless work.
CVector gLXACurrentViewPos = kZeroVector;
CEulerAngles gLXACurrentViewOrient = kZeroEulerAngles;
bool gProcessVFX = true;
bool gRenderVFX = true;
const char* const kEffectDirectory = "fx";
const char* const DEBUG_CHANNEL_LUMIVEX = "Lumivex";
uint8_t CLumivex::lodAlpha[256][256];

namespace {
// The 128 extra bytes leave room to move the start up to a 128-byte boundary and still have the
// full kLumivexHeapBytes after it.
const int kLumivexHeapBlockBytes = kLumivexHeapBytes + 128;
const int kLumivexHeapBlocks = 8192;
const float kLumivexPositionLimit = 32767.0f;

// The name without its extension (the part from the last '.' after the last separator).
void lumivexBaseName(const char* name, DynamicString& out) {
  // The copy comes first because the pointers below point into it. "fx/spark.lxb" becomes
  // "fx/spark", with the directory kept, while "fx.old/spark" stays whole because its last dot
  // lies before the separator.
  out = name;
  const char* text = out;
  const char* dot = std::strrchr(text, '.');
  const char* slash = std::strrchr(text, '/');
  const char* backslash = std::strrchr(text, '\\');
  if (dot && (!slash || dot > slash) && (!backslash || dot > backslash)) {
    const FastString base = out.substring(0, static_cast<int>(dot - text));
    out = static_cast<const char*>(base);
  }
}

// Both bounds are inclusive. A NaN coordinate fails both comparisons, so it counts as out of range
// too.
bool lumivexPositionInRange(const CVector& p) {
  const auto ok = [](float v) { return v >= -kLumivexPositionLimit && v <= kLumivexPositionLimit; };
  return ok(p.x) && ok(p.y) && ok(p.z);
}

// The rows of the orientation matrix of pitch, heading and bank.
CMatrix lumivexMatrixFromAngles(const CEulerAngles& e) {
  // The angles are in radians. Zero angles give the identity; a heading of a quarter turn alone
  // gives the rows (0, 0, 1), (0, 1, 0) and (-1, 0, 0).
  const float sp = std::sin(e.pitch), cp = std::cos(e.pitch);
  const float sh = std::sin(e.heading), ch = std::cos(e.heading);
  const float sb = std::sin(e.bank), cb = std::cos(e.bank);
  CMatrix m;
  m.m[0][0] = ch * cb + sh * sp * sb, m.m[0][1] = -ch * sb + sh * sp * cb, m.m[0][2] = sh * cp;
  m.m[1][0] = sb * cp, m.m[1][1] = cb * cp, m.m[1][2] = -sp;
  m.m[2][0] = -sh * cb + ch * sp * sb, m.m[2][1] = sh * sb + ch * sp * cb, m.m[2][2] = ch * cp;
  return m;
}

// While this is true, killEffect and a failed startEffect leave their node on the used list
// instead of freeing it.
bool lumivexDisplayListInUse() { return gGame.m_bRenderingDisplayList; }
}  // namespace

void CLumivex::init() {
  // An existing pool means init has already run, so a second call changes nothing.
  if (m_poPool) return;
  m_pHeapBlock = ourMalloc(kLumivexHeapBlockBytes);
  if (!m_pHeapBlock) GTFO("LUMIVEX: Unable to allocate heap");
  // Rounds up to the next multiple of 128: an address ending in 0x10 moves to one ending in 0x80.
  // The unrounded pointer stays in m_pHeapBlock because that is the one to give back to ourFree.
  const unsigned long base = (reinterpret_cast<unsigned long>(m_pHeapBlock) + 127) & ~127ul;
  gLumivexHeap.init(base, kLumivexHeapBytes, 128, kLumivexHeapBlocks, 1);
  m_poPool = static_cast<SPoolNode*>(ourMalloc(kLumivexMaxInstances * static_cast<int>(sizeof(SPoolNode))));
  if (!m_poPool) GTFO("Out of memory allocating Dynamic Heap");
  m_poFree = nullptr;
  m_poUsed = nullptr;
  // Each node is pushed on the front of the free list, so running from the last slot down leaves
  // slot 0 at the head and the slots are first handed out in ascending order.
  for (int i = kLumivexMaxInstances - 1; i >= 0; --i) {
    SPoolNode* node = &m_poPool[i];
    // ourMalloc returns raw memory, so each instance is constructed in place; kill runs the
    // matching destructors by hand.
    new (&node->m_instance) CEffectInstance;
    node->m_next = m_poFree;
    node->m_prev = nullptr;
    m_poFree = node;
  }
  // nextSerial increments before use and wraps past 65535, so the first serial after init is 1.
  m_lastSerial = 65535;
  m_processTime = m_renderTime = -1.0f;
  nameLumivexConstantVariables();
  // Row 0 is written by hand because its exponent, 255 / 0, cannot be computed. It is a hard step:
  // 0 stays 0 and everything above it becomes 255.
  for (int i = 1; i < 256; ++i) lodAlpha[0][i] = 255;
  lodAlpha[0][0] = 0;
  for (int c = 1; c < 256; ++c) {
    // Entry [c][i] is 255 * (1 - (1 - i / 255) ^ (255 / c)), rounded. For c = 51 and i = 51 the
    // exponent is 5, 0.8 ^ 5 is 0.328 and the entry is 171. Row 255 has exponent 1 and maps each i
    // to itself; lower rows rise faster.
    const float exponent = 255.0f / static_cast<float>(c);
    for (int i = 0; i < 256; ++i) {
      const float remaining = 1.0f - static_cast<float>(i) / 255.0f;
      const float power = static_cast<float>(std::pow(static_cast<double>(remaining), static_cast<double>(exponent)));
      int value = static_cast<int>(0.5f + 255.0f * (1.0f - power));
      lodAlpha[c][i] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
  }
}

void CLumivex::kill() {
  // Instances and definitions go first, while the effect heap and the pool still exist. This part
  // also runs when init was never called, since package loading can fill the cache without a pool.
  resetEffectCache();
  freeParticleScratch();
  m_cachedEffects.allocate(0);
  if (!m_poPool) return;
  for (int i = 0; i < kLumivexMaxInstances; ++i) m_poPool[i].m_instance.~CEffectInstance();
  ourFree(m_poPool);
  // Clearing the pointers makes a second kill stop at the pool test, which matters because the
  // destructor calls kill again. It also lets init start afresh.
  m_poPool = m_poFree = m_poUsed = nullptr;
  gLumivexHeap.kill();
  // The block goes last, after gLumivexHeap has given up its use of the memory inside it.
  ourFree(m_pHeapBlock);
  m_pHeapBlock = nullptr;
}

// Takes a node that must be on the used list, ends its instance and puts the node at the head of
// the free list. The slot is therefore the next one to be reused, and the changing serial is what
// tells its new instance from the old one.
void CLumivex::freeNode(SPoolNode* node) {
  node->m_instance.~CEffectInstance();
  // A fresh instance is built at once so that every pool slot holds a constructed object, which
  // startEffect's reset and the destructor loop in kill both rely on.
  new (&node->m_instance) CEffectInstance;
  // A node without a predecessor is the head of the used list, so the head moves instead.
  if (node->m_prev) node->m_prev->m_next = node->m_next;
  else m_poUsed = node->m_next;
  if (node->m_next) node->m_next->m_prev = node->m_prev;
  node->m_prev = nullptr;
  node->m_next = m_poFree;
  m_poFree = node;
}

int CLumivex::getInstanceCount() const {
  int count = 0;
  for (const SPoolNode* node = m_poUsed; node; node = node->m_next) ++count;
  return count;
}

void CLumivex::resetEffectInstances() {
  while (m_poUsed) freeNode(m_poUsed);
}

void CLumivex::resetEffectCache() {
  // The instances hold pointers to the definitions deleted below, so they have to go first.
  resetEffectInstances();
  for (int i = 0; i < m_cachedEffects.n(); ++i) delete m_cachedEffects[i];
  m_cachedEffects.n(0);
}

void CLumivex::rebuildScreenFrame(const CVector& position, const CEulerAngles& angles) {
  // The comparison is exact. When processing and drawing use the same view, the second call leaves
  // the frame as it is.
  if (position == gLXACurrentViewPos && angles.pitch == gLXACurrentViewOrient.pitch &&
      angles.heading == gLXACurrentViewOrient.heading && angles.bank == gLXACurrentViewOrient.bank)
    return;
  gLxaScreenFrameInstance.m_localToWorld.setupLocalToParent(position, angles);
  gLxaScreenFrameInstance.m_worldToLocal.setupParentToLocal(position, angles);
  gLXACurrentViewPos = position;
  gLXACurrentViewOrient = angles;
}

void CLumivex::setViewForProcess(const CVector& position, const CEulerAngles& angles) {
  rebuildScreenFrame(position, angles);
}

void CLumivex::process(float dt, int group) {
  // With processing off no instance advances, and dead ones keep their slots until a pass runs
  // with it on again.
  if (!gProcessVFX) {
    m_processTime = 0.0f;
    return;
  }
  for (SPoolNode* node = m_poUsed; node;) {
    // freeNode relinks the node into the free list, so the successor has to be read before the
    // node can be freed.
    SPoolNode* next = node->m_next;
    CEffectInstance& instance = node->m_instance;
    if (gProcessVFX && instance.m_group == group && instance.m_effect) instance.m_effect->process(dt, &instance);
    // The test comes after the update so that an instance which ended during this step is freed in
    // the same pass. It does not look at the group, so instances killed in other groups are
    // collected here too.
    if (instance.m_state == INSTANCE_INACTIVE) freeNode(node);
    node = next;
  }
  if (group == 0) m_processTime = m_processTime == -1.0f ? 0.0f : m_processTime + 0.1f * (0.0f - m_processTime);
}

void CLumivex::addToDisplayList(CDisplayList& list, int group) {
  if (!gRenderVFX) {
    m_renderTime = 0.0f;
    return;
  }
  // The view being drawn may differ from the one set for processing, so the frame is brought up to
  // date before any instance is added.
  rebuildScreenFrame(CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz), CMini3D::getViewOrientation());
  for (SPoolNode* node = m_poUsed; node; node = node->m_next) {
    CEffectInstance& instance = node->m_instance;
    // The state is not tested here: an instance marked inactive but not yet freed is still passed
    // to its definition.
    if (instance.m_group == group && instance.m_effect) instance.m_effect->addToDisplayList(list, &instance);
  }
  if (group == 0) m_renderTime = m_renderTime == -1.0f ? 0.0f : m_renderTime + 0.1f * (0.0f - m_renderTime);
}

// Caching --------------------------------------------------------------------------------

CEffect* CLumivex::findEffect(const char* baseName) const {
  // A linear search that ignores case. The name must already be without its extension, because
  // definitions are stored that way.
  for (int i = 0; i < m_cachedEffects.n(); ++i)
    if (__qev_stricmp(m_cachedEffects[i]->m_name, baseName) == 0) return m_cachedEffects[i];
  return nullptr;
}

// Answers with a listed definition whether or not its cache() has run; startEffect checks m_cached
// itself.
CEffect* CLumivex::getEffect(const char* name) const {
  if (!name) return nullptr;
  DynamicString base;
  lumivexBaseName(name, base);
  return findEffect(base);
}

CEffect* CLumivex::readEffect(CInStream& stream, const char* name, String& error) const {
  CEffect* effect = new (std::nothrow) CEffect;
  if (!effect) {
    error = "Out of Memory";
    return nullptr;
  }
  // The name is set from the argument before loading, so a placeholder read for a missing effect
  // carries the requested name.
  effect->m_name = name;
  if (!effect->loadBinary(stream, error)) {
    // A definition that failed part way is deleted here, so the caller gets either a complete one,
    // which it then owns, or null with the reason in error.
    delete effect;
    return nullptr;
  }
  return effect;
}

// A missing file or one that cannot be read gives the placeholder, with a warning; a
// definition is only ever taken whole.
bool CLumivex::openAndRead(const char* baseName, CEffect** out, String& error, CStrList& warnings) {
  DynamicString fileName;
  fileName.printf("%s.lxb", baseName);
  CInStreamFile file;
  DynamicString readError;
  if (file.open(kEffectDirectory, fileName, eFileModeBinary)) {
    *out = readEffect(file, baseName, readError);
    file.close();
    if (*out) return true;
    warnings.addf("LUMIVEX: *ERROR* '%s' could not be read (%s) - using placeholder.",
                  static_cast<const char*>(fileName), static_cast<const char*>(readError));
  } else {
    warnings.addf("LUMIVEX: *ERROR* '%s' was NOT FOUND! - using placeholder.", static_cast<const char*>(fileName));
  }
  // Both branches above have just added a warning, so the last entry exists and is the one for
  // this file.
  REDTEXT(DEBUG_CHANNEL_LUMIVEX, "%s\n", warnings.get(warnings.getCount() - 1));
  CInStreamFile placeholder;
  if (!placeholder.open(kEffectDirectory, "placeholder.lxb", eFileModeBinary)) {
    error.printf("Can't open '%s'", static_cast<const char*>(fileName));
    return false;
  }
  *out = readEffect(placeholder, baseName, readError);
  placeholder.close();
  if (*out) return true;
  error.printf("Can't read 'placeholder.lxb' in place of '%s': %s", static_cast<const char*>(fileName),
               static_cast<const char*>(readError));
  return false;
}

bool CLumivex::cacheEffect(const char* name, String& error, CStrList& warnings) {
  // An empty name counts as success, so a caller may pass on an unset effect name.
  if (!name || !name[0]) return true;
  const char* dot = std::strrchr(name, '.');
  // This looks at the full name, because the extension is gone once lumivexBaseName has run.
  if (dot && __qev_stricmp(dot, ".wsp") == 0) {
    warnings.addf("Wispel no longer supported.  Please replace '%s' with a Lumivex effect.", name);
    return true;
  }
  DynamicString base;
  lumivexBaseName(name, base);
  // The search precedes the limit test, so a listed effect still succeeds when the cache is full.
  // A definition that came from a package is listed but may not be cached yet, and gets its
  // cache() call here.
  if (CEffect* found = findEffect(base)) {
    if (!found->m_cached) found->cache();
    return true;
  }
  if (m_cachedEffects.n() >= kLumivexMaxCachedEffects) {
    error.printf("Too many effects already cached (%d)", kLumivexMaxCachedEffects);
    return false;
  }
  CEffect* effect = nullptr;
  if (!openAndRead(base, &effect, error, warnings)) return false;
  m_cachedEffects.n(m_cachedEffects.n() + 1);
  m_cachedEffects[m_cachedEffects.n() - 1] = effect;
  // The definition is listed before cache() is called, so the manager already owns it at that
  // point.
  effect->cache();
  return true;
}

// For callers that do not handle failure: the result, the error text and the warnings are all
// dropped.
void CLumivex::cacheEffectUngracefully(const char* name) {
  DynamicString error;
  CStrList warnings;
  cacheEffect(name, error, warnings);
}

void CLumivex::packageHandler_lxa(int, const char* name, CInStream& stream) {
  CLumivex& manager = gLumivex;
  // The first definition of a name wins: a duplicate, like one that would exceed the limit,
  // returns without reading the stream.
  if (!name || manager.getEffect(name) || manager.m_cachedEffects.n() >= kLumivexMaxCachedEffects) return;
  // Stored under the name without its extension, as every lookup asks for it.
  DynamicString base;
  lumivexBaseName(name, base);
  DynamicString error;
  CEffect* effect = manager.readEffect(stream, base, error);
  if (!effect) {
    REDTEXT(DEBUG_CHANNEL_LUMIVEX, "LUMIVEX: package effect '%s' could not be read (%s)\n", name,
            static_cast<const char*>(error));
    return;
  }
  manager.m_cachedEffects.n(manager.m_cachedEffects.n() + 1);
  // Listed without calling cache(), so startEffect treats it as not ready until cacheEffect has
  // been called for the name.
  manager.m_cachedEffects[manager.m_cachedEffects.n() - 1] = effect;
}

// Instances ------------------------------------------------------------------------------

uint32_t CLumivex::nextSerial() {
  for (;;) {
    // Wraps from 65535 to 1 because serial 0 is reserved: it marks a handle that cannot resolve.
    if (++m_lastSerial > 65535) m_lastSerial = 1;
    bool used = false;
    for (const SPoolNode* node = m_poUsed; node && !used; node = node->m_next)
      used = node->m_instance.m_serial == static_cast<uint32_t>(m_lastSerial);
    // At most 256 serials are in use out of 65535, so the search finds a free one after a few
    // steps at worst.
    if (!used) return static_cast<uint32_t>(m_lastSerial);
  }
}

CEffectInstance* CLumivex::getEffectInstanceFromHandle(LumivexHandle handle) const {
  // Zero and negative handles are refused before the shift, so the slot below cannot be negative.
  if (handle <= 0 || !m_poPool) return nullptr;
  const int slot = handle >> 16;
  const uint32_t serial = static_cast<uint32_t>(handle) & 0xFFFFu;
  if (slot >= kLumivexMaxInstances || serial == 0) return nullptr;
  CEffectInstance* instance = &m_poPool[slot].m_instance;
  // The slot alone is not enough, because it may have been reused: handle 0x00030005 resolves only
  // while slot 3 holds serial 5.
  return instance->m_serial == serial ? instance : nullptr;
}

LumivexHandle CLumivex::startEffect(const char* name, int group, bool useEffectHeap) {
  // An empty free list means that all slots are taken or that init has not run.
  if (!gProcessVFX || !m_poFree) return 0;
  CEffect* effect = getEffect(name);
  if (!effect) return 0;
  if (!effect->m_cached) {
    DynamicString base;
    lumivexBaseName(name, base);
    // A listed but uncached definition is fatal, unlike an unknown name, which simply gives 0.
    GTFO("LUMIVEX: Trying to start effect %s but it hasn't been cached.", static_cast<const char*>(base));
  }
  // The serial is chosen while the new node is still off the used list, so the slot's previous
  // contents play no part in the search.
  const uint32_t serial = nextSerial();
  SPoolNode* node = m_poFree;
  m_poFree = node->m_next;
  node->m_prev = nullptr;
  node->m_next = m_poUsed;
  if (m_poUsed) m_poUsed->m_prev = node;
  m_poUsed = node;
  CEffectInstance& instance = node->m_instance;
  // The reset comes before the fields are filled in, and all of them are set before
  // setupEffectInstance receives the instance.
  instance.reset();
  instance.m_serial = serial;
  instance.m_group = group;
  instance.m_effect = effect;
  instance.m_duration = effect->m_duration;
  instance.m_useEffectHeap = useEffectHeap;
  // A delayed effect waits as queued with its own copy of the delay; one with no delay, or a
  // negative one, is active at once.
  if (effect->m_startDelay > 0.0f) {
    instance.m_state = INSTANCE_QUEUED;
    instance.m_startDelay = effect->m_startDelay;
  } else {
    instance.m_state = INSTANCE_ACTIVE;
    instance.m_startDelay = 0.0f;
  }
  // Slot 3 with serial 5 gives 3 * 65536 + 5 = 196613. Slots stop at 255, so the sign bit stays
  // clear and the handle is positive.
  const LumivexHandle handle = static_cast<LumivexHandle>(slotOf(node) << 16 | static_cast<int>(serial));
  if (!effect->setupEffectInstance(&instance)) {
    instance.m_state = INSTANCE_INACTIVE;
    // The caller gets 0 and cannot end this instance itself. If the node cannot be freed now, the
    // inactive state leaves it for the next process pass.
    if (!lumivexDisplayListInUse()) freeNode(node);
    return 0;
  }
  // Pre-roll runs the effect ahead in steps of kLumivexPrerunDT before the handle is returned. A
  // queued effect is skipped here because its delay has not passed yet.
  if (effect->m_preRoll > 0.0f && instance.m_state == INSTANCE_ACTIVE)
    effect->processWithTimeSlice(effect->m_preRoll, kLumivexPrerunDT, &instance);
  return handle;
}

bool CLumivex::killEffect(LumivexHandle handle) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  // Marked first, so the state is right even when the node has to stay. In that case the handle
  // still resolves, but isEffectActive answers false.
  instance->m_state = INSTANCE_INACTIVE;
  if (!lumivexDisplayListInUse()) freeNode(&m_poPool[handle >> 16]);
  return true;
}

// An instance already ended stays ended: releasing it would make it live again.
bool CLumivex::releaseEffect(LumivexHandle handle) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  if (instance->m_state != INSTANCE_INACTIVE) instance->m_state = INSTANCE_RELEASED;
  return true;
}

bool CLumivex::isEffectActive(LumivexHandle handle) {
  const CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  // The states are compared as an ordered range. Going by the state table in
  // addDebugToDisplayList, released effects lie inside it and still count as active.
  return instance && instance->m_state >= INSTANCE_QUEUED && instance->m_state <= INSTANCE_HIBERNATING;
}

// Serves as the handle lookup for calls that should rouse a hibernating instance. Other states are
// left alone, so a released or inactive instance is not revived, and null means the handle did not
// resolve.
CEffectInstance* CLumivex::wake(LumivexHandle handle) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (instance && instance->m_state == INSTANCE_HIBERNATING) instance->m_state = INSTANCE_ACTIVE;
  return instance;
}

bool CLumivex::setEffectPosition(LumivexHandle handle, const CVector& position) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  // Tested before wake, so a rejected position leaves a hibernating instance asleep.
  if (!lumivexPositionInRange(position)) return true;
  wake(handle);
  instance->m_position = position;
  return true;
}

bool CLumivex::setEffectOrientation(LumivexHandle handle, const CEulerAngles& angles) {
  // Angles are converted to a matrix first, so instances hold their orientation in one form only.
  return setEffectOrientation(handle, lumivexMatrixFromAngles(angles));
}

bool CLumivex::setEffectOrientation(LumivexHandle handle, const CMatrix& orientation) {
  CEffectInstance* instance = wake(handle);
  if (!instance) return false;
  instance->m_orientation = orientation;
  return true;
}

bool CLumivex::setEffectPositionAndOrientation(LumivexHandle handle, const CXForm& placement) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  if (!lumivexPositionInRange(placement.extractTrans())) return true;
  wake(handle);
  placement.extractDirMatrix_L2P(instance->m_orientation);
  instance->m_position = placement.extractTrans();
  return true;
}

bool CLumivex::setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position,
                                               const CEulerAngles& angles) {
  return setEffectPositionAndOrientation(handle, position, lumivexMatrixFromAngles(angles));
}

bool CLumivex::setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position,
                                               const CMatrix& orientation) {
  // Here the instance is woken before the range test, since the orientation is written in either
  // case.
  CEffectInstance* instance = wake(handle);
  if (!instance) return false;
  if (lumivexPositionInRange(position)) instance->m_position = position;
  instance->m_orientation = orientation;
  return true;
}

// Replaces the duration copied from the definition at start, for this instance alone. It does not
// wake a hibernating instance.
bool CLumivex::setEffectDuration(LumivexHandle handle, float seconds) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  instance->m_duration = seconds;
  return true;
}

bool CLumivex::setEffectSetupDisplayListChainDataCallback(LumivexHandle handle,
                                                          void (*callback)(CDisplayList&, CDisplayListNode*, void*),
                                                          void* data) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  instance->m_chainCallback = callback;
  instance->m_chainCallbackData = data;
  return true;
}

bool CLumivex::attachEffectPositionAndOrientation(LumivexHandle handle, const CVector* position,
                                                  const CMatrix* orientation) {
  CEffectInstance* instance = wake(handle);
  if (!instance) return false;
  // m_attachKind decides what the untyped attachment pointers mean, so each attach method sets it
  // together with the pointers that its kind uses. A new attachment replaces the previous one.
  instance->m_attachKind = ATTACH_POINTERS;
  instance->m_attachFirst = position;
  instance->m_attachSecond = orientation;
  return true;
}

bool CLumivex::attachEffectToDeformableModelTag(LumivexHandle handle, const CDeformableModelInstance* model,
                                                const CVector* modelPosition, const CMatrix* modelOrientation,
                                                const char* tag) {
  CEffectInstance* instance = wake(handle);
  if (!instance) return false;
  instance->m_attachKind = ATTACH_MODEL;
  instance->m_attachFirst = model;
  instance->m_attachSecond = modelPosition;
  instance->m_attachThird = modelOrientation;
  // The bone of -1 goes with a tag name, while attachEffectToDeformableModelBone stores a bone and
  // an empty tag, so the two fields show which way the attachment was made.
  instance->m_attachBone = -1;
  // The tag is copied, so the caller's string need not outlive the call. A longer one is cut to
  // fit the field, and null is stored as an empty tag.
  std::snprintf(instance->m_attachTag, sizeof(instance->m_attachTag), "%s", tag ? tag : "");
  return true;
}

bool CLumivex::attachEffectToDeformableModelBone(LumivexHandle handle, const CDeformableModelInstance* model,
                                                 const CVector* modelPosition, const CMatrix* modelOrientation,
                                                 int bone) {
  CEffectInstance* instance = wake(handle);
  if (!instance) return false;
  instance->m_attachKind = ATTACH_MODEL;
  instance->m_attachFirst = model;
  instance->m_attachSecond = modelPosition;
  instance->m_attachThird = modelOrientation;
  instance->m_attachBone = bone;
  // Clears any tag left by an earlier attachment, so that only the bone number applies.
  instance->m_attachTag[0] = 0;
  return true;
}

bool CLumivex::attachEffectSkeletalEmitterToDeformableModel(LumivexHandle handle,
                                                            const CDeformableModelInstance* model,
                                                            const CVector* modelPosition,
                                                            const CMatrix* modelOrientation) {
  CEffectInstance* instance = wake(handle);
  if (!instance) return false;
  instance->m_attachKind = ATTACH_SKELETAL_EMITTER;
  instance->m_attachFirst = model;
  instance->m_attachSecond = modelPosition;
  instance->m_attachThird = modelOrientation;
  return true;
}

bool CLumivex::detachEffect(LumivexHandle handle) {
  CEffectInstance* instance = getEffectInstanceFromHandle(handle);
  if (!instance) return false;
  // Only the kind is cleared. The old pointers stay in the instance, and the position and
  // orientation are not touched.
  instance->m_attachKind = ATTACH_NONE;
  return true;
}

// Reports --------------------------------------------------------------------------------

void CLumivex::getMemoryUsageReport(COutStream& out, bool detailed) {
  if (detailed) {
    out.printf("-- Lumivex ---------------------------------------\n");
    out.printf("%-40s  %10s\n", "Name", "Bytes");
  }
  int total = 0;
  for (int i = 0; i < m_cachedEffects.n(); ++i) {
    const int size = m_cachedEffects[i]->getMemorySizeInBytes();
    total += size;
    if (detailed) out.printf("%-40s  %8.2fK\n", static_cast<const char*>(m_cachedEffects[i]->m_name), size / 1024.0);
  }
  if (detailed) out.printf("--------------\n");
  char label[64];
  // Even with 256 effects the label has 45 characters and fits the buffer. The width of 40 used
  // below is a minimum, so the label is printed whole.
  std::snprintf(label, sizeof(label), "Total for %d Lumivex (.LXA) particle effects", m_cachedEffects.n());
  out.printf("%-40s  %8.2fKB\n", label, total / 1024.0);
}

void CLumivex::getMemoryUsageSummary(COutStream& out) {
  int total = 0;
  for (int i = 0; i < m_cachedEffects.n(); ++i) total += m_cachedEffects[i]->getMemorySizeInBytes();
  out.printf("%d effects: %.1fK\n", m_cachedEffects.n(), total / 1024.0);
}

void CLumivex::renderText(CDisplayList* list, int x, int y, CBitFont* font, unsigned int colour, unsigned int outline,
                          const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off, and the result is always terminated.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Without a display list the text is drawn immediately, provided there is a font; with one it is
  // queued as a primitive.
  if (!list) {
    if (font) font->drawText(x, y, colour, outline, text);
    return;
  }
  CDisplayListPrim_Text2D prim;
  prim.setDefaults();
  prim.m_poFont = font;
  prim.m_nColor = colour;
  prim.m_nShadowColor = outline;
  prim.m_nX = x;
  prim.m_nY = y;
  // The text is copied into the primitive because the local buffer is gone when this method
  // returns. The length is limited to the primitive's own array, with one byte kept for the
  // terminator.
  const size_t length = std::min(std::strlen(text), sizeof(prim.m_szText) - 1);
  std::memcpy(prim.m_szText, text, length);
  prim.m_szText[length] = 0;
  list->addPrim2D(prim, 10000);
}

void CLumivex::addDebugToDisplayList(CDisplayList& list) {
  CBitFont* font = gEdFont;
  if (!m_showDebug || !font || !gGameBase) return;
  static const char* const kStateText[] = {"Inactive", "Queued", "Released", "Active", "Hibernating"};
  static const unsigned int kStateColour[] = {0x80808080, 0xFFFFFF80, 0xFFF02020, 0xFF20F040, 0xFF2040F0};
  const unsigned int label = 0xFF2040F0, value = 0xFFFFFFFF, outline = 0xFF000000;
  const int h = font->getCharHeight("X");
  const int w = static_cast<int>(font->getCharWidth("X"));
  const int x0 = gGameBase->getSafeAreaBorderX();
  const int y0 = gGameBase->getSafeAreaBorderY();
  int total = 0;
  for (int i = 0; i < m_cachedEffects.n(); ++i) total += m_cachedEffects[i]->getMemorySizeInBytes();
  int count = 0, used = 0;
  for (SPoolNode* node = m_poUsed; node; node = node->m_next) {
    // The count, the memory figure and the table below cover group 0 only.
    if (node->m_instance.m_group != 0) continue;
    ++count;
    // Only instances started with useEffectHeap add to the memory figure; the others are still
    // counted as active.
    if (node->m_instance.m_useEffectHeap) used += node->m_instance.getInstanceMemoryUsed();
  }
  renderText(&list, x0, y0, font, label, outline, "Cached effects");
  renderText(&list, x0 + 200, y0, font, value, outline, "%d (%.2fKB)", m_cachedEffects.n(), total / 1024.0);
  renderText(&list, 750, y0, font, label, outline, "Process");
  renderText(&list, 900, y0, font, value, outline, "%0.4f ms", m_processTime);
  renderText(&list, x0, y0 + h, font, label, outline, "Active effects");
  renderText(&list, x0 + 200, y0 + h, font, value, outline, "%d (%.2fKB of %.2fKB)", count, used / 1024.0,
             204800 / 1024.0);
  renderText(&list, 750, y0 + h, font, label, outline, "Render");
  renderText(&list, 900, y0 + h, font, value, outline, "%0.4f ms", m_renderTime);
  // Column offsets in character widths, so the table scales with the font. The rows further down
  // use the same offsets.
  const int heads[] = {0, 6, 22, 28, 34};
  const char* const names[] = {"Handle", "Name", "State", "Age (s)", "Position"};
  for (int i = 0; i < 5; ++i) renderText(&list, x0 + heads[i] * w, y0 + 3 * h, font, label, outline, "%s", names[i]);
  int row = 0;
  // The limit applies to printed rows: instances of other groups are skipped before row advances,
  // so they neither use up the 22 rows nor leave gaps.
  for (SPoolNode* node = m_poUsed; node && row < 22; node = node->m_next) {
    const CEffectInstance& instance = node->m_instance;
    if (instance.m_group != 0) continue;
    const int y = y0 + (4 + row++) * h;
    const int state = instance.m_state;
    // Guards the two state tables, which have five entries each; any other value is shown as
    // "Invalid" in its own colour.
    const bool known = state >= 0 && state <= 4;
    // Builds the same number startEffect returned, so a handle seen in a log can be matched to its
    // row.
    renderText(&list, x0, y, font, value, outline, "%08X", static_cast<unsigned>(slotOf(node) << 16 | instance.m_serial));
    renderText(&list, x0 + 6 * w, y, font, 0xFFFFFF80, outline, "%s",
               instance.m_effect ? static_cast<const char*>(instance.m_effect->m_name) : "");
    renderText(&list, x0 + 22 * w, y, font, known ? kStateColour[state] : 0xFFFF80FF, outline, "%s",
               known ? kStateText[state] : "Invalid");
    renderText(&list, x0 + 28 * w, y, font, value, outline, "%.1f", instance.m_age);
    renderText(&list, x0 + 34 * w, y, font, value, outline, "%.1f, %.1f, %.1f", instance.m_position.x,
               instance.m_position.y, instance.m_position.z);
  }
}
