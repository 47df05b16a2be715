// The level's geometry set: its rooms and doorways, the lights and lighting probes of the
// rooms, the moon, and the binary space partition that finds the room of a point and holds
// the actors, which world queries walk.
//
// The set file's reader allocates the tables (setupRooms, setupLighting), reads each
// record with its own reader (CRoom::loadBinaryBasic, SDoorway::loadBinary,
// CPortalLight::loadBinary, CLightingProbe::loadBinary, loadBspBinary), checks every index
// across the tables (checkLoadedIndices) and then derives the run-time data
// (finishedLoading). Sets built in memory fill the same tables.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/BasicLightInfo.h"
#include "world/Breaker.h"
#include "world/BspNode.h"
#include "world/Chunkable.h"
#include "world/LightingProbe.h"
#include "world/PortalLight.h"
#include "world/Room.h"

class CActor;
class CActorBase;
class CMaterial;
class CMesh;
class CModelChunk;
struct SDamageInfo;
struct SDisplayListCallbackInfo;
class CCollisionInfo;
struct SDamageInfo;
class CDisplayList;
class CInStream;
class CPortalVisibility;
class CStrList;
class String;

class CPortalSet {
 public:
  static constexpr int kMaxQueuedEnablePart = 128;
  // The set box of a set without rooms: 32767 quarter feet each way.
  static constexpr float kEmptySetExtent = 8191.75f;

  CPortalSet();
  ~CPortalSet();
  CPortalSet(const CPortalSet&) = delete;
  CPortalSet& operator=(const CPortalSet&) = delete;

  // ---- The set file and the set's life cycle (PortalSetLoad.cpp) ----
  // The set file "sets\<name>.bst" is outside input: every count and index in it is
  // checked, and a file that fails any check (or ends early) is refused with the reason
  // and leaves the set empty. Only running out of memory stops the program.
  static constexpr const char* kSetFolder = "sets";
  static constexpr int kSetFileVersion = 133;
  static constexpr int kLightPropertiesVersion = 43;
  static constexpr int kMaxMaterials = 768;
  static constexpr int kMaxBackdropParts = 16;
  static constexpr int kSetNameSize = 64;
  // The stored size of a hardware brush instance: mesh index, position, 3 x 3 matrix.
  static constexpr int kBrushInstanceRecordBytes = 52;

  // The game's set (gPortalSet) starts its sky as a new program finds it.
  void init();
  void kill() { unload(); }
  // Loads the set of that name (directory and extension are dropped): unload, loadBst,
  // then the names are kept. False with "Error loading set %s. %s" and the set empty.
  bool load(const char* setName, String& error, CStrList& warnings);
  // Reads the file; false with the reason. The caller unloads after a failure.
  bool loadBst(const char* setName, String& error);
  // The same from a stream the caller opened, into an empty set; the name finds the
  // water file.
  bool loadBst(CInStream& stream, const char* setName, String& error);
  // The nine version words; false with the first mismatch's message.
  bool loadVersionHeaderBinary(CInStream& stream, String& error, int platform);
  // Only the header values: the two streaming heap sizes and the outdoor-shadow-maps flag.
  bool loadInitializationData(const char* setName, int* heapSize1, int* heapSize2, bool* outdoorShadowMaps,
                              String& error);
  // The navigation block, its version first, into the navigation mesh.
  bool loadNavBinary(CInStream& stream, String& error);
  // Prepares a loaded set for play: fog particles, water height, the physics set geometry,
  // the rooms that show the sky, the sky box, the parts' lighting probes.
  bool initScene(String& error);
  // Caches the set's textures, breaker effects, water, sky, fog texture and probes; every
  // failure adds its error and makes the result false.
  bool cache(CStrList& errors, CStrList& warnings);
  // Rooms, breakers and debris back to the level's start.
  void resetState();
  // Frees everything the set holds; the set is then empty.
  void unload();
  void freeRoomMemory();
  // Replaces the doorways by count empty ones (none below 1); out of memory is fatal.
  void allocDoorwayMemory(int count);
  void findBackdropParts();
  static bool platformStreamsRoomTextures(int platform);
  const char* getSetName() const { return m_szSetName; }
  const char* getStreamSetName() const { return m_szStreamSetName; }
  // True when the name (directory, extension and letter case aside) is the set in memory.
  bool isSetLoaded(const char* setName) const;

  char m_szSetName[kSetNameSize] = "";
  char m_szStreamSetName[kSetNameSize] = "";
  int m_anStreamingHeapSize[2] = {0, 0};
  bool m_bOutdoorShadowMaps = false;
  bool m_bLightFlag = true;
  uint32_t m_nMoonOcclusionFlag = 0;
  struct SFarFog {
    int nEnabled;
    float afValues[3];
  };
  SFarFog m_oFarFog = {0, {2000.0f, 10000.0f, 0.0f}};
  bool m_bSceneSetUp = false;
  // The materials the file names, each holding one reference, and per material the texture
  // slots that stream (only their headers are cached).
  CMaterial* m_apoMaterialTable[kMaxMaterials] = {};
  uint16_t m_anStreamedTextureMasks[kMaxMaterials] = {};
  // The shared meshes of the hardware brushes; m_aoBrushes are their placed instances.
  int m_nBrushMeshCount = 0;
  CMesh* m_aoBrushMeshes = nullptr;
  // One byte per room: whether the global water can be seen from it.
  uint8_t* m_pnWaterVisibility = nullptr;
  int m_nBackdropPartCount = 0;
  CRenderPart* m_apoBackdropParts[kMaxBackdropParts] = {};

  // ---- The partition and the actors in it (PortalSetBsp.cpp) ----
  // Actors of every kind live in the tree, world actors (which derive from the engine's
  // actor base) as well as the game's. A set without a partition keeps them in one leaf
  // of no room.
  // Drops every actor entry (the actors' own records stay) and the partition.
  void resetBsp();
  // The partition block: node count, root, 48-byte nodes, after the rooms. False with the
  // reason, leaving the set without a partition, when the block ends early, the count is
  // negative or more than the rest of the stream holds, the root is not a node, a node
  // names a room the set does not have or a child that is not a node, or the nodes do not
  // form a tree below the root.
  bool loadBspBinary(CInStream& stream, String& error);
  bool hasBsp() const { return m_bBspLoaded; }
  int getBspNodeCount() const { return m_bBspLoaded ? m_nBspNodeCount : 0; }
  int getBspRoot() const { return m_bBspLoaded ? m_nBspRoot : -1; }
  const SBspNode* getBspNode(int node) const {
    return node >= 0 && node < m_nBspNodeCount ? &m_aoBspNodes[node] : nullptr;
  }
  // Files (or refreshes) the actor in the first node whose plane its filing box crosses, or
  // the leaf it reaches, under that box's sphere; sets its node, its room (by its bounds
  // centre) and up to 8 rooms its filing box touches.
  void putActorIntoBsp(CActorBase* actor);
  // Takes the actor out of its node and clears its node and rooms; nothing for an actor
  // that is not in it. Afterwards the tree holds no link to it.
  void removeActorFromBsp(CActorBase* actor);
  // The filed actor's collide bit was turned on or off: its entry joins or leaves its
  // node's colliders, keeping their filing order.
  void actorCollideFlagChanged(CActorBase* actor);
  // Up to maxRooms distinct rooms whose leaves the box touches, front subtrees first.
  int findRoomsForBoundingBox(const CBoundingBox3D& box, int* rooms, int maxRooms) const;
  // The actors whose filed sphere overlaps the sphere (centre, radius), whose flags share a
  // bit with flagMask (any with 0xFFFFFFFF) and that pass the filter (when there is one);
  // at most maxActors, each once.
  int findActorsInVicinity(const CVector& centre, float radius, CActorBase** out, int maxActors, uint32_t flagMask,
                           bool (*filter)(CActorBase*)) const;
  // The same for actors of a class, or of a class expression (with any of "(|&!*" or a
  // space); a null class takes every class.
  int findActorsInVicinity(const CVector& centre, float radius, CActorBase** out, int maxActors, const char* classText,
                           uint32_t flagMask) const;
  // Tells every actor whose filed sphere lies wholly within radius + 50 of the centre.
  void notifyActorsGeometryChanged(const CVector& centre, float radius);
  // True when the box (a position, an orientation, half extents, a bounding radius)
  // cannot be seen through the rooms the visibility shows: off one side of the screen, or
  // on screen only where every room of the partition it reaches shows nothing. False
  // without a partition or when a corner cannot be projected.
  bool cullOrientedBoxWithPortalVisibility(const CVector& position, const CMatrix& orientation,
                                           const CVector& halfExtents, float radius,
                                           const CPortalVisibility& visibility) const;
  int getActorsInNodesCount() const { return m_nActorsInNodesCount; }
  // ---- World collision queries (PortalSetCollision.cpp) ----
  // Runs the query against the rooms (unless it asks for actors only) and against the
  // actors (unless its ignore count is negative, or they are ignored); true on
  // a hit. With anyHit it ends at the first hit. Counts the partition nodes it visits in
  // the query's counter.
  bool collisionDetection(CCollisionInfo& info);
  // The walks of the world query, one per family of kinds: the subtree under the node
  // (an index below 0 is an empty subtree); true when anything in it was hit.
  bool collideWithBspNode_recursive_ray(int node, CCollisionInfo& info);
  bool collideWithBspNode_recursive_sphere(int node, CCollisionInfo& info);
  bool collideWithBspNode_recursive_mesh(int node, CCollisionInfo& info);
  bool collideWithBspNode_recursive_movingSphere(int node, CCollisionInfo& info);
  bool collideWithBspNode_recursive_particle(int node, CCollisionInfo& info);
  bool collideWithBspNode_recursive_capsule(int node, CCollisionInfo& info);

  // ---- The damage query (PortalSetDamage.cpp) ----
  // Sees each hit first: the copy of the query that found it, the damage copy it may
  // edit, the caller's pointer; false drops the hit.
  typedef bool (*TDamageCallback)(const CCollisionInfo& hit, SDamageInfo* damage, void* user);
  // Sees what an actor took, after its getHurt: the actor, the record as it took it
  // (damageTaken set where the hit changed it; the query clears it first), the caller's
  // pointer. For a caller that counts what its hits did.
  typedef void (*TDamageTakenCallback)(CActor* victim, const SDamageInfo& dealt, void* user);
  // Deals the damage to every actor whose shape the query touches and to the breakers of
  // the rooms it reaches, each tested with its own copy of the query, so nothing shadows
  // anything. The number of hits delivered: actors whose getHurt said true, and breakers.
  int damageWorld(CCollisionInfo& query, const SDamageInfo& damage, TDamageCallback callback, void* user,
                  TDamageTakenCallback taken = nullptr);
  int damageWorldRecursive(int node, CCollisionInfo& query, const SDamageInfo& damage, TDamageCallback callback,
                           void* user, TDamageTakenCallback taken = nullptr);
  // The room containing the point, or -1: the partition's leaf, a point on a plane going
  // to the front. A set built in memory without a partition takes the first room (by
  // index) whose bounding box holds the point.
  int findRoomForPoint(const CVector& point) const;
  // The room-part flags the query's triangle tests ignore: its own override when it is not
  // -1, else the entry of ignoreRoomPartFlagsForPurposeTable for its purpose (0 for a
  // purpose outside the table).
  static int roomPartFlagsToIgnore(const CCollisionInfo& info);

  bool isActorInBsp(const CActorBase* actor) const;
  int getBspActorCount() const { return m_nActorsInNodesCount; }

  // Rooms and doorways ---------------------------------------------------------------------
  static constexpr int kMaxRooms = 512;
  static constexpr int kMaxDoorways = 1000;

  // Replaces the rooms and doorways by that many empty ones. Refuses (false with the
  // reason, the set left without rooms) more than 512 rooms, more than 1000 doorways or
  // a negative count.
  bool setupRooms(int roomCount, int doorwayCount, String& error);
  // No rooms, doorways, lights, probes or breakers, nor a loaded partition (which names rooms).
  void unloadRooms();
  int getRoomCount() const { return m_nRoomCount; }
  int getDoorwayCount() const { return m_nDoorwayCount; }
  // Null for an index out of range.
  CRoom* getRoom(int room) const { return room >= 0 && room < m_nRoomCount ? &m_aoRooms[room] : nullptr; }
  SDoorway* getDoorway(int doorway) const {
    return doorway >= 0 && doorway < m_nDoorwayCount ? &m_aoDoorways[doorway] : nullptr;
  }
  // Links the nodes: each doorway to its two rooms, each room to its doorways, and each
  // outdoor room to the adjacent rooms that are outdoor too. A link that does not fit its
  // node is left out with a warning.
  void computeSceneGraph();
  // One of the doorway's blockers closed (or opened); the closed count stays within
  // 0 and the blocker total.
  void notifyDoorwayOfBlockingState(int doorway, bool closed);
  // False when a is no room; else whether b is in a's adjacent list.
  bool areRoomsAdjacent(int a, int b) const;
  // Every index the loaded tables hold, checked against the tables: the rooms' probes,
  // lights, adjacent rooms, potentially visible rooms and doorways, and brush instances;
  // the doorways' rooms; the partition's rooms and children, which must form a tree. False
  // with the first fault found.
  bool checkLoadedIndices(int brushInstanceCount, String& error) const;
  // After a load: the rooms' doorway lists, the scene graph, the rooms' corners and the
  // set box (the cube of +-8191.75 without rooms), then every part enabled. False with the
  // reason when a room joins more than 24 doorways.
  bool finishedLoading(String& error);
  const CBoundingBox3D& getBoundingBox() const { return m_oBoundingBox; }

  // Switching room parts by name, applied at one point of the frame. A switch beyond
  // the queue's 128 is dropped with one warning.
  void queueEnableRoomPart(CRoom* room, uint32_t nameHash, bool enable);
  int getQueuedEnablePartCount() const { return m_nQueuedEnablePartCount; }
  void processQueuedEnableRoomParts();

  // Lights and probes ----------------------------------------------------------------------
  // Replaces the set's lights (with defaults) and probes. False with the reason for a
  // negative count or when memory is out.
  bool setupLighting(int lightCount, int probeCount, String& error);
  int getLightCount() const { return m_nLightCount; }
  int getProbeCount() const { return m_nProbeCount; }
  CPortalLight* getLight(int light) const {
    return light >= 0 && light < m_nLightCount ? &m_aoLights[light] : nullptr;
  }
  CLightingProbe* getProbe(int probe) const {
    return probe >= 0 && probe < m_nProbeCount ? &m_aoProbes[probe] : nullptr;
  }
  // Lighting environment (PortalSetEnvironment.cpp) -----------------------------------------
  // The level's fog, ambient light and moon, which scripts and cinematics set and the views
  // read every frame; the lighting probe for a point; the fog sprites drawn after the 3D
  // frame. The values live until the next level load.
  struct SFog {
    int anColor[3];  // 0 to 255
    float fStart;
    float fEnd;
    float fMaximum;  // at most 1
  };
  struct SVolumetricFog {
    int nEnabled;
    int nParticleCount;  // at most kMaxFogParticles
    float fSpriteSize;
    float fOpacity;
    CVector vDrift;  // feet per second
  };
  static constexpr int kMaxFogParticles = 4000;
  static textureStruct fogTex;  // "VOLFOG.tga", the fog sprites' texture

  int m_nFogFlag = 0;  // the level has fog
  SFog m_oFog = {{0, 0, 0}, 0.0f, 0.0f, 0.0f};  // in force
  SFog m_oTargetFog = {{0, 0, 0}, 0.0f, 0.0f, 0.0f};
  float m_fFogFadeTime = 0.0f;  // seconds left; 0 when none
  float m_afAmbient[3] = {0.0f, 0.0f, 0.0f};  // in force
  float m_afTargetAmbient[3] = {0.0f, 0.0f, 0.0f};
  float m_fAmbientFadeTime = 0.0f;
  CVector m_vMoonDir = CVector(0.0f, 0.0f, 0.0f);  // unit, or zero for none
  int m_anMoonColor[3] = {0, 0, 0};  // 0 to 255
  int m_nMoonLightsActors = 0;
  float m_afMoonAmbient[3] = {0.0f, 0.0f, 0.0f};  // the ambient of moon-lit rooms
  SVolumetricFog m_oVolFog = {0, 0, 1.0f, 1.0f, CVector(0.0f, 0.0f, 0.0f)};
  int m_nFogSpriteSuppression = 0;  // fog sprites are drawn only while this is 0
  // The set box: every valid room box, or the cube of +-8191.75 without rooms; empty until
  // a load finishes.
  CBoundingBox3D m_oBoundingBox;

  // Each colour channel, start and end that is not negative becomes the target's; a
  // maximum above 1 counts as 1, and one that is not negative becomes the target's. A time
  // of 0 or less puts the target in force at once, else the fog fades to it over that time.
  void setFog(int red, int green, int blue, float start, float end, float maximum, float time);
  // The fog in force.
  void getFog(int* red, int* green, int* blue, float* start, float* end, float* maximum) const;
  // Hands the fog in force to the render device with its fog on; without the level's fog,
  // a fog that never starts, and the device's fog off.
  void applyFog() const;
  // Each channel that is not negative becomes the target's; fading as setFog.
  void setAmbientLight(float red, float green, float blue, float time);
  void setMoonAmbient(float red, float green, float blue);
  // The moon ambient for a moon-lit room, else the ambient in force (also for an index
  // that is no room).
  void getAmbientForRoom(int room, float* red, float* green, float* blue) const;
  // An outdoor room is the one the moon lights.
  bool isOutdoorRoom(int room) const {
    const CRoom* r = getRoom(room);
    return r != nullptr && r->m_bOutdoor;
  }
  // Normalised; a zero vector stays zero.
  void setMoonDir(const CVector& direction);
  const CVector& getMoonDir() const { return m_vMoonDir; }
  // Each channel held to 0..255.
  void setMoonColor(int red, int green, int blue);
  void setMoonLightsActors(bool lights) { m_nMoonLightsActors = lights ? 1 : 0; }
  bool getMoonLightsActors() const { return m_nMoonLightsActors != 0; }
  // Fills the display list's first global light with the moon: a directional light named
  // "moon" shining along the moon direction from outside the level's box, its colour the
  // unit moon colour and its intensity the colour's length / 255.
  void getMoon(CDisplayList& list) const;
  // The nearest probe of the room (found from the point when the room is negative), else
  // of its neighbours, else of every room whose streamed geometry is resident; null when
  // the point is in no room or no probe is found. Probe indices out of the table are
  // skipped.
  CLightingProbe* findLightingProbeForPoint(const CVector& point, int room) const;
  // False for a first room out of range; true when both are the same or the second is
  // in the first one's list of rooms it may see.
  bool canPossiblySeeRoomFromOtherRoom(int fromRoom, int toRoom) const;
  // The fog particles, spread at random over the level's box (fatal when memory is out:
  // "Out of memory for volumetric fog"); none unless the volumetric fog is enabled.
  void initVolFog();
  void killVolFog();
  // Drifts the particles; the level's box wraps around.
  void processVolFog(float dt);
  // Draws the fog sprites near the camera, faded by distance up to the fog end.
  void renderFog() const;
  // Copies the back buffer into render texture 2 for the water's refraction, when the
  // level has water.
  void saveBackBufferForWaterRender() const;
  // The fog and ambient fades by the frame time t, clamped to their ranges afterwards.
  void processFades(float t);
  // The set's per-frame update with the game base's time step (PortalSetUpdate.cpp): the
  // fades, the fog particles, the water, the global wind, the debris chunks and the sky.
  void process();

  // Simulation distances and the memory report (PortalSetUpdate.cpp) ------------------------
  // A room no hero reaches is this far.
  static constexpr float kFarSimulationDistance = 9000.0f;
  // Every room's simulation distance = 9000.
  void resetSimDistances();
  // Lowers each room's distance to its walking distance from the point through the rooms,
  // each step to the nearest point of the next room's box. Nothing for a point in no room.
  void updateSimDistancesFromPoint(const CVector& point);
  // The rooms' memory, one line each and their total with detail, then the summary.
  void getMemoryUsageReport(class COutStream& out, bool detail) const;

  // Debris chunks (PortalSetDebris.cpp) ---------------------------------------------------------
  static constexpr int kMaxChunks = 512;
  // Throws the breaker's piece as a chunk: the piece is carried (state 2) from its
  // placement, flying up and along the damage's impact vector with some spread. A piece
  // the breaker does not have is left alone.
  void createChunkFromBreaker(CBreaker* breaker, int piece, const SDamageInfo& damage);
  // Takes the next slot of the ring (the oldest is reused) for the model chunk and sets it
  // up; each frame the chunk then writes the piece's position and angles.
  void createChunkFromModel(CModelChunk* chunk, const CVector& position, const CEulerAngles& angles,
                            const CVector& velocity, const CVector& size);
  // Sets a slot's chunk up: a body of the debris world when it is longer than 2 ft corner to
  // corner (and the debris world exists), else a particle that predicts its first impact;
  // the chunk joins the active list.
  void setupChunk(CChunkable* chunk, const CVector& size, const CVector& position, const CEulerAngles& orientation,
                  const CVector& velocity);
  // The chunk that moves the model piece forgets it, so it never writes the record again (a
  // piece given back to its pool). Nothing for a piece no chunk moves.
  void detachModelChunk(const CModelChunk* chunk);
  // Runs every active chunk by the step; those that end leave the list.
  void processChunks(float dt);
  // Ends every chunk, empties the active list; the ring starts again at slot 0.
  void resetChunks();
  // The pool: the ring of slots, the next to take, and the live chunks in the order run.
  CChunkable chunkList[kMaxChunks];
  int nextChunk = 0;
  CChunkable* activeChunkList[kMaxChunks] = {};
  int activeChunkCount = 0;
  struct SFogParticles {
    CVector* pvPositions = nullptr;  // m_oVolFog.nParticleCount of them, or null
    float* pfSpeeds = nullptr;       // one per particle, or null
    SFogParticles() = default;
    SFogParticles(const SFogParticles&) = delete;
    SFogParticles& operator=(const SFogParticles&) = delete;
    ~SFogParticles() { release(); }
    void release();
  };
  SFogParticles m_oFogParticles;

  // Room geometry streaming (PortalSetStreaming.cpp) -------------------------------------------
  // Each room's render packets, lightmap, streaming textures and probe cubes lie in the set
  // file as one block, read on demand into a compacting heap by one asynchronous read at a
  // time. One set streams at a time.
  static constexpr int kStreamPriorityVisible = 5;
  static constexpr int kStreamPriorityPvs = 4;
  static constexpr int kStreamPriorityCinematic = 3;
  static constexpr int kStreamPriorityNeighbour = 2;
  static constexpr int kStreamPriorityInRange = 1;
  // The heap's slack beyond the size asked for, its alignment and its block count.
  static constexpr int kStreamingHeapSlack = 131072;
  static constexpr int kStreamingHeapAlignment = 64;
  static constexpr int kStreamingHeapMaxBlocks = 512;
  // Reads of one room that may fail in a row before it is given up as a disc error.
  static constexpr int kMaxStreamReadFailures = 3;

  // Streaming reads "sets\<set name>.bst" (m_szSetName).
  // The game base loads the set into a heap it sized already: initStreamingHeap does nothing.
  bool m_bHeapPreallocated = false;
  // The next streaming pass treats the view as having jumped.
  bool m_bStreamingRestart = true;
  // The rooms whose priority reached 4 in the last pass, in index order.
  int m_nStreamingListCount = 0;
  int m_anStreamingList[kMaxRooms];

  // The stream sizes of the rooms and of every room of their potentially visible sets,
  // each room counted once; indices that name no room are skipped.
  int getStreamedPVSSizeFromRooms(const int* rooms, int count) const;
  // The largest such size over every room, or over every pair of different rooms.
  int calculateStreamingHeapSize(bool pairs) const;
  // Makes the heap of size + 128 KB (nothing when preallocated, size <= 0 or a heap
  // exists). False with "Can't allocate %dKB for streaming geometry heap" when there is no
  // memory for it.
  bool initStreamingHeap(int size, String& error);
  // After a load: checks every room's stream size against its block layout, then that the
  // heap holds the largest potentially visible set, and resets streaming (on when needed,
  // else the heap is released). False with the reason, streaming off, when a size
  // disagrees or the heap is missing or too small.
  bool checkStreamingHeap(String& error);
  // The same, fatal with the reason.
  void checkStreamingHeap();
  // Frees the heap and its memory (streaming must be off); nothing without a heap.
  void releaseStreamingHeap();
  // Frees every room's streamed data and closes the read in flight; with enable, streaming
  // runs when the set has stream data and its file can be found.
  void resetStreamingGeometry(bool enable);
  // The per-frame pass; the game passes true (it may wait for and compact under the
  // graphics processor).
  void processStreamingGeometry(bool checkRender);
  // Before the rooms go: the read in flight is closed and every block freed; streaming is
  // off until the next reset.
  void releaseStreamedRooms();
  bool isStreamingGeometryEnabled() const;
  int getStreamingHeapSize() const;
  int getStreamingHeapFreeBytes() const;
  // The last pass's priority (0 to 5) and squared view distance of a room.
  int getStreamingPriority(int room) const;
  float getStreamingDistance(int room) const;
  // The room whose read is in flight, -1 when none.
  int getCurrentStreamingRoom() const;
  // True when the room's block was given up (reads failing again and again, or a block
  // that does not hold what the room says); it is never read again until the next reset.
  bool isRoomStreamRefused(int room) const;
  // How the pass sleeps between polls while it blocks (sleepThread by default).
  static void (*ms_pfnStreamingSleep)(double seconds);

  // The water ---------------------------------------------------------------------------------
  // The set's water values, as its file gives them.
  struct SWaterSettings {
    bool bHasWater = false;
    float fHeight = 0.0f;
    int anColor[3] = {0, 0, 0};  // 0 to 255
    float fOpacity = 1.0f;
    CVector vLightVector = CVector(0.0f, -1.0f, 0.0f);  // lights the water
    char szMaterialName[64] = "";
  };
  SWaterSettings m_oWater;
  float m_fBoundsMinY = 0.0f;  // the lowest y of the set's bounding box
  // True when the set has water and the water object is enabled.
  bool getWaterEnable() const;

  // Rendering (PortalSetRender.cpp) ---------------------------------------------------------
  // Hardware brushes: instanced meshes placed by a matrix and a position.
  struct SHardwareBrush {
    CMatrix oMatrix;
    CVector vPosition;
    CMesh* poMesh;
  };
  static constexpr int kMaxLightContexts = 1536;

  // The materials the parts name by index, and the brushes; owned by the set's geometry.
  int m_nMaterialCount = 0;
  CMaterial** m_apoMaterials = nullptr;
  int m_nBrushCount = 0;
  SHardwareBrush* m_aoBrushes = nullptr;
  // Light contexts taken by the lit passes; 0 whenever the level's scene is initialised.
  int m_nLightContextCount = 0;

  // The visible actors, one node for all opaque level geometry, one per visible
  // transparent part.
  void addToDisplayList(CDisplayList& list);
  // The level's opaque node: saves the device's states, draws the pass the info names and
  // restores them.
  static void opaqueDisplayListCallback(SDisplayListCallbackInfo* info);
  static void transparentDisplayListCallback(SDisplayListCallbackInfo* info);
  static void backdropDisplayListCallback(SDisplayListCallbackInfo* info);
  // The set's opaque parts inside the box (shadow receivers, dynamic lights); with
  // materials at most 256 of them, sorted by material.
  void renderSetWithinBox(const CBoundingBox3D& box, bool withMaterials);
  // Clears the depth and draws the sky of the first visible room that sees it; without a
  // sky the colour is cleared too.
  void clearDisplayList(SDisplayListCallbackInfo* info, bool drawSky);
  bool shouldRenderGlobalWater() const;
  // The set's lights are all enabled until its file carries the switch.
  bool isLightEnabled(int light) const {
    const CPortalLight* portalLight = getLight(light);
    return portalLight != nullptr && portalLight->m_bEnabled;
  }
  // The part's material, or null for an index outside the table.
  CMaterial* getPartMaterial(int index) const {
    return index >= 0 && index < m_nMaterialCount ? m_apoMaterials[index] : nullptr;
  }

  // Visibility ---------------------------------------------------------------------------------
  // Set-wide outdoor visibility: nothing to do in this system; the portal globals keep
  // what they hold.
  void computeAllOutdoorVis(const CVector& position, const CPortalVisibility* visibility) {}

  // A level too large and open for portals: its visibility is the portal globals' list.
  int m_nLargeAllOutdoorSetFlag;
  // The portal globals: the last visibility computed for the main view.
  int m_nVisibilityRoom;
  int m_nVisibleRoomCount;
  int m_anVisibleRooms[kMaxRooms];

  // Breakers and cinematic streaming -----------------------------------------------------
  // Replaces the breakers by count new ones (none for a count below 1). Out of memory is
  // fatal.
  void allocBreakerMemory(int count);
  // Replaces the breakers by ones of these names (cut to 31 characters), for sets built in
  // memory; a negative count or missing names are refused (false, none kept).
  bool setupBreakers(const char* const* names, int count);
  int getBreakerCount() const { return m_nBreakerCount; }
  CBreaker* getBreaker(int breaker) const {
    return breaker >= 0 && breaker < m_nBreakerCount ? &m_aoBreakers[breaker] : nullptr;
  }
  // The index of the first breaker of that name (letter case ignored), -1 when none.
  int findBreakerByName(const char* name) const;
  // Every collision part's breaker index: -1, or the breaker whose part table names it.
  void pointRoomPartsToBreakerParts();
  // Binds each breaker's on-broken, then on-get-hurt event; every failure adds a line
  // "name<tab>error" to errors and makes the result false. An event that binds late and
  // names a function no script has is a warning naming the breaker and the set's file.
  bool setupEvents(String& errors, CStrList& warnings);
  // While on, the set's geometry streaming keeps every room whose cinematic streaming flag
  // is set resident.
  uint8_t m_bCinematicStreaming = 0;

 private:
  int m_nBreakerCount = 0;
  CBreaker* m_aoBreakers = nullptr;

  struct SQueuedEnablePart {
    CRoom* poRoom;
    uint32_t nNameHash;
    bool bEnable;
  };
  struct SVicinityClassFilter;

  // The next slot of the ring, its old piece hidden when its chunk still flies.
  CChunkable* takeChunkSlot();
  void linkOutdoorRooms();
  void setupUnpartitioned();
  // The index of the actor's entry in a list of its node (its hint when that still holds),
  // or -1.
  static int findActorEntry(const SBspNode& node, const CActorBase* actor);
  static int findColliderEntry(const SBspNode& node, const CActorBase* actor);
  static int findEntryIn(const Array<SActorPosRad>& entries, const CActorBase* actor, int hint);
  // The hint of the list's entries: CActorBase::m_bspEntry or m_bspCollider.
  typedef int CActorBase::*TEntryHint;
  static void removeEntryAt(Array<SActorPosRad>& entries, int index, TEntryHint hint);
  static int appendEntry(Array<SActorPosRad>& entries, const SActorPosRad& entry, TEntryHint hint);
  int classifyActorOnPlane(const CActorBase* actor, const SBspNode& node) const;
  void findActorRoomsRecursive(CActorBase* actor, int node) const;
  // Without a partition: the room of the actor's bounds centre and the rooms its placed
  // filing box touches (at most the actor's eight), by the rooms' boxes.
  void fileActorInRoomBoxes(CActorBase* actor) const;
  void findRoomsForBoxRecursive(const CBoundingBox3D& box, int node, int* rooms, int* count, int maxRooms) const;
  int findActorsWalk(const CVector& centre, float radius, CActorBase** out, int maxActors, uint32_t flagMask,
                     bool (*filter)(CActorBase*), const SVicinityClassFilter* classFilter) const;
  void findActorsRecursive(int node, const CVector& centre, float radius, CActorBase** out, int maxActors,
                           uint32_t flagMask, bool (*filter)(CActorBase*), const SVicinityClassFilter* classFilter,
                           int* count) const;
  void notifyActorsRecursive(int node, const CVector& centre, float radius, float searchRadius);
  bool cullBoxRecursive(int node, const CVector& position, const CMatrix& orientation, const CBoundingBox3D& box,
                        float radius, const float* rectangle, const CPortalVisibility& visibility) const;
  bool checkBspIndices(String& error) const;
  // The world query's test of one node's own contents: its room's tree (once per query)
  // and the actors filed in it.
  bool collideWithBspNodeContents(const SBspNode& node, CCollisionInfo& info);
  bool collideWithBspNodeRoom(const SBspNode& node, CCollisionInfo& info);
  int damageNodeActors(const SBspNode& node, CCollisionInfo& query, const SDamageInfo& damage,
                       TDamageCallback callback, void* user, TDamageTakenCallback taken);
  int damageNodeRoom(const SBspNode& node, CCollisionInfo& query, const SDamageInfo& damage,
                     TDamageCallback callback, void* user);
  bool loadHeaderBlock(CInStream& stream, String& error);
  bool loadMaterials(CInStream& stream, String& error);
  bool loadRoomsAndLighting(CInStream& stream, String& error);
  bool loadDoorwaysAndBreakers(CInStream& stream, String& error);
  bool loadBrushes(CInStream& stream, String& error);
  bool checkSetFileIndices(String& error) const;
  // Every room's streamed block lies inside the file (fileLength bytes; below 0 when the
  // stream cannot tell): a cut file is refused here, not found out a read at a time in play.
  bool checkRoomStreamsInFile(int fileLength, String& error) const;
  void buildProbePositions();
  void buildWorldStructures(String& error);
  // The set tree and the broadphase's quadtree over the loaded rooms.
  void buildLevelTrees();
  void releaseMaterials();

  SBspNode* m_aoBspNodes;
  int m_nBspNodeCount;
  int m_nBspRoot;
  bool m_bBspLoaded;
  int m_nActorsInNodesCount;
  int m_nQueuedEnablePartCount;
  SQueuedEnablePart m_aoQueuedEnableParts[kMaxQueuedEnablePart];

  int m_nRoomCount;
  CRoom* m_aoRooms;
  int m_nDoorwayCount;
  SDoorway* m_aoDoorways;
  int m_nLightCount;
  CPortalLight* m_aoLights;
  int m_nProbeCount;
  CLightingProbe* m_aoProbes;
};

extern CPortalSet gPortalSet;

// Render switches, on by default, that the debug tweaks turn off to see a frame without
// the set, its actors or one kind of its geometry.
extern bool gRenderActors;
extern bool gRenderSet;
extern bool gRenderOpaqueSet;
extern bool gRenderTransparentSet;
extern bool gRenderLightMappedSetGeometry;
extern bool gRenderVertexLitSetGeometry;
extern bool gRenderDynamicLightsOnSetGeometry;
extern bool gRenderSetShadows;

// Room-part flags the world query ignores, indexed by the query's purpose.
const int kQueryPurposeCount = 16;
extern const int ignoreRoomPartFlagsForPurposeTable[kQueryPurposeCount];
// One flag per room: its tree was tested by the running world or damage query.
extern uint8_t visitedRoomList[CPortalSet::kMaxRooms];
