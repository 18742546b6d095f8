/*
 * Checks two ways of rounding a rectangle to whole pixels against one table: one rounds the near
 * and far edges and takes the size between them, the other rounds position and size separately.
 */
#include <gtest/gtest.h>
#include "Runtime/IMGUI/GUIPixelSnap.h"

TEST(GUIPixelSnap, EdgesAndPartsRoundOnTheirOwn)
{
    struct Case
    {
        Rectf given;
        Rectf edges, parts;
    };
    // In the fourth row the far edge, 2.6 + 0.8 = 3.4, rounds to 3 like the near one, leaving a
    // width of 0, while 0.8 rounded by itself gives 1.
    const Case cases[] = {
        {Rectf(0, 0, 10, 20), Rectf(0, 0, 10, 20), Rectf(0, 0, 10, 20)},
        // Halves go up; the far edge is rounded where it lies, not from the rounded size.
        {Rectf(0.5f, 1.5f, 2.0f, 2.0f), Rectf(1, 2, 2, 2), Rectf(1, 2, 2, 2)},
        {Rectf(0.4f, 0.4f, 1.2f, 1.2f), Rectf(0, 0, 2, 2), Rectf(0, 0, 1, 1)},
        {Rectf(2.6f, 2.6f, 0.8f, 0.8f), Rectf(3, 3, 0, 0), Rectf(3, 3, 1, 1)},
        {Rectf(-1.5f, -0.6f, 3.0f, 1.0f), Rectf(-1, -1, 3, 1), Rectf(-1, -1, 3, 1)},
    };
    for (const Case& c : cases)
    {
        const Rectf edges = SnapRectEdges(c.given);
        const Rectf parts = SnapRectParts(c.given);
        EXPECT_EQ(edges.x, c.edges.x) << c.given.x;
        EXPECT_EQ(edges.y, c.edges.y) << c.given.y;
        EXPECT_EQ(edges.width, c.edges.width) << c.given.x << " " << c.given.width;
        EXPECT_EQ(edges.height, c.edges.height) << c.given.y << " " << c.given.height;
        EXPECT_EQ(parts.x, c.parts.x) << c.given.x;
        EXPECT_EQ(parts.y, c.parts.y) << c.given.y;
        EXPECT_EQ(parts.width, c.parts.width) << c.given.width;
        EXPECT_EQ(parts.height, c.parts.height) << c.given.height;
    }
}
