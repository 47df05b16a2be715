/*
 * Builds the class types and property tables that let the entity tests register, read, write and
 * copy their sample classes. Each registryEntry holds one class type, made on first use and linked
 * to the entry of its parent class. Each initClass registers the parents first, then its own
 * class, and a table is filled only if that registration was accepted. The order of the add calls
 * is the order in which properties are written as text, and the tests compare against it.
 */
#include "TestEntities.h"

#include "entity/ActorBase.h"

int CTestAllTypes::fileVersion = 1;
int CTestAllTypes::s_nStatic = 0;
int CTestProp::fileVersion = 3;
int CTestOtherProp::fileVersion = 1;

CEntityClassType& CTestAllTypes::registryEntry() {
  // A local static is built on the first call, so asking for the parent's entry here does not
  // depend on the order in which source files are initialized.
  static CEntityClassType type("CTestAllTypes", create, &fileVersion, 1, &CEntity::registryEntry(),
                               sizeof(CTestAllTypes), nullptr);
  return type;
}

void CTestAllTypes::initClass(CEntityClassTypeRegistry* registry) {
  CEntity::initClass(registry);
  CEntityClassType& type = registryEntry();
  // Tests call this repeatedly; without the early return the same properties would be added again.
  if (!type.registerClass(registry)) return;
  typedef CEntityProperty P;
  type.add(P::kTypeInt, "Int", "nInt", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_nInt), true, 4);
  type.add(P::kTypeUnsigned, "Unsigned", "nUnsigned", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_nUnsigned), true, 4);
  type.add(P::kTypeFloat, "Float", "fFloat", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_fFloat), true, 4);
  type.add(P::kTypeBool, "Bool", "bBool", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_bBool), true, 1);
  // 32 is the size of m_szName, terminator included, so the two must change together.
  type.add(P::kTypeCString, "Name", "name", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_szName), true, 32);
  type.add(P::kTypeHActor, "Actor", "hActor", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_hActor), true, 8);
  type.add(P::kTypeString, "Text", "szText", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_szText), true, 4);
  type.add(P::kTypeVector, "Position", "pos", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_vPos), true, 12);
  type.add(P::kTypeEulerAngles, "Orientation", "orient", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_oOrient), true, 12);
  type.add(P::kTypeEventCommand, "Command", "command", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_command), true, 20);
  type.add(P::kTypeEventCondition, "Condition", "condition", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_condition), true,
           20);
  type.add(P::kTypeModelInstance, "Model", "model", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_model), true, 64);
  type.add(P::kTypeDFMInstance, "Skinned model", "dfm", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_dfm), true, 80);
  type.add(P::kTypeTextureStruct, "Texture", "texture", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_texture), true, 256);
  type.add(P::kTypeTextureStruct2, "Texture 2", "texture2", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_texture2), true,
           256);
  type.add(P::kTypeKeyFramedARGB, "Colour", "colour", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_colour), true, 12);
  // This and the next three entries share m_nOpaque. Writing text fails here, so a property moved
  // below this line would no longer appear in the output.
  type.add(P::kTypeUnused16, "None", "unused16", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_nOpaque), true, 4);
  type.add(P::kTypeNetModelState, "None", "netState17", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_nOpaque), true, 4);
  type.add(P::kTypeRemoteCall, "None", "call18", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_nOpaque), true, 4)
      ->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  type.add(P::kTypeNetData, "None", "netData19", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_nOpaque), true, 4);
  type.add(P::kTypeTextDepotTag, "Text tag", "textTag", ENTITY_MEMBER_OFFSET(CTestAllTypes, m_textTag), true, 8);
  // No member stands behind these two, hence offset 0 and size 0.
  type.add(P::kTypeNoStorage21, "None", "none21", 0, true, 0);
  type.add(P::kTypeNoStorage25, "None", "none25", 0, true, 0);
  // The one entry that passes false: its address is that of a static variable, not an offset into
  // the object.
  type.add(P::kTypeStaticAddress, "None", "static26", reinterpret_cast<uintptr_t>(&s_nStatic), false, 4);
}

void registerPropertylessActorBase(CEntityClassTypeRegistry* registry) {
  CEntity::initClass(registry);
  // Registers the entry directly instead of calling CActorBase::initClass, which keeps the base's
  // property list out.
  CActorBase::registryEntry().registerClass(registry);
}

CEntityClassType& CTestProp::registryEntry() {
  static CEntityClassType type("CTestProp", create, &fileVersion, 3, &CActorBase::registryEntry(), sizeof(CTestProp),
                               nullptr);
  return type;
}

void CTestProp::initClass(CEntityClassTypeRegistry* registry) {
  registerPropertylessActorBase(registry);
  CEntityClassType& type = registryEntry();
  if (!type.registerClass(registry)) return;
  typedef CEntityProperty P;
  type.add(P::kTypeCString, "Name", "name", ENTITY_MEMBER_OFFSET(CTestProp, m_name), true, kNameSize);
  // The flag keeps the section out of written text, and so out of copies as well.
  type.add(P::kTypeInt, "Level Section", "levelSection", ENTITY_MEMBER_OFFSET(CTestProp, m_nSection), true, 4)
      ->setFlag(P::kFlagNotWritten, true);
  // Has to stay ahead of VALUE: lookups ignore case and take the first match.
  type.add(P::kTypeInt, "Value", "value", ENTITY_MEMBER_OFFSET(CTestProp, m_nValue), true, 4);
  type.add(P::kTypeInt, "Value too", "VALUE", ENTITY_MEMBER_OFFSET(CTestProp, m_nValueToo), true, 4);
  type.add(P::kTypeVector, "Position", "pos", ENTITY_MEMBER_OFFSET(CTestProp, m_vPos), true, 12)
      ->setFlag(P::kFlagSynchronized, true);
}

CEntityClassType& CTestOtherProp::registryEntry() {
  static CEntityClassType type("CTestOtherProp", create, &fileVersion, 1, &CTestProp::registryEntry(),
                               sizeof(CTestOtherProp), nullptr);
  return type;
}

void CTestOtherProp::initClass(CEntityClassTypeRegistry* registry) {
  CTestProp::initClass(registry);
  // The result can be ignored because no properties of its own follow; it uses those of CTestProp.
  registryEntry().registerClass(registry);
}
