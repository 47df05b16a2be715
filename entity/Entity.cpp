/*
 * Gives each engine object a handle slot and moves its data members to and from level text by
 * walking its class type's property list. Reading goes from readProperties through the virtual
 * readPropertyText to readPropertyValue, and writing from writeText through writePropertyText to
 * writePropertyValue. copyProperties joins both directions through a memory stream, and
 * createFromTemplate uses that to fill a new entity from an existing one. The class type has to be
 * registered first, since registration fills the property list.
 */
#include "entity/Entity.h"

#include "core/Array.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityHandleBase.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

namespace {

const char kUnhandledType[] = "Some one forgot to handle one of the new types. Please report!";

// Turns a property's place in the entity into a typed pointer. The cast checks nothing, so T must
// be the member's real type, which the callers choose by the property's m_type.
template <class T>
T* valueAt(const CEntityProperty& property, const CEntity* entity) {
  return static_cast<T*>(property.getAs_void(entity));
}

}  // namespace

void copyErrorText(const String& text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // strncpy leaves text that fills the space unterminated, so the copy stops at size - 1 and the
  // last byte is set by hand. With size 8, at most 7 characters are kept and buffer[7] is the
  // terminator.
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = 0;
}


// registryEntry hands out this variable's address, so setFileVersion on the class type changes it.
int CEntity::fileVersion = 1;

CEntityClassType& CEntity::registryEntry() {
  // No factory makes the class abstract, and no parent makes it a root, where walks up the parents
  // end.
  static CEntityClassType type("CEntity", nullptr, &fileVersion, 1, nullptr, sizeof(CEntity), nullptr);
  return type;
}

void CEntity::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  // Scripts may name the class but never create one: no size is given.
  OstrelVirtualMachine::exportClass("CEntity", nullptr, -1);
}

CEntity::CEntity()
    : m_handleSlot(0),
      m_handleSerial(0),
      m_localRole(0),
      m_owner(nullptr),
      m_startDisabled(false),
      m_networkPriority(100.0f),
      m_syncDirty(),
      m_syncChanged() {
  // Runs once the members above are set. The subclass part of the object does not exist yet, so
  // nothing called from here may use getClassType, which is pure virtual in this class.
  CEntityHandleBase::allocateSlot(this, m_handleSlot, m_handleSerial);
}

CEntity::~CEntity() {
  // Slot and serial both 0 mean there is no slot to give back. One of them alone may be 0: slot 0
  // with serial 5 is still released.
  if (m_handleSlot != 0 || m_handleSerial != 0) CEntityHandleBase::releaseSlot(this, m_handleSlot, m_handleSerial);
}

int CEntity::getMemorySizeInBytes() { return getClassType()->getInstanceSize(); }
int CEntity::getLocalRole() const { return m_localRole; }
float CEntity::getNetworkPriority(SNetViewerInfo&) { return m_networkPriority; }
bool CEntity::needNetworking() { return true; }
void CEntity::onNetworkCreated(bool) {}
void CEntity::onNetworkDestroyed() {}
void CEntity::sendJoinProgressUpdate() {}
void CEntity::createNetworkEntity(ENetCreateMode, CEntity*) {}
void CEntity::sync(float, unsigned int) {}
void CEntity::onSyncFrameBegin(float) {}
void CEntity::onSyncFrameEnd() {}

const char* CEntity::getClassName() const { return getClassType()->getName(); }

bool CEntity::isOfType(const char* expression) const {
  if (!expression) return false;
  const char* cursor = expression;
  // The evaluator answers 1, 0, or -1 for a malformed expression; testing for more than 0 turns
  // the last two into false. It moves the cursor it is given, which is why a local one is passed.
  return CEntityClassTypeRegistry::isOfTypeExp(getClassType(), cursor) > 0;
}

bool CEntity::isOfTypeHash(int hash) const { return getClassType()->isOfTypeHash(hash); }

CEntity* CEntity::cast(CEntity* entity, int hash) { return entity && entity->isOfTypeHash(hash) ? entity : nullptr; }

const CEntity* CEntity::cast(const CEntity* entity, int hash) {
  return entity && entity->isOfTypeHash(hash) ? entity : nullptr;
}

void CEntity::unregisterMe() { CEntityHandleBase::releaseSlot(this, m_handleSlot, m_handleSerial); }

void CEntity::setupNetworking(ENetCreateMode mode) {
  if (mode == kNetCreateLocal) m_owner = this;
}

void CEntity::setPropertyChanged(int propertyIndex) {
  if (propertyIndex < 0 || propertyIndex >= kSyncWords * 32)
    GTFO("%s Property Index %d Out of Bounds", getClassName(), propertyIndex);
  // Index 0 is the top bit of word 0. Index 37 falls in word 1 (37 / 32) with remainder 5, which
  // gives 0x80000000 >> 5 = 0x04000000. isPropertyDirty must keep the same layout.
  uint32_t bit = 0x80000000u >> (propertyIndex % 32);
  m_syncDirty[propertyIndex / 32] |= bit;
  m_syncChanged[propertyIndex / 32] |= bit;
}

bool CEntity::isPropertyDirty(int propertyIndex) const {
  if (propertyIndex < 0 || propertyIndex >= kSyncWords * 32) return false;
  return (m_syncDirty[propertyIndex / 32] & (0x80000000u >> (propertyIndex % 32))) != 0;
}

// ---- Property text ----------------------------------------------------------------------

bool CEntity::readText(CReader& reader, String& error) { return readProperties(reader, error, nullptr); }

bool CEntity::readTextNotingEvents(CReader& reader, String& error, Array<SEventPropertyLine>& eventLines) {
  return readProperties(reader, error, &eventLines);
}

// Handles one item per turn. The end of the block is only peeked at, not consumed, because the
// caller opened the block and has to close it.
bool CEntity::readProperties(CReader& reader, String& error, Array<SEventPropertyLine>* eventLines) {
  DynamicString tag;
  for (;;) {
    int kind = reader.peek(tag, error);
    if (kind == CReader::kItemBlockEnd || kind == CReader::kItemEnd) return true;
    if (kind == CReader::kItemBlockStart) {
      // The call is virtual, so a subclass can take the nested block itself. It must then consume
      // the whole block, or the next peek would not find the item after it.
      if (!readBlockText(tag, reader, error)) return false;
    } else if (kind == CReader::kItemProperty) {
      CInStream* value = reader.beginProperty(error);
      if (!value) {
        error.printf("Failed to read property with tag (%s).", static_cast<const char*>(tag));
        return false;
      }
      bool bRead = readPropertyText(tag, *value, error);
      // The property's own message is the one to keep.
      DynamicString endError;
      bool bEnded = reader.endProperty(bRead ? error : endError);
      if (!bRead || !bEnded) return false;
      // Noted only once the value has been read and closed, so a binding that failed does not
      // enter the list.
      if (eventLines) noteEventLine(tag, reader, *eventLines);
    } else {
      error.printf("Unknown data in middle of actor definition");
      return false;
    }
  }
}

void CEntity::noteEventLine(const char* tag, CReader& reader, Array<SEventPropertyLine>& eventLines) const {
  const CEntityProperty* property = getClassType()->findPropertyByTag(tag);
  if (!property || !CEntityProperty::isEventBinding(property->m_type)) return;
  const int index = eventLines.n();
  eventLines.n(index + 1);
  eventLines[index].poEntity = this;
  // Points into the class type's own list, which must not change after registration. poEntity is
  // not owned either, so a noted line is usable only while the entity lives.
  eventLines[index].poProperty = property;
  eventLines[index].nLine = reader.getItemLine();
}

bool CEntity::writeText(CWriter& writer, String& error) {
  CEntityClassType* type = getClassType();
  for (int i = 0; i < type->getNumProperties(); ++i) {
    const CEntityProperty* property = type->getPropertyByIndex(i);
    if (CEntityProperty::isSkippedByWriteText(property->m_type)) continue;
    if (property->hasFlag(CEntityProperty::kFlagNotWritten)) continue;
    COutStream* value = writer.beginProperty(property->m_tag, error);
    // An early return leaves the property or the enclosing block open in the writer, and the
    // caller has to unwind it, as copyProperties does.
    if (!value) return false;
    if (!writePropertyText(property->m_tag, *value, error)) return false;
    if (!writer.endProperty(error)) return false;
  }
  return true;
}

bool CEntity::readPropertyText(const char* tag, CInStream& value, String& error) {
  const CEntityProperty* property = getClassType()->findPropertyByTag(tag);
  // Answering true here lets readProperties go on past a tag the class does not have, instead of
  // failing the whole entity.
  if (!property) return true;
  return readPropertyValue(*property, value, error);
}

bool CEntity::writePropertyText(const char* tag, COutStream& value, String& error) {
  const CEntityProperty* property = getClassType()->findPropertyByTag(tag);
  if (!property) {
    error.printf("%s has no property with tag (%s)", getClassName(), tag ? tag : "(null)");
    return false;
  }
  return writePropertyValue(*property, value, error);
}

bool CEntity::readBlockText(const char* blockName, CReader& reader, String& error) { return reader.skip(error); }

bool CEntity::readPropertyValue(const CEntityProperty& property, CInStream& in, String& error) {
  // Each case pairs a type code with the C++ type of the member behind it. A new type code needs a
  // case here and in writePropertyValue, or the first property that uses it ends in the error
  // below.
  switch (property.m_type) {
    case CEntityProperty::kTypeInt:
      return CRWBase::readText_int(in, valueAt<int>(property, this), error);
    case CEntityProperty::kTypeUnsigned:
      return CRWBase::readText_unsigned(in, valueAt<unsigned int>(property, this), error);
    case CEntityProperty::kTypeFloat:
      return CRWBase::readText_float(in, valueAt<float>(property, this), error, false);
    case CEntityProperty::kTypeBool:
      return CRWBase::readText_bool(in, valueAt<bool>(property, this), error);
    case CEntityProperty::kTypeCString:
      // The reader gets one less than the array size, which keeps a byte for the terminator: an
      // array of 32 is read with a limit of 31. A size below 1 would give a negative limit, so it
      // goes to the error instead.
      if (property.m_size < 1) break;
      return CRWBase::readText_cstring(in, valueAt<char>(property, this), property.m_size - 1, error);
    case CEntityProperty::kTypeHActor:
      return CRWBase::readText_HActor(in, valueAt<CEntityHandle<CActor>>(property, this), error);
    case CEntityProperty::kTypeString:
      return CRWBase::readText_String(in, valueAt<String>(property, this), error);
    case CEntityProperty::kTypeVector:
      return CRWBase::readText_CVector(in, valueAt<CVector>(property, this), error);
    case CEntityProperty::kTypeEulerAngles:
      return CRWBase::readText_CEulerAngles(in, valueAt<CEulerAngles>(property, this), error, true);
    case CEntityProperty::kTypeEventCommand:
      return CRWBase::readText_CEventCommand(in, valueAt<CEventCommand>(property, this), error);
    case CEntityProperty::kTypeEventCondition:
      return CRWBase::readText_CEventCondition(in, valueAt<CEventCondition>(property, this), error);
    case CEntityProperty::kTypeModelInstance:
      return CRWBase::readText_CModelInstance(in, valueAt<CModelInstance>(property, this), error);
    case CEntityProperty::kTypeDFMInstance:
      return CRWBase::readText_CDFMInstance(in, valueAt<CDeformableModelInstance>(property, this), error);
    case CEntityProperty::kTypeTextureStruct:
    case CEntityProperty::kTypeTextureStruct2:
      return CRWBase::readText_textureStruct(in, valueAt<textureStruct>(property, this), error);
    case CEntityProperty::kTypeKeyFramedARGB:
      return CRWBase::readText_CKeyFramedARGB(in, valueAt<CKeyFramedARGB>(property, this), error);
    case CEntityProperty::kTypeTextDepotTag:
      return CRWBase::readText_CTextDepotTag(in, valueAt<CTextDepotTag>(property, this), error);
    default:
      break;
  }
  error.printf("%s", kUnhandledType);
  return false;
}

bool CEntity::writePropertyValue(const CEntityProperty& property, COutStream& out, String& error) {
  // Mirrors readPropertyValue case by case. What a case writes must be text its counterpart can
  // read, because copyProperties feeds one into the other.
  switch (property.m_type) {
    case CEntityProperty::kTypeInt:
      return CRWBase::writeText_int(out, valueAt<int>(property, this), error);
    case CEntityProperty::kTypeUnsigned:
      return CRWBase::writeText_unsigned(out, valueAt<unsigned int>(property, this), error);
    case CEntityProperty::kTypeFloat:
      return CRWBase::writeText_float(out, valueAt<float>(property, this), error);
    case CEntityProperty::kTypeBool:
      return CRWBase::writeText_bool(out, valueAt<bool>(property, this), error);
    case CEntityProperty::kTypeCString:
      if (property.m_size < 1) break;
      return CRWBase::writeText_cstring(out, valueAt<char>(property, this), error);
    case CEntityProperty::kTypeHActor:
      return CRWBase::writeText_HActor(out, valueAt<CEntityHandle<CActor>>(property, this), error);
    case CEntityProperty::kTypeString:
      return CRWBase::writeText_String(out, valueAt<String>(property, this), error);
    case CEntityProperty::kTypeVector:
      return CRWBase::writeText_CVector(out, valueAt<CVector>(property, this), error);
    case CEntityProperty::kTypeEulerAngles:
      return CRWBase::writeText_CEulerAngles(out, valueAt<CEulerAngles>(property, this), error);
    case CEntityProperty::kTypeEventCommand:
      return CRWBase::writeText_CEventCommand(out, valueAt<CEventCommand>(property, this), error);
    case CEntityProperty::kTypeEventCondition:
      return CRWBase::writeText_CEventCondition(out, valueAt<CEventCondition>(property, this), error);
    case CEntityProperty::kTypeModelInstance:
      return CRWBase::writeText_CModelInstance(out, valueAt<CModelInstance>(property, this), error);
    case CEntityProperty::kTypeDFMInstance:
      return CRWBase::writeText_CDFMInstance(out, valueAt<CDeformableModelInstance>(property, this), error);
    case CEntityProperty::kTypeTextureStruct:
    case CEntityProperty::kTypeTextureStruct2:
      return CRWBase::writeText_textureStruct(out, valueAt<textureStruct>(property, this), error);
    case CEntityProperty::kTypeKeyFramedARGB:
      return CRWBase::writeText_CKeyFramedARGB(out, valueAt<CKeyFramedARGB>(property, this), error);
    case CEntityProperty::kTypeTextDepotTag:
      return CRWBase::writeText_CTextDepotTag(out, valueAt<CTextDepotTag>(property, this), error);
    default:
      break;
  }
  error.printf("%s", kUnhandledType);
  return false;
}

// ---- Copies -----------------------------------------------------------------------------

bool CEntity::copyProperties(CEntity* target) {
  // Compares the class type objects themselves, so a target of a subclass is refused as well as an
  // unrelated one.
  if (!target || target->getClassType() != getClassType()) return false;
  COutStreamMemory out;
  DynamicString error;
  bool bWritten;
  {
    // The scope ends the writer's life before the stream's content is handed over for reading.
    CWriter writer(out);
    bWritten = writer.beginBlock("CopyEntity", error) && writeText(writer, error);
    // A failed property leaves entries open, and a writer must not die with open entries.
    DynamicString unwindError;
    // Also closes the CopyEntity block after a successful write, as nothing else does. The loop
    // stops when endBlock fails, so a writer that cannot close its entries does not keep it
    // running.
    while (writer.getDepth() > 0 && writer.endBlock(unwindError)) {
    }
  }
  // The target has not been touched yet, so a failed write leaves it as it was. A failure in the
  // reading below can leave it partly filled.
  if (!bWritten) return false;
  CInStreamMemory in;
  out.detachToInStreamMemory(in);
  CReader reader(in);
  return reader.beginBlock("CopyEntity", error) && target->readText(reader, error) && reader.endBlock(error);
}

CEntity* CEntity::createFromTemplate(char* error, int errorSize) {
  DynamicString message;
  CEntity* entity = gActorClassRegistry->createByClassName(getClassName(), message);
  // Copied before the null test so that the buffer is set either way: to the reason on failure, to
  // an empty text on success.
  copyErrorText(message, error, errorSize);
  if (!entity) return nullptr;
  copyProperties(entity);
  entity->m_owner = this;
  return entity;
}

CEntity* CEntity::createDynamic(CEntity* entityTemplate, char* error, int errorSize) {
  if (!entityTemplate) {
    copyErrorText(DynamicString(), error, errorSize);
    return nullptr;
  }
  CEntity* entity = entityTemplate->createFromTemplate(error, errorSize);
  // createFromTemplate is virtual and an override may choose another role, so the role is set
  // again here.
  if (entity) entity->m_localRole = 0;
  return entity;
}
