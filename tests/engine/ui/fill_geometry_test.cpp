/*
 * Checks the triangles BuildFill makes for a partly filled unit square. Each table row compares
 * the summed area with the expected one and then tries a point that should be filled and one that
 * should not. The points are needed because the area alone cannot tell a fill from one that starts
 * at another side or turns the other way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/FillGeometry.h"

using namespace eng;

namespace {
float Cross(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Takes absolute values, so winding does not matter; overlapping triangles count twice and show up
// as too much area.
float Area(const std::vector<Vec2>& t) {
    float a = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) a += std::fabs(Cross(t[i], t[i + 1], t[i + 2])) / 2;
    return a;
}

bool Covers(const std::vector<Vec2>& t, Vec2 p) {
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float d1 = Cross(t[i], t[i + 1], p), d2 = Cross(t[i + 1], t[i + 2], p), d3 = Cross(t[i + 2], t[i], p);
        // A point is outside a triangle when the signs disagree. Zero agrees with both, so points
        // on an edge count as covered.
        const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos)) return true;
    }
    return false;
}
}  // namespace

TEST(FillGeometry, CutsTheUnitSquareByMethodOriginAndDirection) {
    struct Case {
        const char* what;
        FillMethod method;
        int origin;
        bool clockwise;
        float amount, area;
        Vec2 in, out;
    } cases[] = {
        {"left third", FillMethod::Horizontal, 0, true, 0.3f, 0.3f, {0.2f, 0.5f}, {0.4f, 0.5f}},
        {"from the right", FillMethod::Horizontal, 1, true, 0.3f, 0.3f, {0.8f, 0.5f}, {0.6f, 0.5f}},
        {"from the top", FillMethod::Vertical, 1, true, 0.25f, 0.25f, {0.5f, 0.9f}, {0.5f, 0.7f}},
        {"radial quarter from top, clockwise",
         FillMethod::Radial360,
         2,
         true,
         0.25f,
         0.25f,
         {0.75f, 0.75f},
         {0.25f, 0.75f}},
        {"radial quarter from top, counter",
         FillMethod::Radial360,
         2,
         false,
         0.25f,
         0.25f,
         {0.25f, 0.75f},
         {0.75f, 0.75f}},
        {"radial eighth to the corner", FillMethod::Radial360, 2, true, 0.125f, 0.125f, {0.6f, 0.9f}, {0.9f, 0.6f}},
        {"radial half from bottom", FillMethod::Radial360, 0, true, 0.5f, 0.5f, {0.2f, 0.5f}, {0.8f, 0.5f}},
        {"radial three quarters", FillMethod::Radial360, 1, false, 0.75f, 0.75f, {0.25f, 0.25f}, {0.75f, 0.25f}},
        {"radial full", FillMethod::Radial360, 3, true, 1, 1, {0.95f, 0.05f}, {2, 2}},
        {"empty", FillMethod::Radial360, 0, true, 0, 0, {2, 2}, {0.5f, 0.5f}},
    };
    // Reused for all rows, so BuildFill has to replace the old contents.
    std::vector<Vec2> t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildFill(c.method, c.origin, c.clockwise, c.amount, t);
        // The radial amounts are multiples of an eighth, where the share of the turn equals the
        // share of the area: 45 degrees from the top ends in the corner and cuts a triangle of 0.5
        // * 0.5 / 2 = 0.125.
        EXPECT_NEAR(Area(t), c.area, 1e-4f);
        // An x of 2 marks a row without a filled point.
        if (c.in.x <= 1) {
            EXPECT_TRUE(Covers(t, c.in));
        }
        if (c.amount > 0) {
            EXPECT_FALSE(Covers(t, c.out));
        }
    }
}
