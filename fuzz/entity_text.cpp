// Entities read from level text: the first line is a class-type expression (a trigger's
// class filter), evaluated against a small class hierarchy; the rest is the inside of an
// entity's block, read into an entity with a property of most types, written back and
// copied into a second entity.
#include "core/String.h"
#include "core/TextDepotTag.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/Entity.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "render/KeyFramedARGB.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"
#include "script/EventCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int s_fileVersion = 1;

// The entity under test: one member for each property type it covers, with the members public so
// that initClass can take their offsets.
class CFuzzEntity : public CEntity {
 public:
  static CEntity* create() { return new CFuzzEntity; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CFuzzEntity", create, &s_fileVersion, 1, &CEntity::registryEntry(),
                                 sizeof(CFuzzEntity), nullptr);
    return type;
  }
  // Runs for every input, so the early return matters: properties are added only when
  // registerClass reports success, and CEntity, the parent type, is registered first.
  static void initClass() {
    CEntity::registryEntry().registerClass(nullptr);
    CEntityClassType& type = registryEntry();
    if (!type.registerClass(nullptr)) return;
    typedef CEntityProperty P;
    type.add(P::kTypeInt, "", "n", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_n), true, 4);
    type.add(P::kTypeFloat, "", "f", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_f), true, 4);
    type.add(P::kTypeBool, "", "b", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_b), true, 1);
    // The 32 equals the length of the m_name array; change the two together.
    type.add(P::kTypeCString, "", "name", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_name), true, 32);
    type.add(P::kTypeString, "", "text", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_text), true, 4);
    type.add(P::kTypeVector, "", "pos", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_pos), true, 12);
    type.add(P::kTypeEulerAngles, "", "orient", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_orient), true, 12);
    type.add(P::kTypeEventCommand, "", "command", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_command), true, 20);
    type.add(P::kTypeModelInstance, "", "model", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_model), true, 64);
    type.add(P::kTypeTextureStruct, "", "texture", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_texture), true, 256);
    type.add(P::kTypeKeyFramedARGB, "", "colour", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_colour), true, 12);
    type.add(P::kTypeTextDepotTag, "", "tag", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_tag), true, 8);
    // Shares m_n with the "n" property, so it needs no member of its own.
    type.add(P::kTypeNetData, "", "net", ENTITY_MEMBER_OFFSET(CFuzzEntity, m_n), true, 4);
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The plain members start with set values, so a property the block leaves out is still defined
  // when the entity is written and copied.
  int m_n = 0;
  float m_f = 0.0f;
  bool m_b = false;
  char m_name[32] = "";
  DynamicString m_text;
  CVector m_pos{0, 0, 0};
  CEulerAngles m_orient{0, 0, 0};
  CEventCommand m_command;
  CModelInstance m_model;
  textureStruct m_texture;
  CKeyFramedARGB m_colour;
  CTextDepotTag m_tag;
};

void evaluateExpression(const std::string& expression) {
  // CTrigger derives from CActor, which derives from CEntity, so an expression can name the tested
  // type itself or either ancestor.
  static CEntityClassType actor("CActor", nullptr, nullptr, 1, &CEntity::registryEntry(), 0, nullptr);
  static CEntityClassType trigger("CTrigger", nullptr, nullptr, 1, &actor, 0, nullptr);
  // A separate pointer, so the validity check below starts at the first character even if the
  // evaluation moves this one.
  const char* cursor = expression.c_str();
  CEntityClassTypeRegistry::isOfTypeExp(&trigger, cursor);
  CEntityClassTypeRegistry::isValidClassTypeExp(expression.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t lineEnd = text.find('\n');
  evaluateExpression(text.substr(0, lineEnd));
  // "CActor\nn 5" gives the expression "CActor" and the block "<e>\nn 5\n</e>\n". Without a
  // newline the whole input is the expression and the block stays empty; the npos test is needed
  // because npos + 1 wraps to 0 and would select the entire text.
  std::string block = "<e>\n" + (lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1)) + "\n</e>\n";

  CFuzzEntity::initClass();
  CFuzzEntity entity;
  DynamicString error;
  CInStreamMemory in(block.data(), static_cast<int>(block.size()));
  CReader reader(in);
  // A refused block or a failed read does not end the run: the entity is written and copied in
  // whatever state it was left.
  if (reader.beginBlock("e", error)) entity.readText(reader, error);

  COutStreamMemory out;
  {
    CWriter writer(out);
    if (writer.beginBlock("e", error)) entity.writeText(writer, error);
    // Closes whatever blocks are still open after writing; a failing endBlock also ends the loop,
    // so it cannot spin at a fixed depth.
    while (writer.getDepth() > 0 && writer.endBlock(error)) {
    }
  }
  CFuzzEntity copy;
  entity.copyProperties(&copy);
  return 0;
}
