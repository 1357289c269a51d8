// Read-back colours: only ids inside this build's id table name a node.
#include <gtest/gtest.h>
#include "render/draw.h"

TEST(NPpickId, ColoursPastThisBuildsIdTableNameNoNode)
{
	struct Case {
		uint8_t r, g, b;
		int id;
	} cases[] = {
		{0, 0, 0, 0},
		{0, 0, 1, 1},
		{255, 255, 0, 0},	// pure yellow
		{255, 255, 255, 0},
		{(uint8_t)(kNPnodeMax >> 16), (uint8_t)(kNPnodeMax >> 8), (uint8_t)kNPnodeMax, 0},
		{(uint8_t)((kNPnodeMax - 1) >> 16), (uint8_t)((kNPnodeMax - 1) >> 8), (uint8_t)(kNPnodeMax - 1),
			kNPnodeMax - 1},
	};
	for (const Case& c : cases) {
		const uint8_t rgba[4] = {c.r, c.g, c.b, 255};
		EXPECT_EQ(npIdFromColor(rgba), c.id) << (int)c.r << " " << (int)c.g << " " << (int)c.b;
	}
}
