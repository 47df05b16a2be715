// The engine's base of every world actor: an entity placed in or spawned into the level,
// known there by a unique name, with a place in the world (position, orientation, the
// rotation built from it and the bounds around it), an enable state, processing flags,
// membership of the level's spatial tree and of an actor list, attachments to other
// actors, resting on other actors and a damage script event.
//
// The frame, the renderer, the collision queries, the physics, the cinematics, the save
// game and the scripts reach every actor through the virtual operations below, in the
// order of their slots. Everything runs on the main thread.
#pragma once

#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "entity/Entity.h"
#include "entity/NetHActor.h"
#include "entity/net/RPC.h"
#include "render/RenderStats.h"
#include "script/EventCommand.h"

#include <cstdint>

class CActor;
class CBreaker;
class CCollisionInfo;
class CDeformableModelInstance;
class CDevMenuNode;
class CDisplayList;
class CDisplayListNode;
class CEventCondition;
class CModelInstance;
class CStrList;
class CXForm;
struct SCollisionNotify;
struct SDamageInfo;
struct SDisplayListCallbackInfo;
struct dxBody;
struct dxJointContactGroup;

// How much texture detail a renderer asks of an actor's textures.
enum EMipDemand : int;

// Why an actor stops processing.
enum EStopProcessingReason {
  eStopProcessingDisabled = 0,    // the actor was disabled
  eStopProcessingOutOfRange = 2   // the game base found it out of its process radius
};

// Handed to an actor that rests on another one.
struct SRestingOnActorNotify {
  enum EKind { eStopResting = 0, eMoved = 1 };
  int m_nKind;
  CVector m_vecPosition;  // kind 1: where the carrier moved the resting actor
  CMatrix m_oRotation;
};

// An actor's flags word, read and written as a plain word. A write that turns the
// collide bit on or off tells the world's partition, which keeps the actors queries may
// hit apart from the others in each node, so that a query never walks past the rest.
class CActorFlagsWord {
 public:
  explicit CActorFlagsWord(uint32_t value) : m_nValue(value) {}
  CActorFlagsWord(const CActorFlagsWord&) = delete;
  CActorFlagsWord& operator=(const CActorFlagsWord& other) { return *this = other.m_nValue; }
  operator uint32_t() const { return m_nValue; }
  CActorFlagsWord& operator=(uint32_t value) {
    store(value);
    return *this;
  }
  CActorFlagsWord& operator|=(uint32_t bits) { return *this = m_nValue | bits; }
  CActorFlagsWord& operator&=(uint32_t bits) { return *this = m_nValue & bits; }
  CActorFlagsWord& operator^=(uint32_t bits) { return *this = m_nValue ^ bits; }

 private:
  static const uint32_t kCollideBit = 0x04;
  void store(uint32_t value) {
    const bool changed = ((m_nValue ^ value) & kCollideBit) != 0;
    m_nValue = value;
    if (changed) collideBitChanged();
  }
  void collideBitChanged();
  uint32_t m_nValue;
};

class CActorBase : public CEntity {
 public:
  static const int kNameSize = 32;  // 31 characters and the terminator
  static const int kMaxRooms = 8;
  // The state word. Only the destructor writes the deleted marker, so an actor being
  // destroyed counts as neither enabled nor disabled.
  static constexpr uint32_t kStateEnabled = 0x0078A123u;
  static constexpr uint32_t kValidityMarker = 0x4AC7B0D5u;
  static constexpr uint32_t kStateDisabled = 0x06F3874Eu;
  static constexpr uint32_t kStateDeleted = 0x0495FD67u;

  enum EActorFlags {
    kFlagListedForRendering = 0x01,
    kFlagCollides = 0x04,        // takes part in collision and damage queries
    kFlagMayProcess = 0x08,
    kFlagProcessing = 0x10,
    kFlagAlwaysProcess = 0x20,   // regardless of distance
    kFlagDynamic = 0x40,         // created while the game runs
    kFlagCinematControl = 0x80,
    kFlagNotCulled = 0x100,
    kFlagVisibleAnyRoom = 0x200
  };

  enum ESetupState { eSetupNone = 0, eSetupRunning = 1, eSetupDone = 2, eSetupFailed = -1 };

  // The largest magnitude of a position coordinate an actor may move to.
  static constexpr float kMaxCoordinate = 32767.0f;

  // The remote calls every actor carries; the replication layer is dormant, so they only
  // ever run their local paths.
  class CRPC_net_warpToProxy : public CRPC {
   public:
    static int propertyIndex;
    // The position and the orientation the rotation gives, as six half floats.
    void pack(const CVector& position, const CMatrix& rotation);
    // Warps the owner (flag false) unless its local role is 0.
    void unpack_exec_local() override;
    unsigned char m_aArguments[12];
  };
  class CRPC_net_enableProxy : public CRPC {
   public:
    static int propertyIndex;
    void pack(bool bEnable) { m_aArguments[0] = bEnable ? 1 : 0; }
    // Enables or disables the owner through the game base when its local role is 1.
    void unpack_exec_local() override;
    unsigned char m_aArguments[1];
  };
  // The synchronized properties' indices in the class's property list.
  struct CNetVar_pos {
    static int propertyIndex;
    // Marks "pos" changed in both change sets and stores the value as the position.
    static void setValue(CActorBase* actor, const CVector& value);
  };
  struct CNetVar_orient {
    static int propertyIndex;
  };

  // Every field at its default; the orientation wrapped and the matrix built as setup does;
  // not in the spatial tree and in no list.
  CActorBase();

  // ---- CEntity ----
  CEntityClassType* getClassType() const override;
  bool needNetworking() override { return true; }
  // The entity's hook, then the dynamic flag.
  void onNetworkCreated(bool bDynamic) override;
  void sendJoinProgressUpdate() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  bool writeText(CWriter& writer, String& error) override;
  // "createStatus" reads an integer: above 0 enables, anything else disables; it writes 1
  // for an enabled actor and 0 otherwise. Every other tag goes to the entity.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  bool writePropertyText(const char* tag, COutStream& value, String& error) override;
  // Leaves the sound engine, the spatial tree, its attachments, resting relations, list,
  // the hero list and the game base's set list: nothing keeps a link to a destroyed actor.
  ~CActorBase() override;

  // ---- The actor's own virtual operations, in slot order ----
  // Enable or disable bookkeeping; the game base calls it when the state really changes.
  virtual void onEnabled(bool bEnabled);
  virtual bool needPosUpdate() { return true; }
  virtual bool needOrientUpdate() { return true; }
  virtual void net_putOnSplineV(NetHActor spline) {}
  virtual void net_takeOffSplineV() {}
  virtual void net_setSplineSpeedAndTimeV(NetHActor spline, float speed, float time) {}
  // False tells the game's actor base to delete the dynamic copy it just made.
  virtual bool putInGame(bool bPutIn) { return true; }
  // Moves the actor; either part may be null. A position outside the coordinate limits
  // (NaN included) is fatal for an actor without a physics body, and parks one with a
  // body below the world.
  virtual void setPos(const CVector* position, const CMatrix* rotation);
  // Moves the actor at once, ending any resting; the flag is not used here.
  virtual void warpTo(const CVector& position, const CMatrix& rotation, bool bFlag);
  virtual void freeHardware() {}
  virtual bool allocHardware(String& error, CStrList& warnings) { return true; }
  // The base's part of every set-up (subclasses call it first): wrapped orientation,
  // matrix, bounds and tree place, re-attachment, and the damage filter event's set-up,
  // whose result it returns.
  virtual bool setup(String& error, CStrList& warnings);
  virtual void process(float dt) {}
  virtual void processAutonomy(float dt) {}
  // Network interpolation; the dormant replication layer never resolves a handle.
  virtual void processInterpolation(float dt) {}
  virtual void startProcessing() { m_actorFlags |= kFlagProcessing; }
  virtual void stopProcessing(EStopProcessingReason reason) { m_actorFlags &= ~kFlagProcessing; }
  virtual int getDefaultProcessPriority() const { return 100; }
  virtual void beginCinematControl() { m_actorFlags |= kFlagCinematControl; }
  virtual void endCinematControl() { m_actorFlags &= ~kFlagCinematControl; }
  virtual void onCinematApplied(bool bApplied) {}
  virtual int getLocalPlayerIndex() const { return -1; }
  virtual void setLocalPlayerIndex(int index) {}
  virtual void prepareRender(bool bVisible) {}
  virtual void setMipDemand(EMipDemand demand) {}
  // The base adds nothing.
  virtual CDisplayListNode* addToDisplayList(CDisplayList& displayList) { return nullptr; }
  virtual void basicDisplayListCallback(SDisplayListCallbackInfo* info, void* userData) {}
  // The floor height below the actor: a straight-down ray of 100 feet from 2 feet above
  // its position against the level.
  virtual float getFloorHeight();
  // A box query against actors (kind 7) is tested against the bounding box; every other
  // kind misses.
  virtual bool collideWithMe(CCollisionInfo& info);
  virtual int collisionNotify(int count, SCollisionNotify* notifications);
  // Calls the damage filter event while the actor is enabled; always true.
  virtual bool getHurt(SDamageInfo& damage);
  virtual bool computeCollisionResponse(const SCollisionNotify& notify, CVector* impulse);
  virtual bool convertDamageToCollision(SDamageInfo& damage);
  virtual int convertCollisionToDamage(int count, SCollisionNotify* notifications) { return 0; }
  virtual bool isAIObstacle(CActor* actor) { return false; }
  // Writes the local bounds into the first box; one box.
  virtual int getObstacleBoxCount(CBoundingBox3D* boxes, int capacity);
  virtual bool doIThinkThisIsAnAIObstacle(CActor* actor) { return true; }
  virtual void notifySetGeometryChanged(const CVector& centre, float radius) {}
  virtual void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {}
  virtual void notifyYouHurtMe(CBreaker* breaker, const SDamageInfo& damage) {}
  virtual void addDebugVars(CDevMenuNode* node) {}
  virtual void startBeingCarried(CActor* carrier) {}
  virtual void stopBeingCarried(CVector* velocity) {}
  virtual void stopCarryingObject(CActor* object, CVector* velocity) {}
  virtual const char* getTagNameForCarryHand(int hand) { return "unknown"; }
  // Attaches a child at its current placement relative to this actor; attaching an
  // ancestor (or this actor itself) is fatal.
  virtual void attachActor(CActor* child);
  virtual void attachNotify() {}
  virtual void detachNotify(CActor* child) {}
  // Follows the parent: world transform = parent transform, the tag's, then the offset.
  // A result beyond the coordinate limits or not finite puts the child at the origin.
  virtual void attachParentMovedNotify(const CXForm& parentTransform);
  // Ignored for null, this actor, an attached actor, or the carrier it already rests on.
  virtual void restOnActor(CActor* carrier, int part);
  virtual void stopRestingOnActor();
  // Kind 0 stops resting, kind 1 warps to the notified placement; others are ignored.
  virtual void restingOnActorNotify(SRestingOnActorNotify& notify);
  // Bytes of the saved state; the game's actor base and its subclasses say what they keep.
  virtual int getSaveStateSize() { return 0; }
  virtual void saveState(COutStream& stream) {}
  virtual bool loadState(CInStream& stream, String& error) { return true; }
  virtual dxBody* getODEBody(CVector* offset) { return nullptr; }
  // The centre of the local bounds.
  virtual CVector getBodyCog();
  virtual CVector getAngularVelocity();
  // Linear plus angular part at a world point.
  virtual CVector getPointVelocity(const CVector& point);
  // The physics body's mass; 0 without a body.
  virtual float getMass();
  virtual void setInertialVelocity(const CVector& velocity) {}
  virtual void receiveImpulseForce(const CVector& impulse, const CVector* point) {}
  // The position plus a quarter foot up.
  virtual CVector getLookAtPoint();
  virtual int getAimPointList(CVector* points) { return 0; }
  virtual bool isMoving() { return false; }
  // The world bounds centre.
  virtual CVector getFocusPoint();
  // A red cross at each aim point.
  virtual void debugAimPoints();
  // Calls the command with the actor as its one argument; nothing when it calls nothing.
  virtual void callEventCommandPassingThis(const CEventCommand& command);
  // The condition's result word with the actor as its argument: 0 when it calls nothing,
  // -1 when the call fails.
  virtual int callEventConditionPassingThis(const CEventCondition& condition);
  // The tag's transform in the actor's model; false without a model or for an unknown tag.
  virtual bool getTagToBodyMatrix(const char* tag, CXForm* transform);
  virtual CModelInstance* getModelInstancePtr() { return nullptr; }
  virtual CDeformableModelInstance* getDFMInstancePtr() { return nullptr; }
  // Destroys the actor with its virtual destructor and frees it.
  virtual void deleteThis();
  // Receives the label of a marker of a sound the actor played; nothing by default.
  virtual void soundMarkerCallback(const char* label) {}
  // Starts the effect at the actor and keeps it following the actor; its handle, 0 when
  // the effect did not start.
  virtual int startTrackedEffect(const char* effectName);
  // A null parent detaches; otherwise the parent attaches this actor.
  virtual void attachToActor(CActor* parent);
  // Leaves the attach parent; a child missing from its parent's list is fatal.
  virtual void detachMe();
  virtual CActor* whoIsCarryingMe() { return nullptr; }
  virtual bool isHidden() const { return false; }
  virtual CVector getInertialVelocity();
  // Moves the attached children after a move of this actor.
  virtual void positionAttachedActors();
  // Stores the radius when it is at least 0.
  virtual void setProcessRadius(float radius);

  // A dynamic copy of the template (the entity's createDynamic without an error buffer)
  // with the dynamic flag; null when no copy was made.
  static CEntity* createDynamic(CEntity* entityTemplate, char* error);

  // ---- Class registration ----
  // Registers the class with its properties and exports the script class "CActorBase"
  // with its methods (initClass_IMPL).
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initClass_IMPL();
  static void initProperties(CEntityClassType& type);
  static CEntityClassType& registryEntry();
  static int fileVersion;
  // The classes that never talk to the sound engine.
  static const char* const kIgnoredList;

  // ---- Life cycle ----
  // Runs setup with the set-up state bookkeeping; a failure leaves the actor in place with
  // a 6-foot cube as bounds and set-up state -1.
  bool setupGracefully(String& error, CStrList& warnings);
  // The same; a failure is fatal.
  void setupUngracefully();
  // Enables or disables the actor through the game base.
  void enable(bool bEnable);

  // ---- The actor list ----
  // Takes the actor out of any list, then appends it to the list of that head and tail.
  void addToEndOfList(CActor** head, CActor** tail);
  void detachFromList();
  // The actor whose next link points at this one; null for an unlinked actor. Meaningful
  // only for an actor that is not the first of its list.
  CActor* getPrevActorInSituation() const;
  CActor* getNextActor() const { return m_nextActor; }
  CActor** getPrevLink() const { return m_prevLink; }

  // ---- The spatial tree ----
  void insertIntoBsp();
  void removeFromBsp();
  // Re-inserts only an actor that is in the tree.
  void reinsertIntoBsp();
  int getBspNode() const { return m_bspNode; }
  int getRoom() const { return m_room; }
  int getRoomCount() const { return m_roomCount; }
  // One of the rooms the actor's bounds touch, 0 to getRoomCount() - 1.
  int getRoomAt(int index) const { return m_rooms[index]; }

  // ---- Placement ----
  void setPosEulerAngles(const CVector* position, const CEulerAngles* angles);
  void warpToEulerAngles(const CVector& position, const CEulerAngles& angles);
  // Warps to the destination's position and orientation; a null destination fails the
  // calling script.
  void warpToActor(CActor* destination);
  // Sets the local bounds, widening every axis thinner than 0.01 evenly to 0.01.
  void setBoundingBox(const CBoundingBox3D& box);
  const CBoundingBox3D& getBoundingBox() const { return m_localBounds; }
  // A second local box the world files the actor under besides its bounds, for a body whose
  // collision shape reaches past the box its aim and sight points come from; the filing box,
  // centre and radius cover both. clearFilingExtraBox files it by its bounds alone again.
  void setFilingExtraBox(const CBoundingBox3D& box);
  void clearFilingExtraBox();
  const CBoundingBox3D& getFilingBox() const { return m_filingBounds; }
  const CVector& getFilingCenter() const { return m_worldFilingCenter; }
  float getFilingRadius() const { return m_filingRadius; }
  // An angle of magnitude beyond pi into [-pi, pi]; others unchanged.
  static float wrapAngle(float angle);
  // True when every coordinate lies within the coordinate limits (NaN never does).
  static bool isValidPosition(const CVector& position);

  // ---- Attachments and resting ----
  void attachActorToTag(CActor* child, const char* tag, bool bKeepRelativePlacement);
  void notifyActorsRestingOnMeThatIMoved(const CVector& oldPosition, const CMatrix& oldRotation);
  CActorBase* getAttachParent() const { return m_attachParent; }
  CActorBase* getFirstAttachedChild() const { return m_firstAttachedChild; }
  CActorBase* getNextAttachedSibling() const { return m_nextAttachedSibling; }
  const String& getAttachTag() const { return m_attachTag; }
  const CXForm& getAttachOffset() const { return m_attachOffset; }
  CActorBase* getRestingOn() const { return m_restingOn; }
  int getRestPart() const { return m_restPart; }
  CActorBase* getFirstRestingActor() const { return m_firstRestingActor; }
  CActorBase* getNextRestingActor() const { return m_nextRestingActor; }
  bool getRestOnActorValid() const { return m_bRestOnActorValid; }
  void setRestOnActorValid(bool bValid) { m_bRestOnActorValid = bValid; }

  // ---- Display ----
  // Pushes the actor's rotation and position onto the list's instance stack.
  void instance(CDisplayList& displayList) const;
  // Places the render device's current level at the actor; instanceRestore undoes it.
  void instance() const;
  void instanceRestore() const;
  // Adds a node for the local bounds, placed with the actor's transform, whose callback
  // hands basicDisplayListCallback the caller's data: a private copy of userSize bytes
  // when userSize is above 0, the caller's pointer itself otherwise. Null when the list
  // refused the node.
  CDisplayListNode* addBasicCallbackToDisplayList(CDisplayList& displayList, int flags, int userSize,
                                                  void* userData, bool bTriviallyReject);
  // A solid debug box of the local bounds, placed with the actor's transform.
  void addMyBoxToDisplayList(CDisplayList& displayList, unsigned color);
  // True when the actor was added to a display list within the last frames frames.
  bool wasVisible(int frames) const;
  // Whether the level's display-list build found the actor visible last time.
  bool getWasVisible() const { return m_bWasVisible; }
  void setWasVisible(bool visible) { m_bWasVisible = visible; }
  // Subclasses' addToDisplayList record the frame they were added in.
  void setLastVisibleFrame(int frame) { m_lastVisibleFrame = frame; }

  // ---- Collision ----
  // The query taken into the actor's frame against its local bounds; true on a hit.
  bool collideWithMyBoundingBox(CCollisionInfo& info);
  // The query against the collision parts of a static model instance that the instance
  // shows, each placed at the instance's frame; nothing when the query misses the local
  // bounds. Stops at the first hit when the query asks for any hit; true on a hit.
  bool collideWithMyModelCollisionMeshes(CCollisionInfo& info, const CModelInstance& instance);
  // The query against a skinned model instance in the actor's frame: the local bounds
  // without a model; a miss when the query cannot reach the posed box. A ray takes the
  // model's nearest part box (the part in the result's part index), a sphere the nearest
  // part box within its radius (the hit's fraction its distance over the radius), every
  // other kind the triangles of each shown part's box placed on its bone. The instance is
  // not const: its matrices and box are brought up to date on the way.
  bool collideWithMySkeletalModel(CCollisionInfo& info, CDeformableModelInstance& instance);
  // The physics contact callback: every contact of the group that touches the actor (the
  // geom's user value) is queued with the game base as a notification, its normal pointing
  // into the actor, without a response.
  static void standardActorODEContactNotify(void* geomUserValue, const dxJointContactGroup* group);

  // ---- Queries ----
  const char* getName() const { return m_name; }
  // Copies the name into the field, cut to 31 characters.
  void setName(const char* name);
  // Counts the events by which an actor may have come to bear a name another one already
  // had: every name set, and (as the game's lists tell it) every actor listed with a name
  // of its own and every rename outside the lists. An actor parked with the count's value
  // knows, while it holds, that no listed actor has taken its name.
  static uint32_t namingCount() { return s_nNamingCount; }
  static void noteNaming() { ++s_nNamingCount; }
  uint32_t getNamingCountWhenParked() const { return m_nNamingCountWhenParked; }
  void setNamingCountWhenParked(uint32_t count) { m_nNamingCountWhenParked = count; }
  void setLevelSection(int section) { m_nLevelSection = section; }
  const CVector& getWorldPosition() const { return m_vecWorldPosition; }
  // Raw stores, as reading the properties does: nothing derived is brought into line
  // until set-up (or a move).
  void setWorldPosition(const CVector& position) { m_vecWorldPosition = position; }
  const CEulerAngles& getOrientation() const { return m_oOrientation; }
  void setOrientation(const CEulerAngles& orientation) { m_oOrientation = orientation; }
  const CMatrix& getOrientationMatrix() const { return m_orientationMatrix; }
  const CVector& getBoundsCenter() const { return m_worldBoundsCenter; }
  float getBoundingSphereRadius() const { return m_boundingSphereRadius; }
  int getSortType() const { return m_nSortType; }
  float getSortBias() const { return m_fSortBias; }
  bool getAllowRimLighting() const { return m_bAllowRimLighting; }
  bool getCastShadows() const { return m_bCastShadows; }
  int getLevelSection() const { return m_nLevelSection; }
  float getProcessRadius() const { return m_fProcessRadius; }
  int getProcessPriority() const { return m_processPriority; }
  void setProcessPriority(int priority) { m_processPriority = priority; }
  uint32_t getActorFlags() const { return m_actorFlags; }
  void setActorFlags(uint32_t flags) { m_actorFlags = flags; }
  uint32_t getCreateStatus() const { return m_nCreateStatus; }
  // The enable state word set straight, without the game's enable bookkeeping: a spawner
  // marks a fresh actor enabled before its set-up.
  void setCreateStatus(uint32_t status) { m_nCreateStatus = status; }
  bool isEnabled() const { return m_nCreateStatus == kStateEnabled; }
  // The constructor's validity marker is intact: the actor is live, not freed memory.
  bool isLive() const { return m_nValidity == kValidityMarker; }
  bool isDisabled() const { return m_nCreateStatus == kStateDisabled; }
  int getSetupState() const { return m_setupState; }
  int getLastEnabledFrame() const { return m_lastEnabledFrame; }
  void setLastEnabledFrame(int frame) { m_lastEnabledFrame = frame; }
  CEventCommand& getDamageFilterEvent() { return m_damageFilterEvent; }
  // With aim points, the first one in the world; otherwise the world bounds centre.
  CVector getWTargetPos();
  // The tag's transform composed with the actor's placement; false for an unknown tag.
  bool getTagToWorldMatrix(const char* tag, CXForm* transform);

 protected:
  // Builds the actor's local-to-world transform from its position and orientation.
  void getLocalToWorld(CXForm& transform) const;

  char m_name[kNameSize];
  int m_nLevelSection;
  CActorFlagsWord m_actorFlags;
  uint32_t m_nCreateStatus;
  uint32_t m_nValidity;  // kValidityMarker from construction to destruction
  int m_nSortType;
  float m_fSortBias;
  bool m_bCastShadows;
  bool m_bAllowRimLighting;
  bool m_bNetworked;
  // The placement and the links every frame reads, side by side: a crowd's frame touches
  // a few cache lines of each actor's base rather than one for each of them.
  CVector m_vecWorldPosition;
  CEulerAngles m_oOrientation;
  CMatrix m_orientationMatrix;
  int m_setupState;
  int m_processPriority;
  float m_fProcessRadius;
  bool m_bWasVisible;
  float m_boundingSphereRadius;
  CVector m_worldBoundsCenter;
  CActorBase* m_attachParent;
  CActorBase* m_restingOn;
  CRPC_net_warpToProxy m_warpToProxy;
  CRPC_net_enableProxy m_enableProxy;
  int m_bspNode;
  // Where the actor's entries sit in its node's lists, so that a move finds them without a
  // search; the tree keeps them as it shifts its lists and checks them before use.
  int m_bspEntry;
  int m_bspCollider;
  int m_room;
  int m_roomCount;
  int m_rooms[kMaxRooms];
  CEventCommand m_damageFilterEvent;
  // Links between actors are kept as the engine's actor base, so that they can be undone
  // while an actor is being destroyed.
  CActorBase* m_firstAttachedChild;
  CActorBase* m_nextAttachedSibling;
  DynamicString m_attachTag;
  CXForm m_attachOffset;
  bool m_bRestOnActorValid;
  int m_restPart;
  CActorBase* m_firstRestingActor;
  CActorBase* m_nextRestingActor;
  CBoundingBox3D m_localBounds;
  bool m_bHasFilingExtraBox;
  CBoundingBox3D m_filingExtraBox;
  CBoundingBox3D m_filingBounds;
  float m_filingRadius;
  CVector m_worldFilingCenter;
  CActor* m_nextActor;
  CActor** m_prevLink;
  int m_lastVisibleFrame;
  int m_lastEnabledFrame;
  uint32_t m_nNamingCountWhenParked = 0;
  static uint32_t s_nNamingCount;
  SRenderStats m_renderStats;  // what drawing this actor cost, kept by the renderers

 private:
  // The spatial tree keeps the actor's node and rooms.
  friend class CPortalSet;
  friend class CActorFlagsWord;

  // World bounds and filing centres from the position, matrix and local boxes.
  void updateWorldBoundsCenter();
  // The filing box and radius from the bounds and the extra box.
  void updateFilingBounds();
  // Every actor resting on this one is told to stop and stops.
  void releaseRestingActors();
  // Ends the child's resting and attachment; attaching an ancestor or itself is fatal.
  void prepareChildForAttach(CActorBase* child);
  void linkChild(CActorBase* child, const char* tag);
  // An attach offset that is not finite becomes the identity, with a warning.
  void dropInvalidAttachOffset();
  bool soundIgnored() const;
  // The actor as the game's actor base, the type the engine hands actors around as. The
  // conversion is unchecked because it also serves while the actor is being destroyed.
  CActor* self() { return reinterpret_cast<CActor*>(this); }
  void markPositionChanged();
  void markOrientationChanged();
};

static_assert(CActorBase::kFlagCollides == 0x04, "the flags word watches the collide bit");

// Removes the actor from the game and deletes it; nothing for null.
void deleteActor(CActor* actor);
// Constructs an actor of the named class from the actor registry; null with the reason in
// the error buffer (when given, cut to errorSize bytes with its terminator) otherwise.
CActor* createActorOfType(const char* className, char* error, int errorSize);
