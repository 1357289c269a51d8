// Scene files: a scene saved under a name loads back into a fresh scene with its trees,
// values, labels and settings; a save that fails part of the way leaves the earlier scene
// as it was; a save waits for a load in progress; the commands choose the names.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "core/command.h"
#include "data/file_load.h"
#include "data/map.h"
#include "data/map_file.h"
#include "data/scene_file.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"

namespace {

void npWaitForLoads()
{
	for (int i = 0; i < 60000 && npLoadRunning() > 0; i++) usleep(1000);
	ASSERT_EQ(npLoadRunning(), 0) << "a loading worker did not finish";
}

// The user trees as text: each node's type, place, values and, for nodes with a record, its
// label, depth first. Node ids are left out: a load gives new ones.
std::string npSceneText(NPdata* data)
{
	std::string text;
	char line[512];
	std::vector<std::pair<NPnode*, int>> stack;
	for (int r = data->map.nodeRootCount - 1; r >= kNPnodeRootUser; r--)
		stack.push_back({data->map.nodeRoot[r], 0});
	while (!stack.empty()) {
		NPnode* n = stack.back().first;
		stack.pop_back();
		NPnode* far = n->type == kNPnodeLink ? npNodeChild(n, 0) : nullptr;
		snprintf(line, sizeof(line),
			"%*s type %d rec %d/%d level %d kids %d at %.3f,%.3f,%.3f turn %.3f,%.3f,%.3f "
			"scale %.3f,%.3f,%.3f color %d %d,%d,%d,%d topo %d geo %d hide %d to %d",
			n->branch_level * 2, "", n->type, n->record_id, n->table_id, n->branch_level,
			n->type == kNPnodeLink ? 0 : npNodeChildCount(n), n->translate.x, n->translate.y,
			n->translate.z, n->rotate.x, n->rotate.y, n->rotate.z, n->scale.x, n->scale.y,
			n->scale.z, n->color_index, n->color.r, n->color.g, n->color.b, n->color.a, n->topo,
			n->geometry, n->hide, far ? far->record_id : 0);
		text += line;
		if (n->record_id) text += std::string(" \"") + n->tag->title + "\"";
		text += "\n";
		if (n->type == kNPnodeLink) continue;
		for (int i = npNodeChildCount(n) - 1; i >= 0; i--) {
			NPnode* child = npNodeChild(n, i);
			// a link listed under its far end is met from its start
			if (child->type == kNPnodeLink && npNodeChild(child, 0) == n) continue;
			stack.push_back({child, 0});
		}
	}
	return text;
}

// Two trees of pins with records, a sub-grid, a link across the trees and varied values.
void npBuildScene(NPdata* data, int extraPins = 0)
{
	NPstdoutCapture out;
	out.start();
	int record = 1000;
	NPnode* ends[2] = {};
	for (int t = 0; t < 2; t++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		root->record_id = record++;
		root->table_id = 3;
		root->translate = {10.0f * t, -5.0f, 2.5f};
		root->color_index = 7;
		npSetPaletteColor(root, 7);
		npSetTagTitle(root->tag, t ? "Columbus, Ohio" : "say \"hi\"");
		for (int c = 0; c < 3; c++) {
			NPnode* child = npNodeNew(data, root, kNPnodePin);
			child->scale = {1.5f, 2.0f, 0.5f + c};
			child->rotate = {15.0f * c, 0.0f, 90.0f};
			child->topo = kNPtopoTorus;
			child->geometry = kNPgeoTorus;
			if (c != 1) {
				child->record_id = record++;
				npSetTagTitle(child->tag, ("leaf " + std::to_string(c)).c_str());
			}
			NPnode* leaf = npNodeNew(data, child, kNPnodePin);
			leaf->hide = (uint8_t)(c == 2);
			leaf->record_id = record++;
			npSetTagTitle(leaf->tag, "<a href=\"https://x.org\">Docs</a>");
			ends[t] = leaf;
		}
	}
	NPnode* link = npNodeNewLink(ends[1], data, ends[0]);
	ASSERT_NE(link, nullptr);
	link->record_id = record++;
	npSetTagTitle(link->tag, "edge");
	// a grid root would be taken for the main grid: this one hangs under a pin
	NPnode* grid = npNodeNew(data, ends[0]->parent->parent, kNPnodeGrid);
	grid->translate = {0.0f, 0.0f, -20.0f};
	for (int i = 0; i < extraPins; i++) {
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		pin->record_id = 5000 + i;
	}
	out.stop();
}

class SceneFileTest : public ::testing::Test {
protected:
	void SetUp() override { dir = npTestTempDir() + "/"; }
	std::string file(const char* name) { return dir + name; }
	// A fresh scene that loads `name` and runs the frame steps that take over what the
	// workers handed on.
	NPdata* loadFresh(const char* name, std::string* log = nullptr)
	{
		NPdata* data = npTestDataIn(dir);
		NPstdoutCapture out;
		out.start();
		npLoadScene(data, name);
		npWaitForLoads();
		npMapApplyStaged(data);
		npTagApplyPending(data);
		std::string text = out.stop();
		if (log) *log = text;
		return data;
	}
	std::string dir;
};

}  // namespace

TEST_F(SceneFileTest, ASavedSceneLoadsBackIntoAFreshScene)
{
	NPdata* data = npTestDataIn(dir);
	npBuildScene(data);
	data->io.gl.subsample = 8;
	data->io.hud.console.hud_level = 3;
	std::string scene = npSceneText(data);
	NPstdoutCapture out;
	out.start();
	long long bytes = npSaveScene(data, "zorq0001");
	std::string log = out.stop();
	EXPECT_EQ(data->io.gl.screenGrab, 2) << "the thumbnail is asked for";
	npTestFree(data);
	long long sum = 0;
	for (const char* name : {"zorq0001globals.csv", "zorq0001node.csv", "zorq0001tag.csv"}) {
		std::string text = npTestReadFile(file(name));
		EXPECT_FALSE(text.empty()) << name;
		sum += (long long)text.size();
		EXPECT_EQ(access((file(name) + ".part").c_str(), F_OK), -1) << name;
	}
	EXPECT_EQ(bytes, sum) << log;
	EXPECT_NE(log.find("Done writing CSV"), std::string::npos) << log;

	std::string loadLog;
	data = loadFresh("zorq0001", &loadLog);
	EXPECT_NE(loadLog.find("File Open: " + file("zorq0001globals.csv")), std::string::npos) << loadLog;
	EXPECT_EQ(npTestCount(loadLog, "Sync Tags...\n"), 1) << loadLog;
	EXPECT_EQ(npSceneText(data), scene);
	EXPECT_EQ(data->io.gl.subsample, 8);
	EXPECT_EQ(data->io.hud.console.hud_level, 3);
	npTestFree(data);
}

TEST_F(SceneFileTest, OnlyAGlobalsFileChangesTheSettingsAlone)
{
	NPdata* data = npTestDataIn(dir);
	data->io.gl.subsample = 64;
	NPstdoutCapture out;
	out.start();
	ASSERT_GT(npSaveMapFile("zorq0003", kNPmapGlobals, data), 0);
	out.stop();
	npTestFree(data);
	std::string log;
	data = loadFresh("zorq0003", &log);
	EXPECT_EQ(data->io.gl.subsample, 64);
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser);
	EXPECT_EQ(npTestCount(log, "err 4988 - cannot open file"), 2) << log;
	npTestFree(data);
}

// A file size limit stops the node table part of the way through, as a full disk would.
// Standard output is not captured meanwhile: the capture file is under the limit too.
TEST_F(SceneFileTest, AnInterruptedSaveLeavesTheEarlierSceneReadable)
{
	NPdata* data = npTestDataIn(dir);
	npBuildScene(data);
	std::string scene = npSceneText(data);
	NPstdoutCapture out;
	out.start();
	ASSERT_GT(npSaveScene(data, "zorq0002"), 0);
	out.stop();
	std::vector<std::string> before;
	for (const char* name : {"zorq0002globals.csv", "zorq0002node.csv", "zorq0002tag.csv"})
		before.push_back(npTestReadFile(file(name)));
	ASSERT_LT(before[1].size(), 60000u);

	npBuildScene(data, 2000);	// now the node table is far longer than the limit
	npMsgDrain(data);
	struct rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	struct rlimit small = old;
	small.rlim_cur = 65536;
	void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	long long bytes = npSaveScene(data, "zorq0002");
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, oldHandler);
	EXPECT_EQ(bytes, -1) << "a scene with a file that failed is no saved scene";
	bool reported = false;
	for (int i = 1; i < kNPmsgQueMax; i++)
		if (strstr(data->io.message.que[i], "err 6123 - scene zorq0002 not saved")) reported = true;
	EXPECT_TRUE(reported);
	npTestFree(data);

	int i = 0;
	for (const char* name : {"zorq0002globals.csv", "zorq0002node.csv", "zorq0002tag.csv"}) {
		EXPECT_EQ(npTestReadFile(file(name)), before[(size_t)i++]) << name;
		EXPECT_EQ(access((file(name) + ".part").c_str(), F_OK), -1) << name;
	}
	data = loadFresh("zorq0002");
	EXPECT_EQ(npSceneText(data), scene);
	npTestFree(data);
}

// A node table being read holds the load lock until its trees are linked; a save waits.
TEST_F(SceneFileTest, ASaveWaitsForTheLoadInProgress)
{
	NPdata* data = npTestDataIn(dir);
	std::atomic<bool> held(false), released(false);
	std::thread loader([&] {
		npLoadSyncLock();
		held = true;
		usleep(100000);
		released = true;
		npLoadSyncUnlock();
	});
	while (!held) usleep(1000);
	NPstdoutCapture out;
	out.start();
	long long bytes = npSaveScene(data, "waited");
	out.stop();
	EXPECT_TRUE(released) << "the save went on before the load let go";
	EXPECT_GT(bytes, 0);
	loader.join();
	npTestFree(data);
}

TEST_F(SceneFileTest, CommandsSaveUnderFixedAndTimeStampedNames)
{
	NPdata* data = npTestDataIn(dir);
	npBuildScene(data);
	NPstdoutCapture out;
	out.start();
	data->io.key.shift = 1;
	npCtrlCommand(kNPcmdScene2, data);
	data->io.key.shift = 0;
	npCtrlCommand(kNPcmdSaveTimestamp, data);
	out.stop();
	std::string scene = npSceneText(data);
	npTestFree(data);
	for (const char* name : {"zorq0002globals.csv", "zorq0002node.csv", "zorq0002tag.csv"})
		EXPECT_FALSE(npTestReadFile(file(name)).empty()) << name;
	// zorq followed by twelve digits of the local time
	std::string stamped;
	DIR* folder = opendir(dir.c_str());
	ASSERT_NE(folder, nullptr);
	while (struct dirent* e = readdir(folder)) {
		std::string name = e->d_name;
		if (name.size() == 4 + 12 + 8 && name.compare(0, 4, "zorq") == 0
			&& name.compare(16, 8, "node.csv") == 0
			&& name.find_first_not_of("0123456789", 4) == 16)
			stamped = name.substr(0, 16);
	}
	closedir(folder);
	ASSERT_FALSE(stamped.empty());
	data = loadFresh(stamped.c_str());
	EXPECT_EQ(npSceneText(data), scene);
	npTestFree(data);
	// 1 without Shift loads: the fixed name's scene arrives
	data = npTestDataIn(dir);
	out.start();
	npCtrlCommand(kNPcmdScene2, data);
	npWaitForLoads();
	out.stop();
	npTagApplyPending(data);
	EXPECT_EQ(npSceneText(data), scene);
	npTestFree(data);
}

// A user's own table, once loaded, is a scene like any other: saved as node and tag tables
// it loads back with the same trees, places, colours, shapes and labels.
TEST_F(SceneFileTest, APlainTableSavesAsASceneAndLoadsBackIdentically)
{
	std::string plain = dir + "trees.csv";
	FILE* f = fopen(plain.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("id,parent,name,x,y,z,size,category,shape,note\n"
		"1,,Oak \"old\",10,20,1,3,broad,sphere,\"in the park, north\"\n"
		"2,1,branch,12,21,2,1,broad,cube,\n"
		"3,,Pine,-5,8,0,2,needle,cone,\"two\nlines\"\n"
		"4,3,cone,-4,9,x,1,needle,torus,ok\n", f);
	fclose(f);
	NPdata* data = npTestDataIn(dir);
	NPstdoutCapture out;
	out.start();
	npLoadFile(plain.c_str(), data);
	npWaitForLoads();
	npMapApplyStaged(data);
	npTagApplyPending(data);
	std::string log = out.stop();
	std::string scene = npSceneText(data);
	EXPECT_EQ(npTestCount(scene, "type 5 "), 4) << log << scene;
	EXPECT_NE(scene.find("\"Oak \"old\"  note: in the park, north\""), std::string::npos) << scene;
	out.start();
	EXPECT_GT(npSaveScene(data, "zorq0002"), 0);
	out.stop();
	npTestFree(data);

	data = loadFresh("zorq0002", &log);
	EXPECT_EQ(npSceneText(data), scene) << log;
	npTestFree(data);
}
