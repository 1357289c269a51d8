// A laid-out graph through a real MariaDB server: saved as a scene and loaded back with
// every node where the layout left it and every link between the same nodes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <map>
#include <regex>
#include <string>
#include "tests/db/db_support.h"
#include "data/file_load.h"
#include "scene/layout.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"

class NPdbGraph : public NPdbServerTest {};

namespace {

// The scene's signature without its places, and the places of the nodes by label: the
// database keeps a float's first six digits or so.
std::string npTestWithoutPlaces(const std::string& signature, std::map<std::string, NPfloatXYZ>* places,
	NPdata* data)
{
	places->clear();
	for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++) {
		NPnode* n = data->map.nodeRoot[r];
		if (n->tag) (*places)[n->tag->title] = n->translate;
	}
	return std::regex_replace(signature, std::regex(" t[-0-9.e+]+,[-0-9.e+]+,[-0-9.e+]+ "), " ");
}

}	// namespace

TEST_F(NPdbGraph, ALaidOutGraphSavesAndLoadsBackInPlace)
{
	std::string path = "/tmp/zorq-db-graph-" + std::to_string(getpid()) + ".csv";
	FILE* f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fprintf(f, "source,target\n");
	for (int i = 0; i < 40; i++) fprintf(f, "v%d,v%d\nv%d,v%d\n", i, (i + 1) % 40, i, (i + 7) % 40);
	fclose(f);
	npLayoutFree();
	npLoadFile(path.c_str(), data);
	ASSERT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; }));
	unlink(path.c_str());
	npMapApplyStaged(data);
	npTagApplyPending(data);
	npLayoutUpdate(data);
	npLayoutFinish(data);
	ASSERT_FALSE(npLayoutRunning(nullptr, nullptr));
	std::map<std::string, NPfloatXYZ> before, after;
	std::string saved = npTestWithoutPlaces(npTestSceneSignature(data), &before, data);
	ASSERT_EQ(npTestUserNodes(data), 40 + 80);	// the nodes and their links
	std::string name = npTestDbName("graph");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr) << out.stop();

	restart();
	NPdbItem* stored = item(name);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(npdbLoad(stored, data), 0) << out.stop();
	std::string log = out.stop();
	EXPECT_EQ(npTestWithoutPlaces(npTestSceneSignature(data), &after, data), saved) << log;
	ASSERT_EQ(after.size(), 40u);
	for (auto& b : before) {
		ASSERT_TRUE(after.count(b.first)) << b.first;
		EXPECT_NEAR(after[b.first].x, b.second.x, 1e-3) << b.first;
		EXPECT_NEAR(after[b.first].y, b.second.y, 1e-3) << b.first;
		EXPECT_NEAR(after[b.first].z, b.second.z, 1e-3) << b.first;
	}
	npLayoutFree();
}
