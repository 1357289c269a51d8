// Node creation, placement, limits, links and deletion, and the safety of the current-node
// pointers when their node goes away.
#include <gtest/gtest.h>
#include <string.h>
#include <math.h>
#include <set>
#include <thread>
#include <vector>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "scene/tag.h"
#include "scene/node_id_map.h"
#include "core/frame.h"

// Drives node creation, placement, child limits, linking, deletion and selection against a scene
// that the base fixture supplies, reading results straight from the map, the nodes and the
// captured log. Expected ids and root slots are absolute: the first node a test makes has id 34
// and the first user root takes slot 4, after four fixed roots. A change to what the starting
// scene holds therefore shifts many expectations at once. Log text is compared exactly in many
// places, and per-frame line limits carry over between calls within one test, so the order of the
// calls matters.
class NodeTest : public NPdataTest {
protected:
	// Plain array access without a range check. Slots 0 to 3 are the fixed roots; the tests use 1
	// for cameras, 2 for the grid and 3 for HUD items.
	NPnode* root(int i) { return data->map.nodeRoot[i]; }
};

TEST_F(NodeTest, NewPinDefaults)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(pin, nullptr);
	EXPECT_EQ(pin->id, 34);
	EXPECT_EQ(pin->color_index, 0);
	EXPECT_EQ(pin->color.r, 50);
	EXPECT_EQ(pin->color.g, 101);
	EXPECT_EQ(pin->color.b, 101);
	EXPECT_EQ(pin->color.a, 255);
	EXPECT_EQ(pin->size, 420);
	EXPECT_EQ(pin->samples, 1);
	EXPECT_EQ(pin->segments.x, 16);
	EXPECT_EQ(pin->segments.y, 16);
	EXPECT_EQ(pin->segments.z, 0);
	EXPECT_FLOAT_EQ(pin->ratio, 0.1f);
	EXPECT_FLOAT_EQ(pin->line_width, 1.0f);
	EXPECT_EQ(pin->topo, kNPtopoPin);
	EXPECT_EQ(pin->geometry, kNPgeoPin);
	EXPECT_FLOAT_EQ(pin->tag_offset.z, 5.5f);
	// A nonzero trigger_lo switches on the lower limit for that axis, so a moving pin is held at
	// set_lo.z; the grid below starts with that limit off.
	EXPECT_EQ(pin->trigger_lo.z, 1);
	EXPECT_FLOAT_EQ(pin->world.z, 5.0f);
	ASSERT_NE(pin->data, nullptr);
	EXPECT_FLOAT_EQ(((NPpin*)pin->data)->outer_radius, 1.0f);
	EXPECT_EQ(pin->childTable, nullptr) << "a node without children has no child table";
	ASSERT_NE(pin->tag, nullptr);
	EXPECT_STREQ(pin->tag->title, "id: 34");
	// The id table is indexed by the id itself; deletion tests look for null in the same slots.
	EXPECT_EQ(data->map.nodeID[34], pin);

	NPnode* grid = npNodeNew(data, nullptr, kNPnodeGrid);
	EXPECT_EQ(grid->trigger_lo.z, 0) << "a grid may sink below z = 0";
	EXPECT_EQ(grid->color.a, 150);
	EXPECT_EQ(grid->segments.x, 12);
	NPnode* link = npNodeNew(data, pin, kNPnodeLink);
	EXPECT_EQ(link->geometry, kNPgeoCylinder);
	EXPECT_FLOAT_EQ(link->tag_offset.z, 0.0f);
}

// Pins share one record of the pin defaults: deleting pins leaves it to the others.
TEST_F(NodeTest, PinsShareTheirDefaultsRecord)
{
	NPnode* a = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* b = npNodeNew(data, a, kNPnodePin);
	ASSERT_NE(b, nullptr);
	// Addresses are compared, not contents: an equal copy of the defaults would fail here.
	EXPECT_EQ(a->data, &kNPpinDefaults);
	EXPECT_EQ(b->data, &kNPpinDefaults);
	// b is a child of a, so this one call deletes both pins that point at the shared record.
	logOf([&] { npNodeDelete(data, a); });
	// Frees whatever the delete has parked, so the checks below run after the nodes' memory is
	// gone and would notice the record going with it.
	npNodeFreeRetired(data);
	NPnode* c = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->data, &kNPpinDefaults);
	EXPECT_EQ(kNPpinDefaults.stacks, 16);
	EXPECT_FLOAT_EQ(kNPpinDefaults.scale_tex.y, 1.0f);
}

// A child list keeps its order across its segments while children are taken out at the
// start, on a segment's edge and at the end, as a walk and the index both read it.
TEST_F(NodeTest, ChildListKeepsOrderAcrossSegments)
{
	NPnode* parent = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(parent, nullptr);
	std::vector<NPnode*> kids, out;
	for (int i = 0; i < 40; i++) kids.push_back(npNodeNew(data, parent, kNPnodePin));
	// The positions run from high to low, so each removal leaves the later ones unshifted: the
	// children made as 39, 4, 3 and 0 go, and 36 stay in order.
	for (int at : {39, 4, 3, 0}) {
		ASSERT_TRUE(npNodeChildTakeOut(parent, kids[(size_t)at]));
		out.push_back(kids[(size_t)at]);
		kids.erase(kids.begin() + at);
	}
	// A node that is not in the list is answered with false; the count check that follows shows
	// that nothing was removed.
	EXPECT_FALSE(npNodeChildTakeOut(parent, parent));
	ASSERT_EQ(npNodeChildCount(parent), (int)kids.size());
	std::vector<NPnode*> walked;
	npNodeEachChild(parent, [&](NPnode* child) { walked.push_back(child); });
	EXPECT_EQ(walked, kids);
	for (size_t i = 0; i < kids.size(); i++) EXPECT_EQ(npNodeChild(parent, (int)i), kids[i]);
	EXPECT_EQ(npNodeChild(parent, (int)kids.size()), nullptr);
	// back at the end, so the scene frees them with their parent
	for (NPnode* kid : out) ASSERT_TRUE(npNodeChildAppend(parent, kid));
	// The 36 kept children fill 0 to 35 and the four returned ones 36 to 39, so the last slot
	// holds the child that was first at the start.
	EXPECT_EQ(npNodeChild(parent, 39), out.back());
}

// Types 2 to 4 come only from tables; each still gets its record, with the id, the type,
// the defaults and its own size.
TEST_F(NodeTest, TypesTwoToFourGetTheirRecords)
{
	NPnode* parent = nullptr;
	logOf([&] { parent = npNodeNew(data, nullptr, kNPnodePin); });
	ASSERT_NE(parent, nullptr);
	NPnode* nodes[3] = {};
	logOf([&] {
		// Relies on the three type constants being consecutive, as type - kNPnodeType2 is the
		// index into the array of three.
		for (int type = kNPnodeType2; type <= kNPnodeType4; type++)
			nodes[type - kNPnodeType2] = npNodeNew(data, parent, type);
	});
	for (int type = kNPnodeType2; type <= kNPnodeType4; type++) {
		SCOPED_TRACE(type);
		NPnode* node = nodes[type - kNPnodeType2];
		ASSERT_NE(node, nullptr);
		ASSERT_NE(node->data, nullptr);
		// All three records begin with two 32-bit integers, the id and then the type, so one cast
		// serves for each of them before the type-specific checks.
		EXPECT_EQ(((int32_t*)node->data)[0], node->id);
		EXPECT_EQ(((int32_t*)node->data)[1], type);
	}
	const NPtype2* two = (const NPtype2*)nodes[0]->data;
	EXPECT_EQ(two->size, (int32_t)sizeof(NPtype2));
	EXPECT_EQ(two->format, 3);
	EXPECT_EQ(two->interlaced, 0);
	EXPECT_EQ(two->stereo_3d, 0);
	// Agrees with the width and height below: 1280 / 720 = 1.77778.
	EXPECT_FLOAT_EQ(two->aspect_ratio, 1.77778f);
	EXPECT_FLOAT_EQ(two->fps, 59.97f);
	EXPECT_EQ(two->color_space, 1);
	EXPECT_EQ(two->width, 1280);
	EXPECT_EQ(two->height, 720);
	EXPECT_FLOAT_EQ(two->reserved1, 1.0f);
	EXPECT_FLOAT_EQ(two->reserved2, 1.0f);
	EXPECT_EQ(two->zero1, 0);
	EXPECT_FLOAT_EQ(two->reserved3, 1.0f);
	for (int i = 0; i < 5; i++) EXPECT_EQ(two->zero2[i], 0) << i;
	for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(two->reserved4[i], 1.0f) << i;
	const NPtype3* three = (const NPtype3*)nodes[1]->data;
	EXPECT_EQ(three->size, (int32_t)sizeof(NPtype3));
	for (int i = 0; i < 6; i++) EXPECT_EQ(three->v[i], 0) << i;
	const NPtype4* four = (const NPtype4*)nodes[2]->data;
	EXPECT_EQ(four->size, (int32_t)sizeof(NPtype4));
	for (int i = 0; i < 4; i++) EXPECT_EQ(four->v[i], 0) << i;
}

TEST_F(NodeTest, PaletteIndexWraps)
{
	// The palette wraps at 20 in both directions. In C++ -21 % 20 is -1, which would index before
	// the palette, so 19 is wanted; 45 leaves 5.
	struct Case { int in, out; } cases[] = {{0, 0}, {19, 19}, {20, 0}, {-1, 19}, {-21, 19}, {45, 5}};
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	// A value unlike the default 255, so an alpha rewritten from the defaults would be noticed.
	pin->color.a = 77;
	for (auto c : cases) {
		npSetPaletteColor(pin, c.in);
		EXPECT_EQ(pin->color_index, c.out) << c.in;
		EXPECT_EQ(pin->color.r, kNPpalette[c.out].r);
		EXPECT_EQ(pin->color.b, kNPpalette[c.out].b);
		EXPECT_EQ(pin->color.a, 77) << "alpha stays";
	}
}

TEST_F(NodeTest, TagOffsetByTopologyAndGeometry)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	// Neither field decides alone. A rod topology gives 10 even with cube geometry, while a cube
	// topology gives y = 1.5 with torus geometry and z = 1 with cube geometry.
	struct Case { int topo, geometry; float y, z; } cases[] = {
		{kNPtopoRod, kNPgeoCube, 0, 10}, {kNPtopoTorus, kNPgeoTorus, 1.5f, 0},
		{kNPtopoCube, kNPgeoTorusWire, 1.5f, 0}, {kNPtopoPin, kNPgeoPinWire, 0, 5.5f},
		{kNPtopoCube, kNPgeoCube, 0, 1}};
	for (auto c : cases) {
		pin->topo = c.topo;
		pin->geometry = c.geometry;
		// The fields above are assigned directly, so the offset has to be recomputed by hand after
		// each change.
		npUpdateTagOffset(pin);
		EXPECT_FLOAT_EQ(pin->tag_offset.y, c.y);
		EXPECT_FLOAT_EQ(pin->tag_offset.z, c.z);
	}
	NPnode* grid = npNodeNew(data, nullptr, kNPnodeGrid);
	EXPECT_FLOAT_EQ(grid->tag_offset.z, 0.0f);
}

TEST_F(NodeTest, CameraPresets)
{
	NPnode* cam = npNodeChild(root(1), 0);
	// Preset 7 shares its position and rotate.x with preset 0 and differs only in rotate.y, 15
	// against 30.
	struct Case { int preset; float tx, ty, tz, rx, ry; } cases[] = {
		{0, -27, -25, 9, 75, 30}, {1, -0.5f, 0, 571.75f, 0, 0}, {2, 0, -90, 7, 90, 0},
		{3, 85, 0, 7, 90, -90}, {7, -27, -25, 9, 75, 15}};
	for (auto c : cases) {
		((NPcamera*)cam->data)->fov = 90.0f;
		// The field of view was set to 90 just before, so the 35 checked below can only come from
		// this call, on each pass.
		npSetCamPreset(cam, c.preset);
		EXPECT_FLOAT_EQ(cam->translate.x, c.tx);
		EXPECT_FLOAT_EQ(cam->translate.y, c.ty);
		EXPECT_FLOAT_EQ(cam->translate.z, c.tz);
		EXPECT_FLOAT_EQ(cam->rotate.x, c.rx);
		EXPECT_FLOAT_EQ(cam->rotate.y, c.ry);
		EXPECT_FLOAT_EQ(((NPcamera*)cam->data)->fov, 35.0f) << "the record is re-initialised";
	}
}

TEST_F(NodeTest, RootPinsFollowTheSquareSpiral)
{
	// Cells 7.5 apart, starting at the origin: one step right, one up, two left, two down, two
	// right. The tenth cell, (15, -7.5), is the first one of the next ring.
	const float expected[][2] = {{0, 0}, {7.5f, 0}, {7.5f, 7.5f}, {0, 7.5f}, {-7.5f, 7.5f},
		{-7.5f, 0}, {-7.5f, -7.5f}, {0, -7.5f}, {7.5f, -7.5f}, {15, -7.5f}};
	// Each pass adds one more root, so the n-th pin must land on the n-th cell; this holds only
	// while no other user root exists.
	for (auto& e : expected) {
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		EXPECT_FLOAT_EQ(pin->translate.x, e[0]);
		EXPECT_FLOAT_EQ(pin->translate.y, e[1]);
		EXPECT_FLOAT_EQ(pin->translate.z, 0.0f);
	}
	EXPECT_EQ(data->map.nodeRoot[4]->id, 34);
	// 49 x 25 cells: the last one is a corner cell, the ones after it fall back to the origin
	float x, y;
	// Cells count from 0, so 1224 is the last of the 1225.
	npSpiralPosition(1224, 1.0f, &x, &y);
	EXPECT_TRUE(x != 0.0f || y != 0.0f);
	// With a spacing of 1, 49 columns centred on the origin reach (49 - 1) / 2 = 24 to each side,
	// and 25 rows reach 12.
	EXPECT_LE(fabsf(x), 24.0f);
	EXPECT_LE(fabsf(y), 12.0f);
	npSpiralPosition(1225, 7.5f, &x, &y);
	EXPECT_FLOAT_EQ(x, 0.0f);
	EXPECT_FLOAT_EQ(y, 0.0f);
	// every counted cell is distinct
	std::set<std::pair<int, int>> seen;
	for (int n = 0; n < 1225; n++) {
		npSpiralPosition(n, 1.0f, &x, &y);
		// A spacing of 1 gives whole-number coordinates, so the casts lose nothing and the pairs
		// can be compared exactly.
		seen.insert({(int)x, (int)y});
	}
	// A repeated cell, or an index that fell back to the origin too early, would make the set
	// smaller.
	EXPECT_EQ(seen.size(), 1225u);
}

TEST_F(NodeTest, ChildPinsRingTheParent)
{
	NPnode* parent = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* first = npNodeNew(data, parent, kNPnodePin);
	EXPECT_FLOAT_EQ(first->translate.x, 0.0f);
	EXPECT_FLOAT_EQ(first->translate.y, 0.0f);
	EXPECT_EQ(first->topo, kNPtopoTorus) << "children of a pin become tori";
	EXPECT_EQ(first->geometry, kNPgeoTorus);
	EXPECT_EQ(first->branch_level, 1);
	NPnode* second = npNodeNew(data, parent, kNPnodePin);
	EXPECT_FLOAT_EQ(second->translate.x, -15.0f);
	// Brings the total to 25. Children are 15 apart, so 24 steps make a full 360 turn and child 24
	// starts the next row, 15 higher.
	for (int i = 3; i <= 25; i++) npNodeNew(data, parent, kNPnodePin);
	NPnode* c25 = npNodeChild(parent, 24);
	EXPECT_FLOAT_EQ(c25->translate.x, 0.0f) << "-360 wraps to 0";
	EXPECT_FLOAT_EQ(c25->translate.y, 15.0f);
	EXPECT_EQ(parent->child_count, 25);
	// child_index points at the newest child, which is one less than the count.
	EXPECT_EQ(parent->child_index, 24);
	while (parent->child_count < 146) npNodeNew(data, parent, kNPnodePin);
	// The total of -2160 is exactly six turns of 360, and the integer division 144 / 24 = 6 gives
	// 75 - 90 for y.
	NPnode* c146 = npNodeChild(parent, 145);
	// x = 145 * -15 + 15 = -2160 -> wrapped to 0; y = 75 - (144 / 24) * 15 = -15
	EXPECT_FLOAT_EQ(c146->translate.x, 0.0f);
	EXPECT_FLOAT_EQ(c146->translate.y, -15.0f);

	NPnode* gridPin = npNodeNew(data, nullptr, kNPnodePin);
	// Changed before any child is made, because a child's place and shape are chosen from the
	// parent's topology at creation.
	gridPin->topo = kNPtopoGrid;
	NPnode* g1 = npNodeNew(data, gridPin, kNPnodePin);
	NPnode* g2 = npNodeNew(data, gridPin, kNPnodePin);
	// The two children take the places of cells 1 and 2 of the root spiral at a spacing of 1; the
	// origin is not used.
	EXPECT_FLOAT_EQ(g1->translate.x, 1.0f);
	EXPECT_FLOAT_EQ(g1->translate.y, 0.0f);
	EXPECT_FLOAT_EQ(g2->translate.x, 1.0f);
	EXPECT_FLOAT_EQ(g2->translate.y, 1.0f);
	EXPECT_EQ(g1->topo, kNPtopoPin) << "children of a grid topology keep their shape";
}

TEST_F(NodeTest, SubGridsTurnToCubeFaces)
{
	NPnode* grid = root(2);
	// Rows are in creation order, rotation first and then translation. The first two grids turn
	// but stay at the centre, the next six sit 90 out along each axis in both directions, and the
	// ninth gets neither turn nor offset.
	struct Case { float rx, ry, rz, tx, ty, tz; } faces[] = {
		{90, 90, 180, 0, 0, 0}, {90, 0, 180, 0, 0, 0}, {90, 90, 180, 90, 0, 0},
		{90, 90, 180, -90, 0, 0}, {90, 0, 180, 0, 90, 0}, {90, 0, 180, 0, -90, 0},
		{0, 0, 0, 0, 0, 90}, {0, 0, 0, 0, 0, -90}, {0, 0, 0, 0, 0, 0}};
	for (auto& f : faces) {
		NPnode* sub = npNodeNew(data, grid, kNPnodeGrid);
		ASSERT_NE(sub, nullptr);
		EXPECT_FLOAT_EQ(sub->rotate.x, f.rx);
		EXPECT_FLOAT_EQ(sub->rotate.y, f.ry);
		EXPECT_FLOAT_EQ(sub->rotate.z, f.rz);
		EXPECT_FLOAT_EQ(sub->translate.x, f.tx);
		EXPECT_FLOAT_EQ(sub->translate.y, f.ty);
		EXPECT_FLOAT_EQ(sub->translate.z, f.tz);
	}
}

TEST_F(NodeTest, ChildLimitRefusesTheNextChild)
{
	NPnode* parent = npNodeNew(data, nullptr, kNPnodePin);
	for (int i = 0; i < kNPnodeChildMax; i++) ASSERT_NE(npNodeNew(data, parent, kNPnodePin), nullptr);
	int count = data->map.nodeCount;
	std::string log = logOf([&] { EXPECT_EQ(npNodeNew(data, parent, kNPnodePin), nullptr); });
	EXPECT_EQ(log, "kNPnodeChildMax Hit: " + std::to_string(kNPnodeChildMax) + " max\n");
	// A refused child must not be counted.
	EXPECT_EQ(data->map.nodeCount, count);
	EXPECT_EQ(parent->child_count, kNPnodeChildMax);
	// every child is still where it was put, across the list's segments
	for (int i = 0; i < kNPnodeChildMax; i++) EXPECT_EQ(npNodeChild(parent, i)->parent, parent);

	NPnode* other = npNodeNew(data, nullptr, kNPnodePin);
	log = logOf([&] {
		for (int i = 0; i < 10; i++) EXPECT_FALSE(npNodeAttach(parent, other, data));
	});
	// Ten attempts fall in one frame, as nothing resets the frame's warning counter between them.
	EXPECT_EQ(npTestCount(log, "warn 2828 - Cannot attach, parent kNPnodeChildMax limit\n"), 6)
		<< "at most six attach warnings a frame";
	// The null error still prints although the six limit warnings of this frame are used up.
	log = logOf([&] { EXPECT_FALSE(npNodeAttach(nullptr, other, data)); });
	EXPECT_EQ(log, "err 2827 - Cannot attach NULL node\n");
}

// A table that lists thousands of children for one parent used to print a line for each
// refused child until the message queue overflowed.
static const std::string hit = "kNPnodeChildMax Hit: " + std::to_string(kNPnodeChildMax) + " max\n";

TEST_F(NodeTest, RefusalsAtTheChildLimitPrintAFewLinesAndOneSummary)
{
	NPnode* parent = npNodeNew(data, nullptr, kNPnodePin);
	for (int i = 0; i < kNPnodeChildMax; i++) ASSERT_NE(npNodeNew(data, parent, kNPnodePin), nullptr);
	// All these refusals come in one burst with no summary between them; the number assumes that
	// the limit is below 10000.
	const int refused = 10000 - kNPnodeChildMax;
	std::string log = logOf([&] {
		for (int i = 0; i < refused; i++) EXPECT_EQ(npNodeNew(data, parent, kNPnodePin), nullptr);
	});
	EXPECT_EQ(npTestCount(log, hit), 6) << log.substr(0, 2000);
	EXPECT_EQ(log.find("WARNING 8888"), std::string::npos) << "the message queue overflowed";
	// The call returns the number of refusals since the last summary and starts the count again,
	// which is why the second call gives 0 and prints nothing.
	log = logOf([&] { EXPECT_EQ(npNodeLimitSummary(data), refused); });
	EXPECT_EQ(log, "warn 2861 - kNPnodeChildMax Hit: " + std::to_string(refused)
		+ " children refused, " + std::to_string(kNPnodeChildMax) + " max\n");
	log = logOf([&] { EXPECT_EQ(npNodeLimitSummary(data), 0); });
	EXPECT_EQ(log, "") << "the burst is over";

	// a burst short enough to be printed whole needs no summary
	log = logOf([&] {
		// These lines appear only because the earlier summary also renewed the six-line allowance.
		// Three stay within it, so the next call returns 3 but adds no text.
		for (int i = 0; i < 3; i++) npNodeNew(data, parent, kNPnodePin);
		EXPECT_EQ(npNodeLimitSummary(data), 3);
	});
	EXPECT_EQ(log, hit + hit + hit);

	// attachments: six lines a frame as before, and no more in the frames after
	NPnode* other = npNodeNew(data, nullptr, kNPnodePin);
	// Setting warnLimitCount to 0 stands for a new frame. Thirty attempts in three frames still
	// give six lines, so the burst has a limit of its own beside the per-frame one.
	log = logOf([&] {
		for (int frame = 0; frame < 3; frame++) {
			data->io.warnLimitCount = 0;
			for (int i = 0; i < 10; i++) EXPECT_FALSE(npNodeAttach(parent, other, data));
		}
	});
	EXPECT_EQ(npTestCount(log, "warn 2828 - Cannot attach, parent kNPnodeChildMax limit\n"), 6) << log;
	log = logOf([&] { EXPECT_EQ(npNodeLimitSummary(data), 30); });
	EXPECT_EQ(log, "warn 2862 - Cannot attach 30 nodes, parent kNPnodeChildMax limit\n");
}

// Rows of a table: the loader thread's refusals wait for the load to end, then the frame
// sums them up.
TEST_F(NodeTest, TheFrameSumsUpRefusalsOnceTheLoadIsOver)
{
	const int rows = 10000;
	std::string log = logOf([&] {
		// The order matters: clear the sort state, mark the file as loading, add the rows, then
		// link them. The rows from id 11 on name row 10 as their parent.
		npMapSortReset(data);
		npFileSetLoading(&data->io.file, 1);
		// An ASSERT inside the lambda returns from the lambda only; the check on the parent
		// further down is what stops the test.
		ASSERT_NE(npMapNodeAdd(data, 0, 10, kNPnodePin, 0, 36), nullptr);
		for (int id = 11; id < 11 + rows; id++) npMapNodeAdd(data, 1, id, kNPnodePin, 10, 36);
		npMapSortLink(data);
	});
	EXPECT_EQ(npTestCount(log, hit), 6) << log.substr(0, 2000);
	// Row 10 is the only top-level row, so it holds the first user root slot.
	NPnode* parent = data->map.nodeRoot[kNPnodeRootUser];
	ASSERT_NE(parent, nullptr);
	EXPECT_EQ(parent->child_count, kNPnodeChildMax);
	// This frame must hold the summary back without losing the count, since the full number is
	// expected once loading is off.
	log = logOf([&] { npFrameUpdate(data); });
	EXPECT_EQ(log.find("warn 2861"), std::string::npos) << "the table is still loading";
	npFileSetLoading(&data->io.file, 0);
	log = logOf([&] { npFrameUpdate(data); });
	std::string summary = "warn 2861 - kNPnodeChildMax Hit: "
		+ std::to_string(rows - kNPnodeChildMax) + " children refused, " + std::to_string(kNPnodeChildMax) + " max\n";
	EXPECT_EQ(npTestCount(log, summary), 1) << log;
	log = logOf([&] { npFrameUpdate(data); });
	EXPECT_EQ(log.find("warn 2861"), std::string::npos) << "summed up once";
}

TEST_F(NodeTest, DeletingATreeReportsAndCounts)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* kids[3];
	for (auto& k : kids) k = npNodeNew(data, pin, kNPnodePin);
	// Makes the pin current, so that its deletion has to move the current-node pointers.
	npSelectNode(pin, data);
	int count = data->map.nodeCount;
	std::string log = logOf([&] { npNodeDelete(data, pin); });
	char line[128];
	EXPECT_NE(log.find("id: 34   childCount: 3\n"), std::string::npos) << log;
	for (int i = 0; i < 3; i++) {
		snprintf(line, sizeof(line), "Delete Child id: %d   parent id: 34\n", 35 + i);
		EXPECT_NE(log.find(line), std::string::npos) << log;
		snprintf(line, sizeof(line), "id: %d   childCount: 0\n", 35 + i);
		EXPECT_NE(log.find(line), std::string::npos) << log;
	}
	// Four nodes go but only three such lines appear. The text "Delete Child id: " does not
	// contain this search string, so those lines are not counted.
	EXPECT_EQ(npTestCount(log, "Delete id: "), 3) << "at most three delete reports a frame";
	EXPECT_EQ(data->map.nodeCount, count - 4);
	EXPECT_EQ(data->map.nodeRootCount, 4);
	// With no user root left there is no pin to fall back on, and the selection goes to the camera
	// root.
	EXPECT_EQ(data->map.currentPin, nullptr);
	EXPECT_EQ(data->map.currentNode, root(1));
	EXPECT_EQ(data->map.currentCam, root(1));
	for (int id = 34; id <= 37; id++) EXPECT_EQ(data->map.nodeID[id], nullptr);
}

// A tree of hundreds of nodes shows the first lines of its delete and counts the rest.
TEST_F(NodeTest, DeletingALargeTreeSummarisesItsLines)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	const int children = 300;
	for (int i = 0; i < children; i++) ASSERT_NE(npNodeNew(data, pin, kNPnodePin), nullptr);
	int count = data->map.nodeCount;
	int id = pin->id;
	std::string log = logOf([&] { npNodeDelete(data, pin); });
	EXPECT_EQ(data->map.nodeCount, count - children - 1);
	// one line for the root, two for each child
	int lines = 1 + 2 * children;
	// The 16 lines are shared by both kinds of report. With 300 children there are 601, so the
	// closing line must speak of 585 more.
	EXPECT_LE(npTestCount(log, "Delete Child id: ") + npTestCount(log, "childCount: "), 16) << log;
	EXPECT_NE(log.find("Delete id: " + std::to_string(id) + "  " + std::to_string(lines - 16)
		+ " more lines of its subtree not shown\n"), std::string::npos) << log;
}

// Each node goes after its subtree, first child first; a link is deleted without its far
// end, and a child that refuses deletion only leaves its parent's list.
TEST_F(NodeTest, DeletingADeeperTreeReportsInDepthFirstOrder)
{
	NPnode* r = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* other = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* a = npNodeNew(data, r, kNPnodePin);
	NPnode* b = npNodeNew(data, r, kNPnodePin);
	NPnode* a1 = npNodeNew(data, a, kNPnodePin);
	NPnode* a2 = npNodeNew(data, a, kNPnodePin);
	NPnode* hud = npNodeNew(data, b, kNPnodeHUD);
	NPnode* c = npNodeNew(data, b, kNPnodePin);
	// The link hangs under a2 and reaches over to other, which lies outside the tree being
	// deleted.
	NPnode* link = npNodeNewLink(other, data, a2);
	ASSERT_TRUE(r && other && a && b && a1 && a2 && hud && c && link);
	int count = data->map.nodeCount;
	// Points the root index at the slot of r, the first user root; other, made after it, holds the
	// next one.
	data->map.nodeRootIndex = kNPnodeRootUser;
	data->io.warnLimitCount = -100;	// every delete report, not only three
	auto id = [](NPnode* n) { return std::to_string(n->id); };
	auto remove = [&](NPnode* n, int children) {
		return "id: " + id(n) + "   childCount: " + std::to_string(children) + "\n";
	};
	auto child = [&](NPnode* n, NPnode* parent) {
		return "Delete Child id: " + id(n) + "   parent id: " + id(parent) + "\n";
	};
	auto gone = [&](NPnode* n) { return "Delete id: " + id(n) + "\n"; };
	// Built before the delete because the helpers read ids from nodes that will be gone. Each node
	// announces itself, handles its children and then reports its own end; the link goes straight
	// from its child line to its end, and r has no child line.
	std::string want = remove(r, 2) + child(a, r) + remove(a, 2) + child(a1, a) + remove(a1, 0)
		+ gone(a1) + child(a2, a) + remove(a2, 1) + child(link, a2) + gone(link) + gone(a2)
		+ gone(a) + child(b, r) + remove(b, 2) + child(hud, b) + "err 8553 - HUD id: " + id(hud)
		+ "  hudType: 0 Locked - Delete Disabled\n" + child(c, b) + remove(c, 0) + gone(c)
		+ gone(b) + gone(r);
	std::string log = logOf([&] { npNodeDelete(data, r); });
	std::string lines;
	for (const std::string& line : npTestSplit(log, '\n')) {	// the selection is another test's
		// The selection text can follow on the same line as a delete report, so only the tail is
		// cut off and the report is kept.
		size_t select = line.find("  Select id:");
		lines += (select == std::string::npos ? line : line.substr(0, select)) + "\n";
	}
	EXPECT_EQ(lines, want);
	// The seven are r, a, a1, a2, the link, b and c.
	EXPECT_EQ(data->map.nodeCount, count - 7) << "all but the HUD item";
	EXPECT_EQ(other->child_count, 0) << "the link left its far end";
	EXPECT_EQ(data->map.nodeID[other->id], other);
	EXPECT_EQ(data->map.nodeID[hud->id], hud) << "the refused child stays, out of every list";
}

TEST_F(NodeTest, FixedRootsAndHudItemsRefuseDeletion)
{
	int count = data->map.nodeCount;
	std::string log = logOf([&] { npNodeDelete(data, root(2)); });
	EXPECT_EQ(log, "Root id: 6  type: 6 Locked - Delete Disabled\n");
	log = logOf([&] { npNodeDelete(data, npNodeChild(root(3), 7)); });
	EXPECT_EQ(log, "err 8553 - HUD id: 15  hudType: 7 Locked - Delete Disabled\n");
	// A null node is reported and otherwise ignored.
	log = logOf([&] { npNodeRemove(1, nullptr, data); });
	EXPECT_EQ(log, "err 8552 - npNodeRemove, NULL node\n");
	EXPECT_EQ(data->map.nodeCount, count);
	EXPECT_EQ(data->map.nodeRootCount, 4);
}

TEST_F(NodeTest, LinksLeaveBothEnds)
{
	NPnode* a = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* b = npNodeNew(data, nullptr, kNPnodePin);
	// The far end comes first and the start node last; the start becomes the link's parent.
	NPnode* link = npNodeNewLink(b, data, a);
	ASSERT_NE(link, nullptr);
	EXPECT_EQ(link->parent, a);
	// The far end sits in the link's child slot 0 while child_count stays 0, so code that goes by
	// the count does not take b for part of the link's subtree.
	EXPECT_EQ(npNodeChild(link, 0), b);
	EXPECT_EQ(link->child_count, 0);
	EXPECT_EQ(a->child_count, 1);
	EXPECT_EQ(b->child_count, 1);
	EXPECT_EQ(npNodeChild(b, 0), link);

	logOf([&] { npNodeDelete(data, link); });
	EXPECT_EQ(a->child_count, 0);
	EXPECT_EQ(b->child_count, 0);
	// The four fixed roots plus a and b: deleting the link takes neither end with it.
	EXPECT_EQ(data->map.nodeRootCount, 6);
	EXPECT_EQ(data->map.currentNode, a) << "the link's start node takes the selection";

	// deleting an end deletes the links that reach it, from the other end too
	NPnode* again = npNodeNewLink(b, data, a);
	ASSERT_NE(again, nullptr);
	// Kept aside because the node itself is deleted along with b.
	int againId = again->id;
	// Slots 0 to 3 are fixed and a has slot 4, so b is in slot 5.
	data->map.nodeRootIndex = 5;
	logOf([&] { npNodeDelete(data, b); });
	EXPECT_EQ(a->child_count, 0);
	EXPECT_EQ(data->map.nodeID[againId], nullptr);
}

TEST_F(NodeTest, SelectionMovesToASurvivor)
{
	NPnode* r1 = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* r2 = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* c1 = npNodeNew(data, r2, kNPnodePin);
	NPnode* c2 = npNodeNew(data, r2, kNPnodePin);
	(void)c1;
	npSelectNode(c2, data);
	logOf([&] { npNodeDelete(data, c2); });
	EXPECT_EQ(data->map.currentNode, c1) << "the sibling at the parent's child_index";
	logOf([&] { npNodeDelete(data, c1); });
	EXPECT_EQ(data->map.currentNode, r2) << "no siblings left: the parent";
	EXPECT_EQ(data->map.nodeRootIndex, 5);
	// Deleting slot 5 leaves the index one past the end, so it steps back to slot 4, which is r1.
	logOf([&] { npNodeDelete(data, r2); });
	EXPECT_EQ(data->map.currentNode, r1) << "past the last root: the last root";
	logOf([&] { npNodeDelete(data, r1); });
	EXPECT_EQ(data->map.currentNode, data->map.currentCam);
	EXPECT_EQ(data->map.currentPin, nullptr);
}

TEST_F(NodeTest, NoMapPointerOutlivesItsNode)
{
	NPnode* r = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* c = npNodeNew(data, r, kNPnodePin);
	NPnode* g = npNodeNew(data, r, kNPnodeGrid);
	NPnode* cam = npNodeNew(data, root(1), kNPnodeCamera);
	// The order leaves g as current grid, c as current pin and cam as current node, with c
	// selected just before cam. Every one of these pointers then has something to lose.
	npSelectNode(g, data);
	npSelectNode(c, data);
	npSelectNode(cam, data);
	// A pointer kept outside the map, which the removal has to clear as well.
	data->io.mouse.linkA = c;
	EXPECT_EQ(data->map.currentGrid, g);
	EXPECT_EQ(data->map.currentPin, c);
	// delete the pin tree while a camera is current: its pin and grid pointers must go
	data->map.nodeRootIndex = 4;
	logOf([&] { npNodeRemove(1, r, data); });
	EXPECT_NE(data->map.currentPin, c);
	EXPECT_NE(data->map.currentGrid, g);
	// The grid pointer falls back to the fixed grid root instead of becoming null.
	EXPECT_EQ(data->map.currentGrid, root(2));
	EXPECT_EQ(data->io.mouse.linkA, nullptr);
	EXPECT_NE(data->map.previousNode, c);
	EXPECT_NE(data->map.previousNode, g);
	logOf([&] { npNodeDelete(data, cam); });
	EXPECT_NE(data->map.currentCam, cam);
	// The new camera was the fourth child of the camera root, so after its removal the last one
	// left is at index 2.
	EXPECT_EQ(data->map.currentCam, npNodeChild(root(1), 2)) << "the sibling camera takes over";
	EXPECT_NE(data->map.currentNode, cam);
	EXPECT_EQ(root(1)->child_count, 3);
}

TEST_F(NodeTest, RemovalOffTheMainThreadWaitsForTheFrame)
{
	NPnode* r = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* c = npNodeNew(data, r, kNPnodePin);
	int count = data->map.nodeCount;
	NPstdoutCapture out;
	out.start();
	std::thread worker([&] { npNodeDelete(data, c); });
	// Joined before anything is checked, so the main thread does not read the map while the worker
	// changes it.
	worker.join();
	out.stop();
	EXPECT_EQ(r->child_count, 0);
	// The node leaves its parent's list and the count at once; only the release of its memory
	// waits.
	EXPECT_EQ(data->map.nodeCount, count - 1);
	EXPECT_NE(data->map.retired, nullptr) << "parked until the main thread frees it";
	npNodeFreeRetired(data);
	EXPECT_EQ(data->map.retired, nullptr);
}

TEST_F(NodeTest, SetNodeElementTakesOnlyTheTexture)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	EXPECT_TRUE(npSetNodeElement(pin, 86, 5, data));
	EXPECT_EQ(pin->texture_id, 5);
	// Element 85 is refused with an error, and the 7 passed with it must not reach texture_id,
	// which keeps the 5 set through element 86.
	std::string log = logOf([&] { EXPECT_FALSE(npSetNodeElement(pin, 85, 7, data)); });
	EXPECT_EQ(log, "err 4486 - unknown node element\n");
	EXPECT_EQ(pin->texture_id, 5);
}
