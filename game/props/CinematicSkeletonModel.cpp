/*
 * Drives a skinned model through set-up, frame, drawing and a master and slave link. setup settles
 * the skin, the variant, the model and the cloth in that order and makes this object the model's
 * poser. process then advances the model's own animation, or for a slave copies the master's frame
 * and place, before it poses the bones, moves the attached actors and steps the cloth. The link is
 * two pointers, m_poSlave on the master and m_poMaster on the slave, set together by syncWith and
 * cleared together by stopSync. The cloth takes its movement from m_vecLastPos, which setPos
 * records.
 */
#include "game/props/CinematicSkeletonModel.h"

#include "anim/CharacterInfo.h"
#include "anim/ClothSim.h"
#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimation.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/Matrix.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/flow/PersistentData.h"
#include "game/props/PropSupport.h"
#include "io/Path.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>

int CCinematicSkeletonModel::fileVersion = 3;
const char* const CCinematicSkeletonModel::kDefaultModel = "placeholder.dfm";
const char* const CCinematicSkeletonModel::kSyncTag = "sync";

namespace {

// Compared with the full model path, while the table below holds bare file names; a match in
// either one is enough for swapHeroSkin to act.
const char* const kHeroSkinModels[] = {"characters\\pcs\\zarn_default\\zarn_default.dfm",
                                       "characters\\pcs\\zarn_tights\\zarn_tights.dfm",
                                       "characters\\pcs\\zarn_ultimate\\zarn_ultimate.dfm"};
const char* const kHeroSkinInfos[] = {"zarn_default.cit", "zarn_tights.cit", "zarn_ultimate.cit"};
// Cloth modes: one step, two half steps, one step of two sub-steps.
const int kMaxClothMode = 3;
// The scenes a drawn model takes part in (the display list's box test).
const int kCinematicSceneBits = 0x807;

// The length comes from the array's type, so a table can grow without a count to keep in step.
template <size_t N>
bool namedIn(const char* name, const char* const (&names)[N]) {
  for (const char* candidate : names)
    if (__qev_stricmp(name, candidate) == 0) return true;
  return false;
}

CCinematicSkeletonModel* scriptModel(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CCinematicSkeletonModel>(offset, "CCinematicSkeletonModel", method);
}

// Block: model, animation name.
void CCinematicSkeletonModel_setAnimation_proxy(void* block) {
  COstrelArguments a(block);
  if (CCinematicSkeletonModel* model = scriptModel(a, 0, "setAnimation")) model->setAnimation(a.text(4));
}

// Block: result, master, slave, animation name.
void CCinematicSkeletonModel_syncWith_proxy(void* block) {
  COstrelArguments a(block);
  // Written before the object is looked up, so that a call whose object is refused still gives the
  // script false.
  a.setBool(0, false);
  if (CCinematicSkeletonModel* model = scriptModel(a, 4, "syncWith"))
    a.setBool(0, model->syncWith(a.entity<CCinematicSkeletonModel>(8), a.text(12)));
}

// Block: model.
void CCinematicSkeletonModel_stopSync_proxy(void* block) {
  COstrelArguments a(block);
  if (CCinematicSkeletonModel* model = scriptModel(a, 0, "stopSync")) model->stopSync();
}

// A signature must agree with the offsets its proxy reads, in slots of 4 bytes. A void method has
// its object at 0 and its first argument at 4; the bool result of syncWith takes offset 0 and
// moves the object to 4, the partner to 8 and the name to 12.
const SOstrelNativeExport kCinematicSkeletonModelNatives[] = {
    {"void setAnimation(string animationName)", CCinematicSkeletonModel_setAnimation_proxy},
    {"bool syncWith(@CCinematicSkeletonModel withWhom, string animationName)", CCinematicSkeletonModel_syncWith_proxy},
    {"void stopSync()", CCinematicSkeletonModel_stopSync_proxy},
};

// Gives -1 for an unloaded model, a missing skeleton or a null name as well as for an unknown one,
// so callers need just the one test for a negative index.
int animationIndex(const CDeformableModelInstance& model, const char* name) {
  const CSkeleton* skeleton = model.getModelPtr() ? model.getSkeletonPtr() : nullptr;
  return skeleton && name ? skeleton->findAnimationByName(name) : -1;
}

}  // namespace

// ---- Registration ---------------------------------------------------------------------------

CEntityClassType& CCinematicSkeletonModel::registryEntry() {
  // Built on the first call, which also builds CActor's entry, so the parent exists whatever order
  // the program's statics are initialised in.
  static CEntityClassType type("CCinematicSkeletonModel", &CCinematicSkeletonModel::CreateFunc, &fileVersion, 3,
                               &CActor::registryEntry(), sizeof(CCinematicSkeletonModel), nullptr);
  return type;
}

void CCinematicSkeletonModel::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  typedef CCinematicSkeletonModel M;
  CEntityClassType& type = registryEntry();
  // The properties go in only when this call did register the class; the script exports below run
  // either way. The variant name is not among them, because writeText and readPropertyText carry
  // it.
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "Character info file", "charInfoFilename", ENTITY_MEMBER_OFFSET(M, charInfoFilename), true,
             sizeof(DynamicString));
    type.add(P::kTypeDFMInstance, "Model file", "modelInstance", ENTITY_MEMBER_OFFSET(M, modelInstance), true,
             sizeof(CGameModelInstance));
    type.add(P::kTypeInt, "Collides ?", "useCollision", ENTITY_MEMBER_OFFSET(M, useCollision), true, 4);
    type.add(P::kTypeEventCommand, "Event to raise at end of animation signal", "eventToRaiseAtSignal",
             ENTITY_MEMBER_OFFSET(M, eventToRaiseAtSignal), true, sizeof(CEventCommand));
    type.add(P::kTypeBool, "Use circle shadow", "m_bUseCircleShadow", ENTITY_MEMBER_OFFSET(M, m_bUseCircleShadow), true,
             1);
  }
  OstrelVirtualMachine::exportClass("CCinematicSkeletonModel", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CCinematicSkeletonModel", kCinematicSkeletonModelNatives);
}

// ---- Life cycle -----------------------------------------------------------------------------

CCinematicSkeletonModel::CCinematicSkeletonModel()
    : eventToRaiseAtSignal("void <actor>_onSignal(@CCinematicSkeletalModel csm)", 4) {
  // Stands until the level text names another model; setup replaces it as well when a character
  // info file is set.
  modelInstance.setModelName(kDefaultModel);
  charInfoVariantName = "Random";
}

CCinematicSkeletonModel::~CCinematicSkeletonModel() {
  // Neither side of a link may keep pointing at a model that is gone.
  if (m_poSlave) stopSync();
  // A master that has since taken another slave must keep that link, hence the test that it still
  // points here. Its stopSync turns and re-prioritises this object, so it has to run while the
  // members still exist.
  if (m_poMaster && m_poMaster->m_poSlave == this) m_poMaster->stopSync();
  m_poMaster = nullptr;
  delete m_poClothSim;
  m_poClothSim = nullptr;
  m_oShadow.release();
}

bool CCinematicSkeletonModel::writeText(CWriter& writer, String& error) {
  if (!CActor::writeText(writer, error)) return false;
  return writer.write_String(kCharInfoVariantNameProperty, &charInfoVariantName, error);
}

bool CCinematicSkeletonModel::readPropertyText(const char* tag, CInStream& value, String& error) {
  // Must use the same tag as writeText, or a saved variant name would fall through to CActor and
  // not come back.
  if (tag && __qev_stricmp(tag, kCharInfoVariantNameProperty) == 0)
    return CRWBase::readText_String(value, &charInfoVariantName, error);
  return CActor::readPropertyText(tag, value, error);
}

int CCinematicSkeletonModel::getMemorySizeInBytes() {
  // The instance's bare size is taken out before its measured use is added, so that the embedded
  // object is not counted twice.
  int bytes = CActor::getMemorySizeInBytes() - static_cast<int>(sizeof(CGameModelInstance)) +
              modelInstance.getMemoryUsage();
  if (m_poClothSim) bytes += static_cast<int>(sizeof(CClothSim));
  return bytes;
}

void CCinematicSkeletonModel::setPos(const CVector* position, const CMatrix* rotation) {
  // Read before the base class moves the actor, since afterwards the old place is gone. After two
  // moves in one frame it holds the start of the second.
  m_vecLastPos = getWorldPosition();
  CActor::setPos(position, rotation);
}

// ---- Set-up ---------------------------------------------------------------------------------

void CCinematicSkeletonModel::swapHeroSkin() {
  const bool bHeroModel = namedIn(modelInstance.getModelName(), kHeroSkinModels);
  const bool bHeroInfo = !charInfoFilename.isEmpty() && namedIn(charInfoFilename, kHeroSkinInfos);
  // Either match will do, so a hero model placed without a character info is swapped too. Without
  // persistent data the placed skin stays.
  if ((!bHeroModel && !bHeroInfo) || gPersistentData == nullptr) return;
  gPersistentData->vGetHarvikCit(charInfoFilename);
  // Emptied so that the placed skin cannot be loaded by mistake: setup takes the name from the
  // variant of the new character info, and loads no model while the name is empty.
  modelInstance.setModelName("");
}

bool CCinematicSkeletonModel::setupCloth(String& error) {
  // Mode 0 means no cloth and does not get here, because setup calls this for other values only.
  // The switch in processClothSim relies on the upper bound, as its default case stands for mode
  // 3.
  if (m_nClothMode < 1 || m_nClothMode > kMaxClothMode) {
    // The mode comes from the character info file: one this code cannot step is refused.
    error.printf("CCinematicSkeletonModel::setup - Don't know how to handle cloth sim mode %d", m_nClothMode);
    return false;
  }
  // A repeated set-up keeps the simulation it has and loads it again.
  if (!m_poClothSim) m_poClothSim = new CClothSim;
  if (!m_poClothSim) GTFO("CCinematicSkeletonModel::setup - Out of memory allocating cloth sim");
  char fileName[256];
  // The cloth file lies beside the model under the same name: zarn_tights.dfm leads to
  // zarn_tights.jug in the same folder.
  std::snprintf(fileName, sizeof fileName, "%s", modelInstance.getModelName());
  changeExtension(fileName, ".jug");
  return m_poClothSim->load(fileName, error) && m_poClothSim->setup(&modelInstance, error);
}

bool CCinematicSkeletonModel::setup(String& error, CStrList& warnings) {
  // Comes first because it may change the character info file name that the next steps read.
  swapHeroSkin();
  // Cleared so that a repeated set-up without a variant does not keep the old one. With the mode
  // at 0 processClothSim does nothing, even if a simulation is left from before.
  m_poVariant = nullptr;
  m_nClothMode = 0;
  if (!charInfoFilename.isEmpty()) {
    if (!bSetupCharacterInfoVariant(charInfoFilename, charInfoVariantName, &m_poCharInfo, &m_poVariant, error,
                                    warnings))
      return false;
    // The variant's model overrides the placed one, which works only ahead of modelInstance.setup
    // below.
    modelInstance.setModelName(m_poVariant->getModelName());
  }
  if (!CActor::setup(error, warnings)) return false;
  // An empty name is no error: the actor is set up without a model, and process and the drawing
  // code test for that.
  const bool bModel = modelInstance.getModelName()[0] != '\0';
  if (bModel && !modelInstance.setup(this, error, warnings)) return false;
  // The blob shadow takes the place of the cast one, so the model does not show both.
  if (m_bUseCircleShadow) {
    m_bCastShadows = false;
    m_oShadow.cache(error, warnings);
  }
  if (m_poVariant) {
    // Needs the loaded model, so it follows modelInstance.setup; the cloth in turn is set up on
    // the finished instance.
    if (!m_poCharInfo->setupVariantModelInstance(m_poVariant, &modelInstance, error)) return false;
    m_nClothMode = m_poVariant->getClothFidelity();
    if (m_nClothMode != 0 && !setupCloth(error)) return false;
  }
  if (modelInstance.getModelPtr()) {
    // Starts animation 1 unless channel 0 already plays it. A skeleton with fewer than two
    // animations has no index 1 and is left as it is.
    if (modelInstance.nAnimation_GetAnimationIndexCurrent(0) != 1 && modelInstance.getSkeletonPtr() &&
        modelInstance.getSkeletonPtr()->getAnimationCount() > 1)
      modelInstance.setAnimation(1, 0.0f, -1.0f, 0);
    modelInstance.setPoser(this);
    if (const CBoundingBox3D* box = modelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  }
  if (useCollision != 0) m_actorFlags |= kFlagCollides;
  m_vecLastPos = getWorldPosition();
  // An event that was left unset passes; one that is set must also resolve.
  return !isPropEventValid(eventToRaiseAtSignal) || eventToRaiseAtSignal.setup(error);
}

// ---- Frame ----------------------------------------------------------------------------------

void CCinematicSkeletonModel::process(float dt) {
  // onCinematApplied keeps the box and the attached actors up to date during this time.
  if (m_actorFlags & kFlagCinematControl) return;
  // Cleared before the animation moves on, so that the last frame's values do not carry over.
  modelInstance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
  modelInstance.m_canceledRotation.identity();
  // A slave is not advanced by dt. Its frame comes from the master, so the two cannot drift apart.
  if (m_poMaster) syncWithMaster();
  else if (modelInstance.getModelPtr()) modelInstance.advance(dt);
  if (!modelInstance.getModelPtr()) return;
  // The box, the attached actors and the cloth all read the posed skeleton, so the pose has to
  // come before them.
  modelInstance.poseToAnimation();
  if (const CBoundingBox3D* box = modelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  positionAttachedActors();
  processClothSim(dt);
  if (m_bUseCircleShadow) m_oShadow.snapToGround(getWorldPosition());
}

void CCinematicSkeletonModel::processClothSim(float dt) {
  if (m_nClothMode == 0 || !m_poClothSim) return;
  m_poClothSim->pump();
  // The step is a difference of world positions, turned into the body's axes for the simulation.
  CVector movement = m_orientationMatrix.xformI2B(getWorldPosition() - m_vecLastPos);
  const CVector position = getWorldPosition();
  switch (m_nClothMode) {
    case 1:
      m_poClothSim->process(dt, &modelInstance, &movement, nullptr, &m_orientationMatrix, 0);
      break;
    // A dt of 0.04 gives two steps of 0.02 with the same movement; the second also passes the
    // world position.
    case 2:
      m_poClothSim->process(0.5f * dt, &modelInstance, &movement, nullptr, &m_orientationMatrix, 0);
      m_poClothSim->process(0.5f * dt, &modelInstance, &movement, &position, &m_orientationMatrix, 0);
      break;
    default:
      m_poClothSim->process(dt, 2, &modelInstance, &movement, &position, &m_orientationMatrix, 0);
      break;
  }
}

void CCinematicSkeletonModel::onCinematApplied(bool bApplied) {
  CActor::onCinematApplied(bApplied);
  if (const CBoundingBox3D* box = modelInstance.getModelPtr() ? modelInstance.getGoodBoundingBox() : nullptr)
    setBoundingBox(*box);
  positionAttachedActors();
}

void CCinematicSkeletonModel::prepareRender(bool bVisible) { modelInstance.prepareRender(bVisible); }

void CCinematicSkeletonModel::setMipDemand(EMipDemand demand) { modelInstance.setMipDemand(demand); }

CDisplayListNode* CCinematicSkeletonModel::addToDisplayList(CDisplayList& displayList) {
  CDisplayListNode* first = nullptr;
  if (modelInstance.getModelPtr()) {
    instance(displayList);
    const int flags = displayList.checkBox(getBoundingBox(), modelInstance.getDisplayListFlags());
    if (flags & kCinematicSceneBits) {
      first = addPassNodes(displayList, flags);
      setLastVisibleFrame(gFrameNumber);
    }
    // Pairs with the instance call above and must run even when the box test rejects the model, or
    // the transform would stay in force for whatever is drawn next.
    displayList.instanceRestore();
  }
  // Outside the model's box test, so the blob is still offered when the model itself is rejected.
  if (m_bUseCircleShadow) m_oShadow.addToDisplayList(displayList);
  return first;
}

CDisplayListNode* CCinematicSkeletonModel::addPassNodes(CDisplayList& displayList, int flags) {
  const uint32_t passes = kNodeOpaque | kNodeTransparent;
  const uint32_t shadows = kNodeShadowCaster | kNodeCheapShadowCaster;
  SDeformableModelRenderOptions opaque;
  opaque.m_renderTranslucent = false;
  SDeformableModelRenderOptions translucent;
  translucent.m_renderOpaque = false;
  // Each pass draws only its own packets; a model without packets of a pass adds no node
  // for it.
  CDisplayListNode* nodes[2] = {
      modelInstance.addToDisplayListNoTrivialReject(displayList, (flags & ~passes) | kNodeOpaque, this, opaque),
      modelInstance.addToDisplayListNoTrivialReject(displayList, (flags & ~passes) | kNodeTransparent, this,
                                                    translucent)};
  // A model with translucent packets alone has no opaque node, so its translucent one leads.
  CDisplayListNode* first = nodes[0] ? nodes[0] : nodes[1];
  if (!first) return nullptr;
  // Both nodes lose the shadow bits and the first gets one back, so a model with two passes casts
  // a single shadow.
  for (CDisplayListNode* node : nodes)
    if (node) node->m_nFlags &= ~shadows;
  if (getCastShadows()) first->m_nFlags |= kNodeShadowCaster;
  // The first node is the master of the pair: the other pass draws with its copy of the
  // pose, so both passes show the one pose of this frame.
  if (nodes[0] && nodes[1]) {
    typedef SDeformableModelDisplayListData Data;
    const Data* master = static_cast<const Data*>(nodes[0]->m_pUserData);
    Data* linked = static_cast<Data*>(nodes[1]->m_pUserData);
    linked->m_matrices = master->m_matrices;
    linked->m_prevMatrices = master->m_prevMatrices;
  }
  return first;
}

bool CCinematicSkeletonModel::collideWithMe(CCollisionInfo& info) {
  return modelInstance.getModelPtr() && collideWithMySkeletalModel(info, modelInstance);
}

void CCinematicSkeletonModel::animationEventHandler(const SAnimationEvent* event) {
  if (!event) return;
  // Kind 0 ends here whatever its index, so an unused signal value is not taken for a sound or an
  // effect.
  if (event->m_kind == 0) {
    if (event->m_index == 1) callEventCommandPassingThis(eventToRaiseAtSignal);
    return;
  }
  playAnimationAssetEvent(*this, modelInstance, *event);
}

// ---- Animation and synchronisation ----------------------------------------------------------

void CCinematicSkeletonModel::setAnimation(const char* name) {
  const int animation = animationIndex(modelInstance, name);
  if (animation >= 0) modelInstance.setAnimation(animation, 0.0f, -1.0f, 0);
}

bool CCinematicSkeletonModel::syncWith(CCinematicSkeletonModel* withWhom, const char* name) {
  if (!withWhom || !withWhom->modelInstance.getModelPtr()) return false;
  // Both names are looked up before anything changes, so a failure leaves the two models and their
  // links as they were.
  const int mine = animationIndex(modelInstance, name);
  const int theirs = animationIndex(withWhom->modelInstance, name);
  if (mine < 0 || theirs < 0) return false;
  modelInstance.setAnimation(mine, 0.0f, 0.0f, 0);
  withWhom->modelInstance.setAnimation(theirs, 0.0f, 0.0f, 0);
  withWhom->m_poMaster = this;
  m_poSlave = withWhom;
  // Saved before it is overwritten: with both at 100 the slave goes to 101, and stopSync on the
  // master puts 100 back.
  withWhom->m_nSlaveSavedPriority = withWhom->getProcessPriority();
  withWhom->setProcessPriority(getProcessPriority() + 1);
  return true;
}

void CCinematicSkeletonModel::syncWithMaster() {
  CCinematicSkeletonModel* master = m_poMaster;
  if (!master) {
    stopSync();
    return;
  }
  const int animation = modelInstance.nAnimation_GetAnimationIndexCurrent(0);
  // Sets the slave's own animation again at the master's frame with no tween, since a blend would
  // lag behind the master.
  if (animation >= 0) modelInstance.setAnimation(animation, master->modelInstance.getChannel(0).m_frame, 0.0f, 0);
  CXForm tag;
  // Without the tag the slave still keeps time with the master but stays where it stands.
  if (!master->modelInstance.getModelPtr() || !master->modelInstance.getTagToBodyMatrix(kSyncTag, &tag)) return;
  CXForm bodyToWorld;
  bodyToWorld.setupLocalToParent(master->getWorldPosition(), master->getOrientation());
  // The tag is applied in the master's body space first and then carried into the world. With an
  // unturned master at (10, 0, 0) and a tag at (1, 0, 0), the slave stands at (11, 0, 0).
  const CXForm world = tag * bodyToWorld;
  const CVector position = world.extractTrans();
  const CEulerAngles angles = world.extractPBH_L2P();
  setPosEulerAngles(&position, &angles);
}

void CCinematicSkeletonModel::levelOut() {
  // The tag may have tilted the slave. Pitch 0.3, heading 1.2 and bank 0.1 become 0, 1.2 and 0.
  const CEulerAngles heading(0.0f, getOrientation().heading, 0.0f);
  setPosEulerAngles(nullptr, &heading);
}

void CCinematicSkeletonModel::stopSync() {
  // The link to a slave is looked at first, so a model in the middle of a chain drops its slave
  // and keeps its master on this call.
  if (CCinematicSkeletonModel* slave = m_poSlave) {
    slave->setProcessPriority(slave->m_nSlaveSavedPriority);
    slave->levelOut();
    slave->m_poMaster = nullptr;
    m_poSlave = nullptr;
  } else if (CCinematicSkeletonModel* master = m_poMaster) {
    levelOut();
    master->m_poSlave = nullptr;
    m_poMaster = nullptr;
  }
}
