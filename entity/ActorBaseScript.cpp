// The actor base as scripts see it: the methods of the script class "CActorBase" and the
// global "createActorOfType". Every proxy takes the script's argument block: the return
// slot when the method returns something (12 bytes for a vector), the actor, then the
// parameters. The actor word is resolved against the live entities, so a call on a
// missing or destroyed actor fails the calling thread instead of reaching freed memory.
#include "entity/ActorBase.h"
#include "entity/ActorBaseScript.h"

#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "script/OstrelArguments.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// The actor the method was called on (the word at offset), or null after the script
// error "CActorBase::<method> - called on NULL object".
CActorBase* actorScriptThis(const COstrelArguments& args, int offset, const char* method) {
  // The method name serves only the error text. When this gives null, the calling proxy returns at
  // once and leaves its return slot as it found it.
  return args.thisEntity<CActorBase>(offset, "CActorBase", method);
}

// One NaN or infinite component is enough to reject the whole vector.
bool actorScriptFinite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The six frame conversions share one shape: block return (12), actor, point (12).
typedef CVector (*ActorFrameConversion)(const CActorBase& actor, const CVector& point);

// The vector result fills bytes 0 to 11, so the actor word is at 12 and the point starts at 16.
// The conversion itself is a plain function pointer, which is why the lambdas passed in capture
// nothing and receive the actor as a parameter.
void actorScriptConvert(void* block, const char* method, ActorFrameConversion convert) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 12, method);
  if (!actor) return;
  const CVector point = args.vector(16);
  // A point that is not finite converts to nothing rather than spreading into the level.
  args.setVector(0, actorScriptFinite(point) ? convert(*actor, point) : kZeroVector);
}

// A method returning an actor: block return, actor.
void actorScriptReturnActor(void* block, const char* method, CActorBase* (*get)(CActorBase& actor)) {
  // A pointer result takes one 4-byte word, so the actor follows at 4. The getter may give null,
  // for example for the parent of an unattached actor, and that null is handed to the script as
  // the result.
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, method)) args.setPointer(0, get(*actor));
}

}  // namespace

// The offset given to actorScriptThis follows from the return type: 4 after a one-word result such
// as this bool, 12 after a vector, and 0 when the method returns nothing.
void CActorBase_isEnabled_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, "isEnabled")) args.setBool(0, actor->isEnabled());
}

// The script passes no argument; the 1 is fixed here. Scripts know the method as "wasVisible",
// while the error text uses the prefixed name.
void CActorBase_ostrel_wasVisible_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, "ostrel_wasVisible")) args.setBool(0, actor->wasVisible(1));
}

// Block: return, actor, effect name.
void CActorBase_startTrackedEffect_proxy(void* block) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 4, "startTrackedEffect");
  if (!actor) return;
  const char* name = args.text(8);
  // A missing name becomes an empty string, so startTrackedEffect is not given a null pointer.
  args.setWord(0, static_cast<uint32_t>(actor->startTrackedEffect(name ? name : "")));
}

// Block: actor, function reference.
void CActorBase_setDamageFilterEvent_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 0, "setDamageFilterEvent"))
    actor->getDamageFilterEvent().setFunctionAddress(static_cast<int>(args.word(4)));
}

// Block: actor, flag.
void CActorBase_enable_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 0, "enable")) actor->enable(args.flag(4));
}

// Block: actor, position (12), orientation (12) as pitch, heading, bank.
void CActorBase_ostrel_warpTo_proxy(void* block) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 0, "ostrel_warpTo");
  if (!actor) return;
  // The block is 28 bytes long: the actor at 0, the position at 4 to 15 and the orientation at 16
  // to 27. A script vector of (0, 90, 0) therefore sets the heading alone.
  const CVector angles = args.vector(16);
  actor->warpToEulerAngles(args.vector(4), CEulerAngles(angles.x, angles.y, angles.z));
}

// Block: actor, destination.
void CActorBase_warpToActor_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 0, "warpToActor")) actor->warpToActor(args.entity<CActor>(4));
}

void CActorBase_ostrel_getPos_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 12, "ostrel_getPos")) args.setVector(0, actor->getWorldPosition());
}

void CActorBase_ostrel_getOrient_proxy(void* block) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 12, "ostrel_getOrient");
  if (!actor) return;
  const CEulerAngles& o = actor->getOrientation();
  // Uses the component order that warpTo expects, so a script can pass this result straight back
  // as an orientation.
  args.setVector(0, CVector(o.pitch, o.heading, o.bank));
}

// Body to world: the point is first rotated out of the actor's frame, then moved by its position.
// With an unrotated actor at (100, 0, 0), the point (1, 2, 3) becomes (101, 2, 3).
void CActorBase_ostrel_b2w_proxy(void* block) {
  actorScriptConvert(block, "ostrel_b2w", [](const CActorBase& a, const CVector& p) {
    return a.getWorldPosition() + a.getOrientationMatrix().xformB2I(p);
  });
}

// World to body, the inverse of b2w, so the steps run backwards: the position is subtracted before
// rotating. Rotating first would turn the actor's position along with the point. For the same
// unrotated actor, (101, 2, 3) gives (1, 2, 3) again.
void CActorBase_ostrel_w2b_proxy(void* block) {
  actorScriptConvert(block, "ostrel_w2b", [](const CActorBase& a, const CVector& p) {
    return a.getOrientationMatrix().xformI2B(p - a.getWorldPosition());
  });
}

// Rotation only. The actor's position plays no part, which makes this the right conversion for
// directions and offsets.
void CActorBase_ostrel_b2i_proxy(void* block) {
  actorScriptConvert(block, "ostrel_b2i",
                     [](const CActorBase& a, const CVector& p) { return a.getOrientationMatrix().xformB2I(p); });
}

// The inverse rotation of b2i, again without the actor's position.
void CActorBase_ostrel_i2b_proxy(void* block) {
  actorScriptConvert(block, "ostrel_i2b",
                     [](const CActorBase& a, const CVector& p) { return a.getOrientationMatrix().xformI2B(p); });
}

// Translation only: the inertial frame has its origin at the actor but keeps the world's axes, so
// the actor's orientation has no influence. It is the second half of b2w.
void CActorBase_ostrel_i2w_proxy(void* block) {
  actorScriptConvert(block, "ostrel_i2w", [](const CActorBase& a, const CVector& p) { return p + a.getWorldPosition(); });
}

// The inverse of i2w, and the first half of w2b.
void CActorBase_ostrel_w2i_proxy(void* block) {
  actorScriptConvert(block, "ostrel_w2i", [](const CActorBase& a, const CVector& p) { return p - a.getWorldPosition(); });
}

void CActorBase_getBoundsCenter_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 12, "getBoundsCenter")) args.setVector(0, actor->getBoundsCenter());
}

void CActorBase_getBoundingSphereRadius_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, "getBoundingSphereRadius"))
    args.setNumber(0, actor->getBoundingSphereRadius());
}

// The actor's room value is looked up in gPortalSet, and the script receives the resulting room
// pointer. This method is exported with its "ostrel_" prefix, unlike the other prefixed proxies
// here, whose script names drop it.
void CActorBase_ostrel_getRoom_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, "ostrel_getRoom")) args.setPointer(0, gPortalSet.getRoom(actor->getRoom()));
}

// Block: actor, parent.
void CActorBase_attachToActor_proxy(void* block) {
  COstrelArguments args(block);
  // The parent is passed on without a test here, whereas attachToActorTag handles a missing parent
  // itself.
  if (CActorBase* actor = actorScriptThis(args, 0, "attachToActor")) actor->attachToActor(args.entity<CActor>(4));
}

// Block: actor, parent, tag, keep flag.
void CActorBase_attachToActorTag_proxy(void* block) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 0, "attachToActorTag");
  if (!actor) return;
  CActor* parent = args.entity<CActor>(4);
  // Attaching to a tag is a call on the parent, so without one there is nothing to call. A missing
  // parent is taken as a request to detach, and the tag and flag are not read.
  if (!parent) {
    actor->detachMe();
    return;
  }
  const char* tag = args.text(8);
  // The engine hands actors around as the game's actor base, as the actor base itself does.
  parent->attachActorToTag(reinterpret_cast<CActor*>(actor), tag ? tag : "", args.flag(12));
}

// Block: actor.
void CActorBase_detachMe_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 0, "detachMe")) actor->detachMe();
}

void CActorBase_getAttachParent_proxy(void* block) {
  actorScriptReturnActor(block, "getAttachParent", [](CActorBase& a) { return a.getAttachParent(); });
}

void CActorBase_getFirstAttachedChild_proxy(void* block) {
  actorScriptReturnActor(block, "getFirstAttachedChild", [](CActorBase& a) { return a.getFirstAttachedChild(); });
}

void CActorBase_getNextAttachedSibling_proxy(void* block) {
  actorScriptReturnActor(block, "getNextAttachedSibling", [](CActorBase& a) { return a.getNextAttachedSibling(); });
}

void CActorBase_whoIsCarryingMe_proxy(void* block) {
  // The helper's function pointer type returns CActorBase*, and a lambda converts to it only if
  // its return type matches exactly, hence the cast.
  actorScriptReturnActor(block, "whoIsCarryingMe",
                         [](CActorBase& a) { return static_cast<CActorBase*>(a.whoIsCarryingMe()); });
}

// Block: return, actor, type expression.
void CActorBase_ostrel_isOfType_proxy(void* block) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 4, "ostrel_isOfType");
  if (!actor) return;
  const char* expression = args.text(8);
  // A missing expression answers false; the short circuit keeps the null pointer away from
  // isOfType.
  args.setBool(0, expression && actor->isOfType(expression));
}

void CActorBase_isHidden_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, "isHidden")) args.setBool(0, actor->isHidden());
}

void CActorBase_getName_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 4, "getName")) args.setString(0, actor->getName());
}

void CActorBase_getInertialVelocity_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 12, "getInertialVelocity"))
    args.setVector(0, actor->getInertialVelocity());
}

// The inertial velocity turned into the actor's own axes. An unrotated actor gets the same numbers
// from both velocity methods.
void CActorBase_getBodyVelocity_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 12, "getBodyVelocity"))
    args.setVector(0, actor->getOrientationMatrix().xformI2B(actor->getInertialVelocity()));
}

// Block: actor, damage record.
void CActorBase_ostrel_getHurt_proxy(void* block) {
  COstrelArguments args(block);
  CActorBase* actor = actorScriptThis(args, 0, "ostrel_getHurt");
  if (!actor) return;
  SDamageInfo* damage = args.object<SDamageInfo>(4);
  // The actor has already been resolved at this point, so this separate error concerns the damage
  // record alone.
  if (!damage) {
    COstrelArguments::fail("CActor::getHurt - called on a NULL object");
    return;
  }
  // Replaces whatever source position the script had set with the actor's own position. It has to
  // happen before getHurt, which receives the record by reference, and it changes the record
  // itself rather than a copy.
  damage->wSourceOfDamage = actor->getWorldPosition();
  actor->getHurt(*damage);
}

// Block: actor.
void CActorBase_positionAttachedActors_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 0, "positionAttachedActors")) actor->positionAttachedActors();
}

// Block: actor, radius.
void CActorBase_setProcessRadius_proxy(void* block) {
  COstrelArguments args(block);
  if (CActorBase* actor = actorScriptThis(args, 0, "setProcessRadius")) actor->setProcessRadius(args.number(4));
}

// Block: return, class name, position (12).
void ActorBaseGlobals_createActorOfType_proxy(void* block) {
  COstrelArguments args(block);
  // Clearing the result first means that both early returns below give the script a null actor.
  args.setWord(0, 0);
  const char* className = args.text(4);
  CActor* actor = createActorOfType(className ? className : "", nullptr, 0);
  if (!actor) return;
  // Naming and listing come before setup. Without a game object both are skipped, but the actor is
  // still set up and returned.
  if (gGameBase) {
    gGameBase->giveActorUniqueName(actor);
    gGameBase->addActorToList(actor);
  }
  DynamicString error;
  CStrList warnings;
  // An actor whose setup fails is deleted, and the script sees only the null result, not the error
  // text or the warnings.
  if (!actor->setupGracefully(error, warnings)) {
    deleteActor(actor);
    return;
  }
  // The position is applied after a successful setup, with all three angles zero, since the script
  // passes no orientation.
  actor->warpToEulerAngles(args.vector(8), CEulerAngles(0.0f, 0.0f, 0.0f));
  args.setPointer(0, actor);
}

// Each signature must agree with the offsets its proxy reads. "void warpTo(Vector pos, Vector
// orient)", for example, has no return slot, so the actor is at 0 and the vectors are at 4 and 16.
// Giving a method a different return type shifts every later offset in its proxy.
void CActorBase::initClass_IMPL() {
  const SOstrelNativeExport methods[] = {
      {"bool isEnabled()", CActorBase_isEnabled_proxy},
      {"bool wasVisible()", CActorBase_ostrel_wasVisible_proxy},
      {"int startTrackedEffect(string effectName)", CActorBase_startTrackedEffect_proxy},
      {"void setDamageFilterEvent((void(@CActor,@SDamageInfo)) eventFunc)", CActorBase_setDamageFilterEvent_proxy},
      {"void enable(bool flag)", CActorBase_enable_proxy},
      {"void warpTo(Vector pos, Vector orient)", CActorBase_ostrel_warpTo_proxy},
      {"void warpToActor(@CActor destActor)", CActorBase_warpToActor_proxy},
      {"Vector getPos()", CActorBase_ostrel_getPos_proxy},
      {"Vector getOrient()", CActorBase_ostrel_getOrient_proxy},
      {"Vector b2w(Vector point)", CActorBase_ostrel_b2w_proxy},
      {"Vector w2b(Vector point)", CActorBase_ostrel_w2b_proxy},
      {"Vector b2i(Vector point)", CActorBase_ostrel_b2i_proxy},
      {"Vector i2b(Vector point)", CActorBase_ostrel_i2b_proxy},
      {"Vector i2w(Vector point)", CActorBase_ostrel_i2w_proxy},
      {"Vector w2i(Vector point)", CActorBase_ostrel_w2i_proxy},
      {"vector getBoundsCenter()", CActorBase_getBoundsCenter_proxy},
      {"float getBoundingSphereRadius()", CActorBase_getBoundingSphereRadius_proxy},
      {"@CRoom ostrel_getRoom()", CActorBase_ostrel_getRoom_proxy},
      {"void attachToActor(@CActor attachParent)", CActorBase_attachToActor_proxy},
      {"void attachToActorTag(@CActor attachParent, string tagName, bool useCurrentRelativePosition = false)",
       CActorBase_attachToActorTag_proxy},
      {"void detachMe()", CActorBase_detachMe_proxy},
      {"@CActor getAttachParent()", CActorBase_getAttachParent_proxy},
      {"@CActor getFirstAttachedChild()", CActorBase_getFirstAttachedChild_proxy},
      {"@CActor getNextAttachedSibling()", CActorBase_getNextAttachedSibling_proxy},
      {"@CActor whoIsCarryingMe()", CActorBase_whoIsCarryingMe_proxy},
      {"bool isOfType(String typeString)", CActorBase_ostrel_isOfType_proxy},
      {"bool isHidden()", CActorBase_isHidden_proxy},
      {"string getName()", CActorBase_getName_proxy},
      {"vector getInertialVelocity()", CActorBase_getInertialVelocity_proxy},
      {"vector getBodyVelocity()", CActorBase_getBodyVelocity_proxy},
      {"void getHurt(@SDamageInfo info)", CActorBase_ostrel_getHurt_proxy},
      {"void positionAttachedActors()", CActorBase_positionAttachedActors_proxy},
      {"void setProcessRadius(float radius)", CActorBase_setProcessRadius_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CActorBase", methods);
}

// The null class name exports the function as a global instead of as a method of a script class.
void ActorBaseGlobals::initClass() {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "@CActor createActorOfType(string className, vector wPos)",
                                             ActorBaseGlobals_createActorOfType_proxy);
}
