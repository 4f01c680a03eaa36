// Minimum curvature against the published worked example and straight holes, and
// positions of points between stations.
#include "desurvey.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lodestat::cli {
namespace {

// 100 units from 15 to 25 degrees from the vertical and azimuth 20 to 45: the worked
// example of the method, given to two decimals.
TEST(MinimumCurvature, PublishedWorkedExample)
{
    CurvatureStep step = MinimumCurvatureStep(100, 15, 20, 25, 45);
    EXPECT_NEAR(step.north, 27.22, 0.005);
    EXPECT_NEAR(step.east, 19.45, 0.005);
    EXPECT_NEAR(step.down, 94.01, 0.005);
    EXPECT_NEAR(step.dogleg, 12.95, 0.005);
}

TEST(MinimumCurvature, StraightHoleIsBalancedTangential)
{
    CurvatureStep down = MinimumCurvatureStep(50, 0, 123, 0, 7); // azimuth means nothing when vertical
    EXPECT_EQ(down.dogleg, 0.0);
    EXPECT_NEAR(down.north, 0, 1e-12);
    EXPECT_NEAR(down.east, 0, 1e-12);
    EXPECT_NEAR(down.down, 50, 1e-12);

    CurvatureStep inclined = MinimumCurvatureStep(10, 60, 90, 60, 90);
    EXPECT_EQ(inclined.dogleg, 0.0);
    EXPECT_NEAR(inclined.east, 10 * std::sin(60 * M_PI / 180), 1e-6);
    EXPECT_NEAR(inclined.north, 0, 1e-6);
    EXPECT_NEAR(inclined.down, 5, 1e-6);
}

// The step keeps its length: along an arc the chord never exceeds the arc length, and
// a tiny dogleg stays well-conditioned.
TEST(MinimumCurvature, TinyDoglegKeepsPrecision)
{
    CurvatureStep step = MinimumCurvatureStep(100, 30, 10, 30.0001, 10);
    EXPECT_GT(step.dogleg, 0.0);
    EXPECT_NEAR(step.dogleg, 0.0001, 1e-9);
    double chord = std::sqrt(step.north * step.north + step.east * step.east + step.down * step.down);
    EXPECT_NEAR(chord, 100, 1e-6);
}

TEST(HolePath, StationsFollowTheWorkedExampleFromTheCollar)
{
    HolePath path({1000, 2000, 300}, {{0, 20, 15}, {100, 45, 25}});
    const Point3D& bottom = path.StationPositions()[1];
    EXPECT_NEAR(bottom.x, 1000 + 19.45, 0.005);
    EXPECT_NEAR(bottom.y, 2000 + 27.22, 0.005);
    EXPECT_NEAR(bottom.z, 300 - 94.01, 0.005);
    EXPECT_EQ(path.At(0).x, 1000);
    EXPECT_NEAR(path.At(100).x, bottom.x, 1e-9);
    EXPECT_NEAR(path.At(100).z, bottom.z, 1e-9);
}

// Between stations the point lies on the arc: building from vertical to 30 degrees
// towards the east over 100 units is a circle of radius 100 / (30 degrees in radians),
// on which the point at arc length s is R(1 - cos(s/R)) east and R sin(s/R) down.
TEST(HolePath, PointBetweenStationsLiesOnTheArc)
{
    HolePath path({0, 0, 0}, {{0, 90, 0}, {100, 90, 30}});
    const double dogleg = 30 * 3.1415926 / 180;
    const double radius = 100 / dogleg;
    for (double s : {0.0, 10.0, 37.5, 50.0, 99.0, 100.0}) {
        Point3D p = path.At(s);
        EXPECT_NEAR(p.x, radius * (1 - std::cos(s / radius)), 1e-9) << s;
        EXPECT_NEAR(p.y, 0, 1e-6) << s; // cos of 90 degrees with the shortened pi is 2.7e-8
        EXPECT_NEAR(p.z, -radius * std::sin(s / radius), 1e-9) << s;
    }
}

TEST(HolePath, BelowTheDeepestStationGoesOnStraight)
{
    HolePath path({0, 0, 100}, {{0, 90, 0}, {10, 90, 0}}); // vertical
    Point3D p = path.At(25);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(p.z, 75, 1e-9);
}

TEST(HolePath, SurveyedPositionsAreInterpolatedStraight)
{
    HolePath path({{0, 0, 0}, {10, 0, 0}}, {{5, 5, 100}, {6, 8, 90}});
    Point3D p = path.At(5);
    EXPECT_DOUBLE_EQ(p.x, 5.5);
    EXPECT_DOUBLE_EQ(p.y, 6.5);
    EXPECT_DOUBLE_EQ(p.z, 95);
}

} // namespace
} // namespace lodestat::cli
