/*
 * Turns what an actor was doing when the run ended into one line of text, by asking in turn which
 * of a list of classes it belongs to. The first dynamic cast that fits writes its words into a
 * local string, and a single statement at the end joins them to the actor's name and class. The
 * camera text is separate: it spells out two bit masks of a view as lists of mode numbers. Nothing
 * is kept between calls.
 */
#include "game/flow/ActorReport.h"

#include "actors/AnimatedModel.h"
#include "actors/Barrier.h"
#include "actors/BoneSimActor.h"
#include "actors/BoxTest.h"
#include "actors/ColorCurve.h"
#include "actors/FixedJointActor.h"
#include "actors/MirrorGizmo.h"
#include "actors/PhysicsObjectBase.h"
#include "actors/RTTGizmo.h"
#include "actors/Vehicle.h"
#include "actors/WaterActorBase.h"
#include "actors/WayPoint.h"
#include "core/CString.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "game/flow/GameView.h"
#include "game/props/CinematicSkeletonModel.h"
#include "game/props/FlyingCameraHero.h"
#include "game/props/FocusPlatform.h"
#include "game/props/SoundEmitter.h"
#include "physics/Body.h"
#include "physics/SoftBody.h"

#include <algorithm>
#include <cmath>

namespace {

// Player index 0 counts as a driver; only a negative index means that nobody local is driving.
const char* szDriven(const CActor& actor) { return actor.getLocalPlayerIndex() >= 0 ? "driven" : "idle"; }

}  // namespace

// The order of the casts is part of the result: an actor that fits two of the classes is described
// by the earlier branch, so moving a branch can change its line.
bool bActorStateText(CActor& actor, String& line) {
  const CVector& p = actor.getWorldPosition();
  DynamicString state;
  if (auto* model = dynamic_cast<CAnimatedModel*>(&actor)) {
    state.printf("%s frame %.1f", model->isPlaying() ? "playing" : "stopped", static_cast<double>(model->getFrame()));
  } else if (auto* joint = dynamic_cast<CFixedJointActor*>(&actor)) {
    state = joint->getJoint() ? "joined" : "apart";
  } else if (auto* boxes = dynamic_cast<CBoxTest*>(&actor)) {
    state.printf("boxes %d", boxes->getBoxCount());
  } else if (auto* soft = dynamic_cast<CBoneSimActorBase*>(&actor); soft && soft->getSoftBodySim() && soft->hasSoftBodySim) {
    // How far its bones hang from the actor's place, and how far the farthest has swung
    // aside from under it.
    const CSoftBodySim& sim = *soft->getSoftBodySim();
    // Both are maxima over the bones and may come from different bones. A bone at offset (3, -4,
    // 0) from the actor gives reach 5 and swing 3. Without bones both stay 0.
    float reach = 0.0f, swing = 0.0f;
    for (int i = 0; i < sim.getBoneCount(); ++i) {
      const float* b = BodyGetPosition(sim.getBone(i)->m_poBody);
      const CVector away(b[0] - p.x, b[1] - p.y, b[2] - p.z);
      reach = std::max(reach, away.length());
      // The height difference is left out, so a bone hanging straight down adds to reach but not
      // to swing.
      swing = std::max(swing, std::sqrt(away.x * away.x + away.z * away.z));
    }
    state.printf("soft body %s reach %.2f swing %.2f", sim.isHungFromWorld() ? "hung" : "free",
                 static_cast<double>(reach), static_cast<double>(swing));
  } else if (auto* cloth = dynamic_cast<CBoneSimActorBase*>(&actor)) {
    // The same base class as the branch above, met here when the actor has no soft body sim or its
    // flag is off.
    const CVector& wind = cloth->getMaxWind();
    state.printf("%s wind (%.2f, %.2f, %.2f)", cloth->getClothSim() ? "cloth" : "still", static_cast<double>(wind.x),
                 static_cast<double>(wind.y), static_cast<double>(wind.z));
  } else if (auto* actorModel = dynamic_cast<CCinematicSkeletonModel*>(&actor)) {
    state = actorModel->getVariant() ? "dressed" : "bare";
  } else if (auto* focus = dynamic_cast<CFocusPlatform*>(&actor)) {
    state = focus->bEffectActive() ? "lit" : "dark";
  } else if (auto* sound = dynamic_cast<CSoundEmitter*>(&actor)) {
    state = sound->bPlaying() ? "playing" : "silent";
  } else if (auto* grade = dynamic_cast<CColorCurveVolume*>(&actor)) {
    // The cast hands printf a plain character pointer, because a string object cannot go through
    // variadic arguments.
    state.printf("slot %d curve %s", grade->m_nSlot, static_cast<const char*>(grade->m_szFileName));
  } else if (auto* object = dynamic_cast<CPhysicsObjectBase*>(&actor)) {
    state.printf("pos (%.2f, %.2f, %.2f) %s", static_cast<double>(p.x), static_cast<double>(p.y),
                 static_cast<double>(p.z), object->getDieCalled() ? "broken" : "whole");
  } else if (dynamic_cast<CVehicle*>(&actor) || dynamic_cast<CFlyingCameraHero*>(&actor)) {
    state.printf("%s pos (%.2f, %.2f, %.2f)", szDriven(actor), static_cast<double>(p.x), static_cast<double>(p.y),
                 static_cast<double>(p.z));
  } else if (auto* waypoint = dynamic_cast<CWayPoint*>(&actor)) {
    // Only a way point that names another has a hand-on to tell.
    const CActor* next = waypoint->m_hAutojumpToWaypoint.ptr();
    // Leaving here skips the one write to line below, so the caller's text stays as it was.
    if (!next) return false;
    state.printf("handed on %d to %s", waypoint->m_nHandOns, next->getName());
  } else if (dynamic_cast<CWaterActorBase*>(&actor) || dynamic_cast<CMirrorGizmo*>(&actor) ||
             dynamic_cast<CRTTGizmo*>(&actor) || dynamic_cast<CBarrier*>(&actor)) {
    state = actor.isEnabled() ? "enabled" : "disabled";
  } else {
    return false;
  }
  line.printf("Actor %s %s %s", actor.getName(), actor.getClassType()->getName(), static_cast<const char*>(state));
  return true;
}

void vCameraModesText(const CGameView& view, const char* szName, String& line) {
  DynamicString modes;
  modes.printf("Camera %s view modes", szName);
  // One bit for each mode, lowest first: a mask of 0x5 adds " 0 2". The unsigned 1u keeps the
  // shift to bit 31 well defined.
  for (int mode = 0; mode < 32; ++mode)
    if (view.m_nViewModesRun & (1u << mode)) modes += FastString(" %d", mode);
  modes += " cinematic modes";
  for (int mode = 0; mode < 32; ++mode)
    if (view.m_nCinematicModesRun & (1u << mode)) modes += FastString(" %d", mode);
  // Passed as an argument and not as the format, so a percent sign in the camera's name is printed
  // as it stands.
  line.printf("%s", static_cast<const char*>(modes));
}
