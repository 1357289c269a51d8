// The whole frame walk over a scene large enough to be shared with the crew, checked node by
// node against a plain one-axis-at-a-time model of the step: every parent shape, limits on
// and off, values on and beyond the wrap bounds, NaN and infinities, zero and negative-zero
// rates, frozen nodes; links between trees; facet lines in walk order; and the shared walk
// against the same frame walked by one thread, output included.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <string.h>
#include <random>
#include <vector>
#include "core/data.h"
#include "scene/node_motion.h"
#include "tests/support.h"

namespace {

float npRefWrap180(float v)
{
	if (v > 180.0f) v -= 360.0f;
	if (v < -180.0f) v += 360.0f;
	return v;
}

// The step as the motion rules state it, written for clarity rather than speed.
void npRefStep(NPnode* n, const NPnode* parent)
{
	if (n->freeze) return;
	if (n->color_shift != 0.0f && parent) {
		int index = n->color_index % kNPpaletteSize;
		n->color_index = index < 0 ? index + kNPpaletteSize : index;
	}
	float t[3] = {n->translate.x + n->translate_rate.x, n->translate.y + n->translate_rate.y,
		n->translate.z + n->translate_rate.z};
	float r[3] = {n->rotate.x + n->rotate_rate.x, n->rotate.y + n->rotate_rate.y,
		n->rotate.z + n->rotate_rate.z};
	float s[3] = {n->scale.x * (1.0f + n->scale_rate.x), n->scale.y * (1.0f + n->scale_rate.y),
		n->scale.z * (1.0f + n->scale_rate.z)};
	const int lo[3] = {n->trigger_lo.x, n->trigger_lo.y, n->trigger_lo.z};
	const int hi[3] = {n->trigger_hi.x, n->trigger_hi.y, n->trigger_hi.z};
	const float setLo[3] = {n->set_lo.x, n->set_lo.y, n->set_lo.z};
	const float setHi[3] = {n->set_hi.x, n->set_hi.y, n->set_hi.z};
	for (int a = 0; a < 3; a++) {
		if (lo[a] && t[a] < setLo[a]) t[a] = setLo[a];
		if (hi[a] && t[a] > setHi[a]) t[a] = setHi[a];
	}
	r[0] = r[0] < 0.0f ? 0.0f : (r[0] > 180.0f ? 180.0f : r[0]);
	if (r[1] > 360.0f) r[1] -= 360.0f;
	if (r[1] < 0.0f) r[1] += 360.0f;
	if (r[2] > 180.0f) r[2] -= 360.0f;
	if (r[2] < -180.0f) r[2] += 360.0f;
	if (parent) {
		int P = parent->topo, own = n->topo;
		int& f = n->facet;
		if (P == kNPtopoCube || P == kNPtopoZCube) {
			if (t[0] > 180.0f) {
				t[0] -= 360.0f;
				f = f == 2 ? 4 : (f == 3 || f == 6) ? 2 : (f == 4 || f == 5) ? 1 : 3;
			} else if (t[0] < -180.0f) {
				t[0] += 360.0f;
				f = f == 2 ? 3 : (f == 3 || f == 6) ? 1 : (f == 4 || f == 5) ? 2 : 4;
			}
			if (t[1] > 180.0f) {
				t[1] -= 360.0f;
				f = f < 5 ? 5 : 3;
			} else if (t[1] < -180.0f) {
				t[1] += 360.0f;
				f = f < 5 ? 6 : 4;
			}
		} else if (P == kNPtopoCylinder || P == kNPtopoZCylinder) {
			t[0] = npRefWrap180(t[0]);
			if (t[1] > 90.0f) t[1] -= 180.0f;
			if (t[1] < -90.0f) t[1] += 180.0f;
		} else if (own == kNPtopoSphere || own == kNPtopoTorus || own == kNPtopoZTorus
			|| P == kNPtopoZSphere || P == kNPtopoPin || P == kNPtopoRod) {
			t[0] = npRefWrap180(t[0]);
			t[1] = npRefWrap180(t[1]);
		}
	}
	// a field whose value compares equal is left as it was (so -0 stays -0)
	auto put = [](NPfloatXYZ& field, const float* v) {
		if (field.x != v[0] || field.y != v[1] || field.z != v[2]) field = {v[0], v[1], v[2]};
	};
	put(n->translate, t);
	put(n->rotate, r);
	put(n->scale, s);
}

// Values that sit on, just inside and beyond every bound the step tests.
float npEdgeValue(std::mt19937& rng)
{
	static const float edges[] = {0.0f, -0.0f, 90.0f, -90.0f, 180.0f, -180.0f, 360.0f, 1.0f,
		179.99f, 180.01f, -180.01f, 359.99f, 360.01f, -0.01f, 90.01f, -90.01f, 540.5f, -540.5f,
		NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, 1e-40f};
	std::uniform_int_distribution<int> pick(0, 2);
	if (pick(rng) == 0) return edges[rng() % (sizeof edges / sizeof edges[0])];
	return std::uniform_real_distribution<float>(-600.0f, 600.0f)(rng);
}

float npRateValue(std::mt19937& rng)
{
	switch (rng() % 5) {
	case 0:
	case 1: return 0.0f;
	case 2: return -0.0f;
	case 3: return std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng);
	default: return std::uniform_real_distribution<float>(-200.0f, 200.0f)(rng);
	}
}

void npRandomise(NPnode* n, std::mt19937& rng)
{
	n->translate = {npEdgeValue(rng), npEdgeValue(rng), npEdgeValue(rng)};
	n->rotate = {npEdgeValue(rng), npEdgeValue(rng), npEdgeValue(rng)};
	bool still = rng() % 2 == 0;	// half the nodes have no rates at all
	n->translate_rate = still ? NPfloatXYZ{0, 0, 0}
		: NPfloatXYZ{npRateValue(rng), npRateValue(rng), npRateValue(rng)};
	n->rotate_rate = still ? NPfloatXYZ{0, 0, 0}
		: NPfloatXYZ{npRateValue(rng), npRateValue(rng), npRateValue(rng)};
	n->scale_rate = still ? NPfloatXYZ{0, 0, 0}
		: NPfloatXYZ{npRateValue(rng) * 0.001f, 0.0f, npRateValue(rng) * 0.001f};
	n->trigger_lo = {(int)(rng() % 3), (int)(rng() % 2), (int)(rng() % 2)};
	n->trigger_hi = {(int)(rng() % 2), (int)(rng() % 3), (int)(rng() % 2)};
	n->set_lo = {npEdgeValue(rng) * 0.5f, npEdgeValue(rng) * 0.5f, npEdgeValue(rng) * 0.5f};
	n->set_hi = {n->set_lo.x + 100.0f, n->set_lo.y + 50.0f, n->set_lo.z + 10.0f};
	n->topo = (int)(rng() % kNPtopoCount);
	n->facet = 1 + (int)(rng() % 6);
	n->freeze = rng() % 10 == 0;
	n->color_shift = rng() % 8 == 0 ? 1.0f : 0.0f;
	n->color_index = (int)(rng() % 60) - 30;
}

bool npSameBits(const NPfloatXYZ& a, const NPfloatXYZ& b)
{
	return memcmp(&a, &b, sizeof a) == 0;
}

// Runs six frames, comparing every node with the model after each; returns what the walk
// printed.
std::string npCheckFrames(NPdata* data, const std::vector<NPnode*>& nodes, const char* scene)
{
	std::string out;
	for (int frame = 0; frame < 6; frame++) {
		std::vector<NPnode> expect;
		expect.reserve(nodes.size());
		for (NPnode* n : nodes) {
			expect.push_back(*n);
			npRefStep(&expect.back(), n->parent);
		}
		NPstdoutCapture capture;	// facet changes are reported on standard output
		capture.start();
		npNodeUpdate(data);
		out += capture.stop();
		int wrong = 0;
		for (size_t i = 0; i < nodes.size() && wrong < 5; i++) {
			const NPnode* got = nodes[i];
			const NPnode& want = expect[i];
			bool same = npSameBits(got->translate, want.translate)
				&& npSameBits(got->rotate, want.rotate) && npSameBits(got->scale, want.scale)
				&& got->facet == want.facet && got->color_index == want.color_index;
			if (!same) {
				wrong++;
				ADD_FAILURE() << scene << ", frame " << frame << ", node " << got->id
					<< " parent topo " << (got->parent ? got->parent->topo : -1) << " own topo "
					<< got->topo << ": translate " << got->translate.x << ","
					<< got->translate.y << "," << got->translate.z << " want "
					<< want.translate.x << "," << want.translate.y << "," << want.translate.z
					<< "; rotate " << got->rotate.x << "," << got->rotate.y << ","
					<< got->rotate.z << " want " << want.rotate.x << "," << want.rotate.y << ","
					<< want.rotate.z << "; facet " << got->facet << " want " << want.facet;
			}
		}
		if (wrong) break;
	}
	return out;
}

// Adds `count` random children to `parent` (a root when null) and returns them.
std::vector<NPnode*> npAddRandom(NPdata* data, NPnode* parent, int count, std::mt19937& rng,
	std::vector<NPnode*>& all)
{
	std::vector<NPnode*> made;
	for (int i = 0; i < count; i++) {
		NPnode* n = npNodeNew(data, parent, kNPnodePin);
		if (!n) break;
		npRandomise(n, rng);
		made.push_back(n);
		all.push_back(n);
	}
	return made;
}

}  // namespace

TEST(NPmotionWalk, EveryNodeOfALargeSceneStepsAsTheRulesSay)
{
	// the crew shares out roots when there are many and subtrees below them when few
	struct Scene { const char* name; int roots, children, grandchildren; } scenes[] = {
		{"a root of every shape, 500 children each", kNPtopoCount, 500, 0},
		{"two roots, three levels", 2, 60, 80},
		{"1,200 roots of 8 children", 1200, 8, 0},
	};
	std::mt19937 rng(20261222);
	std::string out;
	for (const Scene& scene : scenes) {
		NPdata* data = npTestData(true);
		std::vector<NPnode*> all;
		std::vector<NPnode*> roots = npAddRandom(data, nullptr, scene.roots, rng, all);
		for (size_t r = 0; r < roots.size(); r++) {
			if (scene.roots == kNPtopoCount) roots[r]->topo = (int)r;
			for (NPnode* child : npAddRandom(data, roots[r], scene.children, rng, all))
				npAddRandom(data, child, scene.grandchildren, rng, all);
		}
		ASSERT_GE(data->map.nodeCount, kNPmotionCrewNodes) << scene.name << ": too small to share";
		out += npCheckFrames(data, all, scene.name);
		npTestFree(data);
		if (::testing::Test::HasFailure()) return;
	}
	EXPECT_GT(npTestCount(out, "facet: "), 0) << "cube children should have changed facets";
}

TEST(NPmotionWalk, LinkBetweenTwoTreesStepsTwicePerFrameLikeAWalkOnOneThread)
{
	// a link sits in the child lists of both its ends; with the ends in different pieces of
	// the shared walk, two threads could step it at once and lose steps
	NPdata* data = npTestData(true);
	NPnode* rootA = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* rootB = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_TRUE(rootA && rootB);
	NPnode* farEnd = npNodeNew(data, rootB, kNPnodePin);
	ASSERT_TRUE(farEnd);
	farEnd->topo = kNPtopoDefault;
	std::vector<NPnode*> starts, links;
	for (int i = 0; i < 400; i++) {
		NPnode* start = npNodeNew(data, rootA, kNPnodePin);
		ASSERT_TRUE(start);
		start->topo = kNPtopoDefault;
		starts.push_back(start);
		for (int k = 0; k < 20; k++) ASSERT_TRUE(npNodeNew(data, start, kNPnodePin));
	}
	for (NPnode* start : starts) {
		NPnode* link = npNodeNewLink(farEnd, data, start);
		ASSERT_TRUE(link);
		link->topo = kNPtopoDefault;
		link->translate = {0.0f, 0.0f, 0.0f};
		link->translate_rate = {1.0f, 0.0f, 0.0f};
		link->trigger_lo = {0, 0, 0};
		link->trigger_hi = {0, 0, 0};
		links.push_back(link);
	}
	ASSERT_GE(data->map.nodeCount, kNPmotionCrewNodes);
	const int frames = 300;
	for (int f = 0; f < frames; f++) npNodeUpdate(data);
	int wrong = 0;
	for (NPnode* link : links) wrong += link->translate.x != 2.0f * frames;
	EXPECT_EQ(wrong, 0) << "links stepped other than twice a frame";
	npTestFree(data);
}

TEST(NPmotionWalk, FacetLinesComeInWalkOrder)
{
	NPdata* data = npTestData(true);
	std::vector<int> order;
	for (int r = 0; r < 2; r++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		root->topo = kNPtopoCube;
		for (int i = 0; i < 100; i++) {
			NPnode* mid = npNodeNew(data, root, kNPnodePin);
			mid->topo = kNPtopoDefault;
			for (int k = 0; k < 50; k++) npNodeNew(data, mid, kNPnodePin)->topo = kNPtopoDefault;
			mid->translate = {179.5f, 0.0f, 0.0f};
			mid->translate_rate = {1.0f, 0.0f, 0.0f};
			order.push_back(mid->id);
		}
	}
	ASSERT_GE(data->map.nodeCount, kNPmotionCrewNodes);
	NPstdoutCapture capture;
	capture.start();
	npNodeUpdate(data);
	std::string out = capture.stop();
	std::vector<int> seen;
	int id, facet;
	for (const char* p = strstr(out.c_str(), "id: "); p; p = strstr(p + 1, "id: "))
		if (sscanf(p, "id: %d   facet: %d", &id, &facet) == 2) seen.push_back(id);
	EXPECT_EQ(seen, order);
	npTestFree(data);
}

TEST(NPmotionWalk, FieldHoldingANaNIsWrittenBackAsItsStepMakesIt)
{
	// NaN never compares equal, so even a node without rates gets its fields rewritten: a -0
	// beside it becomes -0 + 0 = +0 and a signalling NaN times 1 comes back quiet
	NPdata* data = npTestData(true);
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* pin = npNodeNew(data, root, kNPnodePin);
	root->topo = pin->topo = kNPtopoDefault;
	pin->trigger_lo = pin->trigger_hi = {0, 0, 0};
	pin->translate = {NAN, -0.0f, 1.0f};
	uint32_t signalling = 0x7fa00000u, bits;
	memcpy(&pin->scale.x, &signalling, 4);
	npNodeUpdate(data);
	EXPECT_FALSE(signbit(pin->translate.y));
	memcpy(&bits, &pin->scale.x, 4);
	EXPECT_EQ(bits, 0x7fe00000u);
	npTestFree(data);
}

namespace {

struct NPsnap {
	NPfloatXYZ t, r, s;
	int facet, colorIndex;
	NPubyteRGBA color;
};

std::vector<NPsnap> npSnap(const std::vector<NPnode*>& nodes)
{
	std::vector<NPsnap> v;
	for (NPnode* n : nodes)
		v.push_back({n->translate, n->rotate, n->scale, n->facet, n->color_index, n->color});
	return v;
}

void npRestore(const std::vector<NPnode*>& nodes, const std::vector<NPsnap>& v)
{
	for (size_t i = 0; i < nodes.size(); i++) {
		nodes[i]->translate = v[i].t;
		nodes[i]->rotate = v[i].r;
		nodes[i]->scale = v[i].s;
		nodes[i]->facet = v[i].facet;
		nodes[i]->color_index = v[i].colorIndex;
		nodes[i]->color = v[i].color;
	}
}

bool npSame(const NPsnap& a, const NPsnap& b)
{
	return npSameBits(a.t, b.t) && npSameBits(a.r, b.r) && npSameBits(a.s, b.s)
		&& a.facet == b.facet && a.colorIndex == b.colorIndex
		&& memcmp(&a.color, &b.color, sizeof a.color) == 0;
}

// Each frame is walked twice from the same state: by one thread (the walk is told the scene
// is small) and shared; nodes and everything printed or posted must agree.
void npCompareWithOneThread(NPdata* data, const std::vector<NPnode*>& nodes, int frames,
	const char* what)
{
	ASSERT_GE(data->map.nodeCount, kNPmotionCrewNodes);
	for (int f = 0; f < frames; f++) {
		std::vector<NPsnap> before = npSnap(nodes);
		int real = data->map.nodeCount;
		NPstdoutCapture alone;
		alone.start();
		data->map.nodeCount = 0;
		npNodeUpdate(data);
		npMsgDrain(data);
		data->map.nodeCount = real;
		std::string one = alone.stop();
		std::vector<NPsnap> want = npSnap(nodes);
		npRestore(nodes, before);
		NPstdoutCapture shared;
		shared.start();
		npNodeUpdate(data);
		npMsgDrain(data);
		std::string many = shared.stop();
		std::vector<NPsnap> got = npSnap(nodes);
		int wrong = 0;
		for (size_t i = 0; i < nodes.size(); i++) wrong += !npSame(want[i], got[i]);
		ASSERT_EQ(wrong, 0) << what << ", frame " << f << ": nodes differ";
		ASSERT_EQ(many, one) << what << ", frame " << f << ": output differs";
	}
}

NPnode* npPinOf(NPdata* data, NPnode* parent, std::vector<NPnode*>& all, int topo)
{
	NPnode* n = npNodeNew(data, parent, kNPnodePin);
	if (!n) return nullptr;
	n->topo = topo;
	all.push_back(n);
	return n;
}

}  // namespace

TEST(NPmotionWalk, ErrorLinesOfUnknownTypesKeepWalkOrderWithFacetLines)
{
	NPdata* data = npTestData(true);
	std::vector<NPnode*> all;
	NPnode* root = npPinOf(data, nullptr, all, kNPtopoCube);
	for (int i = 0; i < 300; i++) {
		NPnode* mid = npPinOf(data, root, all, kNPtopoDefault);
		mid->translate = {179.5f, 0.0f, 0.0f};
		mid->translate_rate = {1.0f, 0.0f, 0.0f};
		mid->trigger_lo = mid->trigger_hi = {0, 0, 0};
		for (int k = 0; k < 30; k++) npPinOf(data, mid, all, kNPtopoDefault);
		if (i == 150) {
			ASSERT_TRUE(npNodeNew(data, mid, 9));	// a type the walk does not know
		}
	}
	npCompareWithOneThread(data, all, 1, "unknown type");
	npTestFree(data);
}

TEST(NPmotionWalk, RandomScenesWithLinksMoveAndPrintAsOnOneThread)
{
	// links between random ends, links that are roots, links from links, frozen nodes,
	// one-child chains, cube owners so that replayed link steps print facet lines
	std::mt19937 rng(7);
	for (int scene = 0; scene < 6; scene++) {
		NPdata* data = npTestData(true);
		std::vector<NPnode*> all, links;
		int roots = scene % 2 ? 900 : 8 + scene;
		for (int r = 0; r < roots; r++) {
			NPnode* root = npPinOf(data, nullptr, all, (int)(rng() % kNPtopoCount));
			int kids = 9000 / roots / 4 + 1;
			if (kids > 300) kids = 300;
			for (int k = 0; k < kids; k++) {
				NPnode* c = npPinOf(data, root, all, (int)(rng() % kNPtopoCount));
				NPnode* at = c;
				int depth = rng() % 4 == 0 ? 6 : 1;
				for (int d = 0; d < depth; d++)
					at = npPinOf(data, at, all, (int)(rng() % kNPtopoCount));
				for (int g = 0; g < 2; g++) npPinOf(data, c, all, (int)(rng() % kNPtopoCount));
			}
		}
		std::vector<NPnode*> ends = all;
		for (int l = 0; l < 1500; l++) {
			NPnode* a = rng() % 20 == 0 ? nullptr : ends[rng() % ends.size()];
			if (a && rng() % 10 == 0 && !links.empty()) a = links[rng() % links.size()];
			NPnode* b = ends[rng() % ends.size()];
			if (a == b) continue;
			NPnode* link = npNodeNewLink(b, data, a);
			if (!link) continue;
			link->topo = kNPtopoDefault;
			link->translate = {170.0f + (float)(rng() % 20), -179.0f, 0.0f};
			link->translate_rate = {3.0f, -1.5f, 0.0f};
			link->trigger_lo = link->trigger_hi = {0, 0, 0};
			link->freeze = rng() % 10 == 0;
			link->color_shift = rng() % 4 == 0 ? 1.0f : 0.0f;
			links.push_back(link);
			all.push_back(link);
		}
		for (NPnode* n : all) {
			if (n->type == kNPnodeLink) continue;
			n->translate_rate = {(float)(rng() % 5) - 2.0f, (float)(rng() % 5) - 2.0f, 0.0f};
			n->trigger_lo = n->trigger_hi = {0, 0, 0};
			n->freeze = rng() % 15 == 0;
			n->color_shift = rng() % 8 == 0 ? 1.0f : 0.0f;
		}
		npCompareWithOneThread(data, all, 8, roots > 100 ? "many roots" : "few roots");
		npTestFree(data);
		if (::testing::Test::HasFatalFailure()) return;
	}
}

TEST(NPmotionWalk, DeepChainUnderOneRootMovesAsOnOneThread)
{
	// one-child levels add no pieces to share, only own steps; the split stops after a few
	// of them, and a bushy subtree at the bottom of the chain is still walked right
	NPdata* data = npTestData(true);
	std::vector<NPnode*> all;
	NPnode* at = npPinOf(data, nullptr, all, kNPtopoPin);
	for (int d = 1; d < 1000 && at; d++) {
		at = npPinOf(data, at, all, kNPtopoPin);
		at->rotate_rate = {0.0f, 1.0f, 0.0f};
	}
	ASSERT_TRUE(at);
	for (int k = 0; k < 500; k++) {
		NPnode* mid = npPinOf(data, at, all, kNPtopoSphere);
		mid->translate_rate = {1.0f, 0.0f, 0.0f};
		for (int g = 0; g < 15; g++) npPinOf(data, mid, all, kNPtopoDefault)->translate = {179.5f, 0, 0};
	}
	npCompareWithOneThread(data, all, 2, "chain");
	npTestFree(data);
}

namespace {

// The walk's order by definition: each node after its children, children in list order, the
// roots in order; a link's far end is not its subtree.
std::vector<int> npPostOrder(NPdata* data)
{
	std::vector<int> order;
	std::vector<std::pair<NPnode*, int>> stack;
	for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++) {
		stack.push_back({data->map.nodeRoot[r], 0});
		while (!stack.empty()) {
			NPnode* n = stack.back().first;
			int next = stack.back().second++;
			if (n->type != kNPnodeLink && next < n->child_count) {
				stack.push_back({npNodeChild(n, next), 0});
				continue;
			}
			order.push_back(n->id);
			stack.pop_back();
		}
	}
	return order;
}

}  // namespace

TEST(NPmotionWalk, NodesStepChildrenFirstAtAnyDepthAndWidth)
{
	// every node but the roots passes its cube parent's edge and prints a line when it steps:
	// the lines show the order of the steps. One-child runs, lists across the child list's
	// segments, leaves at every depth; walked by one thread, then shared with the crew
	for (int size : {3000, 30000}) {
		NPdata* data = npTestData(true);
		std::mt19937 rng(size);
		std::vector<NPnode*> all;
		for (int r = 0; r < 3; r++) all.push_back(npNodeNew(data, nullptr, kNPnodePin));
		NPnode* at = all[0];
		for (int d = 0; d < 400; d++) all.push_back(at = npNodeNew(data, at, kNPnodePin));
		while ((int)all.size() < size) {
			// mostly under a recent node, so that branches grow deep as well as wide
			size_t pick = rng() % 3 ? all.size() - 1 - rng() % (all.size() < 40 ? all.size() : 40)
				: rng() % all.size();
			NPnode* parent = all[pick];
			int kids = rng() % 4 == 0 ? 1 + (int)(rng() % 30) : 1;
			for (int k = 0; k < kids && npNodeChildCount(parent) < kNPnodeChildMax; k++)
				all.push_back(npNodeNew(data, parent, kNPnodePin));
		}
		for (NPnode* n : all) {
			n->topo = kNPtopoCube;
			n->translate = {179.5f, 0.0f, 0.0f};
			n->translate_rate = {1.0f, 0.0f, 0.0f};
			n->trigger_lo = n->trigger_hi = {0, 0, 0};
		}
		std::vector<int> want;
		for (int id : npPostOrder(data))
			if (data->map.nodeID[id]->branch_level > 0) want.push_back(id);
		NPstdoutCapture capture;
		capture.start();
		npNodeUpdate(data);
		std::string out = capture.stop();
		std::vector<int> seen;
		int id, facet;
		for (const char* p = strstr(out.c_str(), "id: "); p; p = strstr(p + 1, "id: "))
			if (sscanf(p, "id: %d   facet: %d", &id, &facet) == 2) seen.push_back(id);
		EXPECT_EQ(seen.size(), want.size()) << size << " nodes";
		EXPECT_TRUE(seen == want) << size << " nodes: lines out of walk order";
		EXPECT_EQ(data->map.nodeCount >= kNPmotionCrewNodes, size > 10000);
		npTestFree(data);
	}
}
