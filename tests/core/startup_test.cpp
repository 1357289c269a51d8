// Start-up: the banner and the order of the start-up lines, the default scene, the paths.
#include <gtest/gtest.h>
#include <string.h>
#include "tests/support.h"
#include "core/os/os.h"
#include "scene/tag.h"

TEST(Startup, LinesAppearInOrderAndNothingIsQueued)
{
	std::string log;
	NPdata* data = npTestData(false, &log);
	const char* expected[] = {"Zorq v0.204.4\n", "Starting...\n\n", "kNPnodeMax: 1048576\n",
		"kNPnodeChildMax: 512\n\n", "Init JANNSON\n", "Init CURL\n", "Init GitHub\n"};
	size_t at = 0;
	for (const char* line : expected) {
		// Each search begins where the last match ended, so a line printed too early is not found.
		// Other output may stand between the expected lines.
		size_t found = log.find(line, at);
		ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
		at = found + strlen(line);
	}
	EXPECT_EQ(data->io.message.queIndex, 0);
	npTestFree(data);
}

TEST(Startup, DefaultScene)
{
	NPdata* data = npTestData();
	NPmap* map = &data->map;
	// A fatal check, because the roots are indexed straight after it: null, camera, grid and HUD
	// in that order.
	ASSERT_EQ(map->nodeRootCount, 4);
	EXPECT_EQ(map->nodeRoot[0]->type, kNPnodeNull);
	EXPECT_EQ(map->nodeRoot[0]->id, 1);
	NPnode* camera = map->nodeRoot[1];
	EXPECT_EQ(camera->type, kNPnodeCamera);
	ASSERT_EQ(camera->child_count, 3);
	EXPECT_FLOAT_EQ(camera->translate.x, -27.0f);
	EXPECT_FLOAT_EQ(camera->rotate.y, 30.0f);
	// presets 1, 2, 3: top, front, side
	EXPECT_FLOAT_EQ(npNodeChild(camera, 0)->translate.z, 571.75f);
	EXPECT_FLOAT_EQ(npNodeChild(camera, 1)->translate.y, -90.0f);
	EXPECT_FLOAT_EQ(npNodeChild(camera, 2)->rotate.y, -90.0f);
	EXPECT_EQ(map->nodeRoot[2]->type, kNPnodeGrid);
	EXPECT_EQ(map->nodeRoot[2]->texture_id, 1);
	NPnode* hud = map->nodeRoot[3];
	ASSERT_EQ(hud->child_count, 26);
	// A HUD child's position and its hudType are the same number, so adding or moving one shifts
	// the rest.
	for (int k = 0; k < 26; k++) EXPECT_EQ(npNodeChild(hud, k)->hudType, k);
	EXPECT_STREQ(npNodeChild(hud, 11)->tag->title, "Tool : Combo   ");
	EXPECT_EQ(npNodeChild(hud, 25)->id, 33);
	EXPECT_EQ(map->currentNode, camera);
	EXPECT_EQ(map->currentCam, camera);
	EXPECT_EQ(data->io.mouse.pick_mode, kNPpickPin);
	EXPECT_EQ(data->io.mouse.tool, kNPtoolCombo);
	// One null root, the camera with its three presets, the grid, and the HUD root with 26
	// children: 1 + 4 + 1 + 27 = 33. Ids start at 1, so the last HUD child has id 33.
	EXPECT_EQ(map->nodeCount, 33);
	ASSERT_NE(data->ctrl.userTable[0], nullptr);
	EXPECT_EQ(data->ctrl.userTable[0]->node->hide, 1);

	// A null parent makes the pin a root. It takes the next free id, 34, and the slot after the
	// four built-in roots.
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(pin, nullptr);
	EXPECT_EQ(pin->id, 34);
	EXPECT_EQ(map->nodeRoot[4], pin);
	npTestFree(data);
}

TEST(Startup, PathsComeFromTheExecutableFolder)
{
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	// Started from "/", any path built from the working directory would differ from the
	// executable's folder and show up below.
	ASSERT_EQ(chdir("/"), 0);
	// the paths as start-up builds them, before post-init (and before a test folder takes
	// the CSV folder's place)
	NPstdoutCapture capture;
	capture.start();
	NPdata* data = npInitData(0, nullptr);
	capture.stop();
	// The working directory is put back before the remaining checks, since a fatal one would leave
	// the test and strand later tests in "/".
	ASSERT_EQ(chdir(cwd), 0);
	char exe[4096];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	ASSERT_GT(n, 0);
	exe[n] = '\0';
	std::string folder(exe);
	folder = folder.substr(0, folder.rfind('/') + 1);
	EXPECT_EQ(std::string(data->io.file.appPath), folder);
	EXPECT_EQ(std::string(data->io.file.csvPath), folder + "usr/csv/");
	EXPECT_EQ(std::string(data->io.file.imagePath), folder + "usr/images/");
	npTestFree(data);
}
