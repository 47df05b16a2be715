// The script methods of "CCameraPathActor" (exported by CCameraPathActor::initClass_IMPL).
#pragma once

// Methods with a result write it at offset 0 of the block and read the path at 4 and the actor at
// 8; methods without one read these at 0 and 4.
void CCameraPathActor_hasFollower_proxy(void* block);
void CCameraPathActor_addFollower_proxy(void* block);
void CCameraPathActor_removeFollower_proxy(void* block);
void CCameraPathActor_pauseFollower_proxy(void* block);
void CCameraPathActor_resumeFollower_proxy(void* block);
void CCameraPathActor_isFollowerPaused_proxy(void* block);
// This one, setFollowerSpeed and moveFollowerToKey also read a float at offset 8.
void CCameraPathActor_setFollowerTime_proxy(void* block);
void CCameraPathActor_getFollowerTime_proxy(void* block);
void CCameraPathActor_setFollowerSpeed_proxy(void* block);
void CCameraPathActor_getFollowerSpeed_proxy(void* block);
void CCameraPathActor_moveFollowerToStart_proxy(void* block);
void CCameraPathActor_moveFollowerToEnd_proxy(void* block);
void CCameraPathActor_moveFollowerToKey_proxy(void* block);
void CCameraPathActor_moveFollowerToPrevKey_proxy(void* block);
void CCameraPathActor_moveFollowerToNextKey_proxy(void* block);
void CCameraPathActor_getFollowerKey_proxy(void* block);
