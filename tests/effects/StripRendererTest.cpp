// The ribbon: its trimmed ends, the spacing of v along it, the spline between particles
// and the quads it draws.
#include "effects/LumivexVariables.h"
#include "effects/StripRenderer.h"
#include "render/DisplayList.h"
#include "tests/effects/ParticleRig.h"
#include "tests/render/RecordedDrawTest.h"

namespace {

class StripRendererTest : public CRecordedDrawTest {
 protected:
  // A ribbon over particles on the x axis, each with its age and lifetime.
  CStripRendererModule* rig(CParticleRig& r, const std::vector<std::array<float, 3>>& particles) {
    CStripRendererModule* strip = r.add<CStripRendererModule>();
    CParticleSystemModule* carrier = r.add<CParticleSystemModule>();
    carrier->m_attribMask = 1u << kParticleAge | 1u << kParticleLifetime;
    r.start();
    for (const auto& p : particles) {
      char* particle = r.m_system->addParticle(&r.m_instance, r.pool(), 0.0f);
      r.probe().setVector(particle, kParticlePosition, CVector(p[0], 0.0f, 0.0f));
      r.probe().setFloat(particle, kParticleAge, p[1]);
      r.probe().setFloat(particle, kParticleLifetime, p[2]);
    }
    m_data = {&r.m_instance, r.m_system, r.pool(), strip, nullptr, nullptr};
    return strip;
  }
  CStripRendererModule::SRenderData m_data;
};

TEST_F(StripRendererTest, EndsAreTrimmedAndVSpansTheRibbon) {
  CParticleRig r;
  // Born 0.1 s apart; the oldest has 0.05 s of its life left, the newest is 0.05 s old.
  CStripRendererModule* strip = rig(r, {{{0, 0.95f, 1}}, {{1, 0.85f, 1}}, {{2, 0.75f, 1}}, {{3, 0.05f, 1}}});
  strip->m_extendHead = false;
  CVector head, tail;
  float vStart = 0, vStep = 0;
  ASSERT_TRUE(getStripEndPositions(&m_data, &head, &tail, &vStart, &vStep));
  // x = 0.1 - 0.05: the tail has slid halfway to particle 1; a = 0.5.
  EXPECT_NEAR(tail.x, 0.5f, 1e-5f);
  // s = 0.75 - 0.05 = 0.7, t = 0.05 / 0.7: the head grows from particle 2.
  EXPECT_NEAR(head.x, 2.0f + 0.05f / 0.7f, 1e-5f);
  const float length = 1.0f + 0.5f + 0.05f / 0.7f;
  EXPECT_NEAR(vStep, 1.0f / length, 1e-5f);
  EXPECT_NEAR(vStart, -0.5f / length, 1e-5f);
  EXPECT_NEAR(vStart + 1.0f * vStep, (1.0f - 0.5f) / length, 1e-5f) << "particle 1 sits half a step from the tail";

  strip->m_extendHead = true;
  ASSERT_TRUE(getStripEndPositions(&m_data, &head, &tail, &vStart, &vStep));
  EXPECT_NEAR(head.x, 3.0f + 0.05f / 0.7f, 1e-5f);

  // Two particles, the elder at the end of its life and the younger just born, leave a
  // ribbon of length -1: nothing is spaced, nothing drawn.
  CParticleRig twins;
  CStripRendererModule* flat = rig(twins, {{{0, 1, 1}}, {{1, 0, 1}}});
  EXPECT_FALSE(getStripEndPositions(&m_data, &head, &tail, &vStart, &vStep));
  SDisplayListCallbackInfo info{};
  CDisplayListNode node;
  info.poNode = &node;
  flat->render(&info, &twins.m_instance);
  EXPECT_TRUE(named("quadList").empty());
}

TEST_F(StripRendererTest, SplineAndSubdividedQuads) {
  const CVector p0(0, 0, 0), p1(1, 0, 0), p2(2, 1, 0), p3(3, 1, 0);
  const CVector start = getSplinePoint(p0, p1, p2, p3, 0.0f), end = getSplinePoint(p0, p1, p2, p3, 1.0f);
  EXPECT_EQ(start.x, 1.0f);
  EXPECT_EQ(end.x, 2.0f);
  EXPECT_EQ(end.y, 1.0f);
  EXPECT_NEAR(getSplinePoint(p0, p1, p2, p3, 0.5f).y, 0.5f, 1e-6f);

  CParticleRig r;
  CStripRendererModule* strip =
      rig(r, {{{0, 3, 10}}, {{1, 2, 10}}, {{2, 1, 10}}, {{2, 0.5f, 10}}, {{4, 0.0f, 10}}});
  strip->m_subdivisions = 3;
  strip->m_extendHead = true;
  SDisplayListCallbackInfo info{};
  CDisplayListNode node;
  info.poNode = &node;
  info.oContext.m_eRenderMode = eRenderModeLit;
  strip->render(&info, &r.m_instance);
  const std::vector<SBackEndCall> lists = named("quadList");
  ASSERT_EQ(lists.size(), 1u);
  // Five particles, four segments of three pieces; the newest sits at its elder's place
  // at age 0, so its point repeats and is skipped.
  EXPECT_EQ(lists[0].afArgs[0], 3 * 3 * 4);
  EXPECT_EQ(strip->m_hookMask & kParticleHookKeepOrder, uint32_t{kParticleHookKeepOrder});
  EXPECT_TRUE(r.m_system->m_keepOrder);
  CBoundingBox3D box;
  strip->calculateBoundingBox(box, &r.m_instance);
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.max.x, 5.0f);
}

}  // namespace
