// The wind: its setters' ranges, the direction of heading and pitch, the random magnitude
// of every query, and the game's question for the wind at a point.
#include "actors/WindActor.h"

#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "tests/framework/LevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the wind actor by calling its setters and reading its fields straight after. The setters
// rebuild `m_vecWind` from heading, pitch and maximum, and `getWindVel` answers with that
// direction at a fresh length. The last test goes through the game object, which asks placed wind
// actors before `gWind`. The fixed random seed makes the drawn lengths repeat from run to run.
class CWindActorTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    gRandomNumber = 1234;
  }
};

TEST_F(CWindActorTest, ValuesOutsideTheirRangesChangeNothing) {
  CWindActor wind;
  wind.setMagnitudeMax(10.0f);
  wind.setHeading(90.0f);
  const CVector before = wind.m_vecWind;
  // NAN compares false with both ends of a range, so a check written as below 0 or above 360 would
  // let it through. The loop checks the stored values after each call, so a refused value can't
  // hide behind a later one.
  struct {
    void (CWindActor::*setter)(float);
    float value;
  } refused[] = {{&CWindActor::setHeading, 400.0f},     {&CWindActor::setHeading, -1.0f},
                 {&CWindActor::setPitch, -200.0f},      {&CWindActor::setPitch, 180.5f},
                 {&CWindActor::setMagnitudeMax, -1.0f}, {&CWindActor::setMagnitudeMin, -0.5f},
                 {&CWindActor::setHeading, NAN}};
  for (const auto& r : refused) {
    (wind.*r.setter)(r.value);
    EXPECT_EQ(wind.m_fHeading, 90.0f) << r.value;
    EXPECT_EQ(wind.m_fPitch, 0.0f) << r.value;
    EXPECT_EQ(wind.m_fMagnitudeMax, 10.0f) << r.value;
    EXPECT_EQ(wind.m_fMagnitudeMin, 0.0f) << r.value;
    EXPECT_EQ(wind.m_vecWind.x, before.x) << r.value;
  }
  // The ends of the ranges are accepted.
  wind.setHeading(360.0f);
  wind.setPitch(-180.0f);
  EXPECT_EQ(wind.m_fHeading, 360.0f);
  EXPECT_EQ(wind.m_fPitch, -180.0f);
}

TEST_F(CWindActorTest, HeadingAndPitchGiveTheDirectionScaledToTheMaximum) {
  CWindActor wind;
  wind.setMagnitudeMax(4.0f);
  wind.setHeading(90.0f);  // toward +x
  // Heading runs from +z toward +x: x is 4 * sin(90) = 4 and z is 4 * cos(90) = 0.
  EXPECT_NEAR(wind.m_vecWind.x, 4.0f, 1e-4f);
  EXPECT_NEAR(wind.m_vecWind.y, 0.0f, 1e-4f);
  EXPECT_NEAR(wind.m_vecWind.z, 0.0f, 1e-4f);
  wind.setPitch(90.0f);  // a positive pitch blows down
  EXPECT_NEAR(wind.m_vecWind.y, -4.0f, 1e-4f);
  // The minimum is not compared with the maximum.
  wind.setMagnitudeMin(8.0f);
  EXPECT_EQ(wind.m_fMagnitudeMin, 8.0f);
}

TEST_F(CWindActorTest, WithoutAMaximumThereIsNoWind) {
  CWindActor wind;
  wind.setMagnitudeMin(5.0f);
  wind.setHeading(45.0f);
  CVector velocity(1.0f, 1.0f, 1.0f);
  // True means the query was answered, not that wind blows. The maximum of 0 wins over the minimum
  // of 5.
  EXPECT_TRUE(wind.getWindVel(CVector(0.0f, 0.0f, 0.0f), &velocity));
  EXPECT_EQ(velocity.length(), 0.0f);
  wind.process(1.0f / 30.0f);
  EXPECT_EQ(wind.m_vecWind.length(), 0.0f);
}

TEST_F(CWindActorTest, QueriesKeepTheDirectionAndDrawNewLengths) {
  CWindActor wind;
  wind.setMagnitudeMax(10.0f);
  wind.setMagnitudeMin(2.0f);
  wind.setHeading(30.0f);
  CVector first, second;
  ASSERT_TRUE(wind.getWindVel(CVector(0.0f, 0.0f, 0.0f), &first));
  ASSERT_TRUE(wind.getWindVel(CVector(100.0f, 0.0f, 0.0f), &second));
  EXPECT_NE(first.length(), second.length());
  for (const CVector& v : {first, second}) {
    EXPECT_GE(v.length(), 2.0f - 1e-4f);
    EXPECT_LE(v.length(), 10.0f + 1e-4f);
    // With no pitch the direction lies flat, so x over the length is sin(30) = 0.5 whatever length
    // was drawn.
    EXPECT_NEAR(v.x / v.length(), std::sin(30.0f * 0.017453292f), 1e-5f);
  }
}

TEST_F(CWindActorTest, SetupPlacesTheBoxAndRadius) {
  CWindActor wind;
  FastString error;
  CStrList warnings;
  ASSERT_TRUE(wind.setup(error, warnings)) << static_cast<const char*>(error);
  EXPECT_EQ(wind.getActorFlags() & (CActorBase::kFlagCollides | CActorBase::kFlagListedForRendering), 0u);
  EXPECT_EQ(wind.getBoundingBox().min.x, -2.5f);
  EXPECT_EQ(wind.getBoundingBox().max.y, 9.0f);
  // 10 + sqrt(131) is about 21.45, which rounds up to 22.
  EXPECT_EQ(wind.m_fRadius, std::ceil(10.0f + std::sqrt(25.0f + 81.0f + 25.0f)));
}

TEST_F(CWindActorTest, TheGameAsksTheSetsWindActorsBeforeTheGlobalWind) {
  initGlobalWind();
  // `gWind` is global, so its maximum is kept here and put back at the end. At 0 it can't supply
  // the 3 expected below.
  const float savedMax = gWind->m_fMagnitudeMax;
  gWind->setMagnitudeMax(0.0f);
  CVector velocity;
  EXPECT_TRUE(game().getWindVel(CVector(0.0f, 0.0f, 0.0f), &velocity));
  EXPECT_EQ(velocity.length(), 0.0f);

  CWindActor* placed = new CWindActor;
  placed->setName("gust");
  placed->setMagnitudeMax(3.0f);
  // Equal ends leave the random draw one possible length.
  placed->setMagnitudeMin(3.0f);
  game().addActorToList(placed);
  game().buildSetActorList();
  ASSERT_EQ(game().getWindActorCount(), 1);
  EXPECT_TRUE(game().getWindVel(CVector(0.0f, 0.0f, 0.0f), &velocity));
  EXPECT_NEAR(velocity.length(), 3.0f, 1e-4f);
  gWind->setMagnitudeMax(savedMax);
}

}  // namespace
