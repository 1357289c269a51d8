// AUTO and SYNC against the test server: a writer's rounds carry what changed, a reader's
// rounds bring it into another scene, two writers meet by the rule of the change tables,
// and rounds pause while the server is gone and carry on after it.
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include "tests/db/db_support.h"
#include "db/db_rows.h"
#include "db/db_sync.h"
#include "core/data.h"
#include "scene/node.h"
#include "scene/tag.h"
#include "data/map.h"

namespace {

NPdbSync* npTestSync(NPdata* data)
{
	return data->io.db.sync;
}

// Steps the frame's database part until `done`, for at most a minute.
bool npTestStepUntil(const std::vector<NPdata*>& records, const std::function<bool()>& done)
{
	return npTestWaitUntil([&] {
		for (NPdata* d : records) npdbSyncUpdate(d);
		return done();
	}, 60.0);
}

int npTestRounds(NPdata* data, bool writer)
{
	NPdbSync* sync = npTestSync(data);
	if (!sync) return 0;
	return writer ? sync->autoSave.rounds : sync->syncLoad.rounds;
}

NPnode* npTestUserNode(NPdata* data, int root, int child)
{
	NPnode* r = data->map.nodeRoot[kNPnodeRootUser + root];
	return child < 0 ? r : npNodeChild(r, child);
}

class NPdbSyncTest : public NPdbServerTest {
protected:
	void TearDown() override
	{
		if (reader) {
			npdbSyncShutdown(reader);
			npTestFree(reader);
			reader = nullptr;
		}
		NPdbServerTest::TearDown();
	}
	NPdata* reader = nullptr;
};

}  // namespace

// One writer and one reader in the same process, each a record of its own: what the writer
// creates, moves, relabels and deletes shows in the reader's scene as the writer made it.
TEST_F(NPdbSyncTest, AReaderFollowsEveryKindOfChangeOfTheWriter)
{
	std::string name = npTestDbName("live");
	npTestBuildScene(data, 3, 2);
	npdbAutoCommand(data, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestRounds(data, true) >= 1; })) << out.stop();
	NPtestRows rows = npTestDbRows(host, "SELECT COUNT(*) FROM `" + name + "`.`node_tbl` WHERE type IN (5, 7)");
	EXPECT_EQ(rows[0][0], std::to_string(npTestUserNodes(data)));

	NPdata* writer = data;
	reader = npTestData(true, nullptr);
	npTestBuildScene(reader, 1, 0);	// something of its own, which SYNC leaves alone
	int ownRoots = reader->map.nodeRootCount;
	npdbSyncCommand(reader, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({writer, reader}, [&] { return npTestRounds(reader, false) >= 1; }));
	EXPECT_EQ(reader->map.nodeRootCount, ownRoots + 3);

	// move, relabel, delete and create on the writer
	NPnode* moved = npTestUserNode(writer, 0, 1);
	moved->translate.x = 42.5f;
	NPnode* relabelled = npTestUserNode(writer, 1, -1);
	npSetTagTitle(relabelled->tag, "renamed by the writer");
	npNodeDelete(writer, npTestUserNode(writer, 2, 0));
	NPnode* made = npNodeNew(writer, npTestUserNode(writer, 2, -1), kNPnodePin);
	ASSERT_NE(made, nullptr);
	made->color_index = 17;
	int before = npTestRounds(reader, false);
	ASSERT_TRUE(npTestStepUntil({writer, reader}, [&] {
		return npTestRounds(writer, true) >= 2 && npTestRounds(reader, false) > before &&
			npTestSync(reader)->syncLoad.version >= npTestSync(writer)->autoSave.version;
	}));

	auto readerNode = [&](int root, int child) {
		NPnode* r = reader->map.nodeRoot[ownRoots + root];
		return child < 0 ? r : npNodeChild(r, child);
	};
	EXPECT_FLOAT_EQ(readerNode(0, 1)->translate.x, 42.5f);
	EXPECT_STREQ(readerNode(1, -1)->tag->title, "renamed by the writer");
	ASSERT_EQ(npNodeChildCount(readerNode(2, -1)), npNodeChildCount(npTestUserNode(writer, 2, -1)));
	NPnode* last = npNodeChild(readerNode(2, -1), npNodeChildCount(readerNode(2, -1)) - 1);
	EXPECT_EQ(last->color_index, 17);
	// and, node by node, the same trees after the reader's own
	std::string written = npTestSceneSignature(writer);
	std::string read = npTestSceneSignature(reader);
	// far ends are named by their place in the walk, which the reader's own node moves on
	int own = npTestUserNodes(reader) - npTestUserNodes(writer);
	std::regex far("->([0-9]+)");
	std::string shifted;
	size_t from = 0;
	for (std::sregex_iterator it(written.begin(), written.end(), far), end; it != end; ++it) {
		shifted += written.substr(from, (size_t)it->position() - from) + "->" +
			std::to_string(std::stoi((*it)[1]) + own);
		from = (size_t)(it->position() + it->length());
	}
	written = shifted + written.substr(from);
	ASSERT_GE(read.size(), written.size());
	EXPECT_EQ(read.substr(read.size() - written.size()), written) << read;
}

// Rows of a round built by hand, as a second writer would send them.
static NPdbSyncChange npTestChange(NPdata* data, NPnode* node, int stored, bool deleted)
{
	NPdbSyncChange c = {};
	c.storedId = stored;
	c.localId = -1;
	c.kind = deleted ? kNPdbSyncDeleted : kNPdbSyncChanged;
	if (!deleted) {
		char text[kNPdbRowTextMax + 64];
		int length = npdbNodeRowText(node, text, data);
		std::string row(text, (size_t)length);
		size_t at = 0;
		for (int commas = 0; commas < 7; at++) if (row[at] == ',') commas++;
		std::string head = std::to_string(stored) + ",5," + std::to_string(stored) + ",0,0,0,0,";
		row = head + row.substr(at);
		c.row = strdup(row.c_str());
	}
	return c;
}

static int npTestWrite(NPdbHost* host, const std::string& name, NPdbSyncChange change)
{
	NPdbSyncBatch* batch = npdbSyncNewBatch();
	npdbSyncBatchAdd(batch, &change);
	int code = npdbSyncWrite(host, name.c_str(), batch);
	if (code != 0) fprintf(stderr, "round refused: %s\n", batch->error);
	npdbSyncFreeBatch(batch);
	return code;
}

// Two writers: the last round wins per node, and a deletion wins over any later change.
TEST_F(NPdbSyncTest, TheLastRoundWinsAndADeletionWinsOverAChange)
{
	std::string name = npTestDbName("two");
	char* nodes = npdbGetFieldsDesc(kNPdescTableNode, data);
	char* tags = npdbGetFieldsDesc(kNPdescTableTag, data);
	char* chMap = npdbGetFieldsDesc(kNPdescTableChMap, data);
	int32_t start = 0;
	char error[256] = "";
	ASSERT_EQ(npdbSyncAttach(host, name.c_str(), nodes, tags, chMap, true, 1, &start, error, 256), 0) << error;
	free(nodes);
	free(tags);
	free(chMap);
	NPdbHost* other = npdbAddHost(&data->io.db, "mysql", "127.0.0.1", host->port, host->user, host->password);
	ASSERT_EQ(npdbConnect(other), 0);

	npTestBuildScene(data, 1, 0);
	NPnode* node = npTestUserNode(data, 0, -1);
	node->translate.x = 1.0f;
	ASSERT_EQ(npTestWrite(host, name, npTestChange(data, node, 200, false)), 0);
	node->translate.x = 2.0f;
	ASSERT_EQ(npTestWrite(other, name, npTestChange(data, node, 200, false)), 0);
	ASSERT_EQ(npTestWrite(host, name, npTestChange(data, node, 300, false)), 0);
	ASSERT_EQ(npTestWrite(other, name, npTestChange(data, node, 300, true)), 0);
	node->translate.x = 3.0f;
	ASSERT_EQ(npTestWrite(host, name, npTestChange(data, node, 300, false)), 0);

	std::string nodeTable = "`" + name + "`.`node_tbl`";
	std::string versions = "`" + name + "`.`sync_version_tbl`";
	NPtestRows rows = npTestDbRows(host, "SELECT translate_x FROM " + nodeTable + " WHERE id = 200");
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_EQ(rows[0][0], "2");
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM " + nodeTable + " WHERE id = 300")[0][0], "0");
	rows = npTestDbRows(host, "SELECT id, version, deleted FROM " + versions + " ORDER BY id");
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[0], (std::vector<std::string>{"200", "2", "0"}));
	EXPECT_EQ(rows[1], (std::vector<std::string>{"300", "4", "1"}));
	npdbCloseHost(other);
}

// A database dropped under a SYNC stops it with one message.
TEST_F(NPdbSyncTest, ADatabaseDroppedUnderASyncStopsIt)
{
	std::string name = npTestDbName("gone");
	npTestBuildScene(data, 1, 1);
	npdbAutoCommand(data, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestRounds(data, true) >= 1; }));
	npdbAutoCommand(data, "off");
	npdbSyncCommand(data, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestRounds(data, false) >= 1; }));
	ASSERT_EQ(npTestDbExec(host, "DROP DATABASE `" + name + "`"), 0u);
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return !npTestSync(data)->syncLoad.on; }));
	std::string log = out.stop();
	EXPECT_EQ(npTestCount(log, "err 5728 - SYNC " + name + " stopped: the database was dropped"), 1) << log;
	out.start();
}

// A server of its own, stopped between rounds: AUTO pauses with one message, and the
// change made while it was gone is carried by the first round after it is back.
TEST_F(NPdbSyncTest, AServerRestartPausesTheRoundsAndLosesNoChange)
{
	std::string dir = npTestTempDir();
	NPtestPrivateServer server(dir);
	int port = server.start();
	ASSERT_NE(port, 0) << server.log;
	NPdbHost* own = npdbAddHost(&data->io.db, "mysql", "127.0.0.1", port, "root", host->password);
	ASSERT_EQ(npdbConnect(own), 0);
	std::string name = "restarted_live";
	ASSERT_EQ(npTestDbExec(own, "CREATE DATABASE " + name), 0u);
	npdbRefreshDatabaseList(&data->io.db);

	npTestBuildScene(data, 2, 1);
	npdbAutoCommand(data, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestRounds(data, true) >= 1; })) << out.stop();
	ASSERT_TRUE(server.stop()) << server.log;
	NPnode* node = npTestUserNode(data, 1, 0);
	node->translate.y = -7.25f;
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestSync(data)->autoSave.paused; }));
	ASSERT_NE(server.start(), 0) << server.log;
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestRounds(data, true) >= 2; }));
	ASSERT_EQ(npdbConnect(own), 0);
	NPtestRows rows = npTestDbRows(own, "SELECT translate_y FROM `" + name + "`.`node_tbl` WHERE id = " +
		std::to_string(npTestSync(data)->storedOf[node->id]));
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_EQ(rows[0][0], "-7.25");
	std::string log = out.stop();
	EXPECT_EQ(npTestCount(log, "err 5724 - AUTO " + name + " paused"), 1) << log;
	EXPECT_EQ(npTestCount(log, "AUTO " + name + " resumed"), 1) << log;
	out.start();
	npdbAutoCommand(data, "off");
	npdbSyncShutdown(data);
	npdbCloseHost(own);
	server.stop();
	npTestRemoveTree(dir);
}

// The same writer and reader with each on its own node of a Galera cluster.
TEST_F(NPdbSyncTest, AWriterAndAReaderOnTwoNodesOfAGaleraCluster)
{
	const char* ports = getenv("ZORQ_GALERA_PORTS");
	if (!ports || !ports[0])
		GTEST_SKIP() << "no Galera cluster: scripts/test.sh starts one with scripts/galera.sh when "
			"Debian's galera-4 is installed (ZORQ_GALERA_PORTS=first,second)";
	int first = 0, second = 0;
	ASSERT_EQ(sscanf(ports, "%d,%d", &first, &second), 2);
	NPdbHost* one = npdbAddHost(&data->io.db, "mysql", "127.0.0.1", first, "root", host->password);
	ASSERT_EQ(npdbConnect(one), 0);
	std::string name = npTestDbName("galera");
	npTestDbExec(one, "DROP DATABASE IF EXISTS `" + name + "`");
	ASSERT_EQ(npTestDbExec(one, "CREATE DATABASE `" + name + "`"), 0u);
	npdbRefreshDatabaseList(&data->io.db);
	npTestBuildScene(data, 2, 2);
	npdbAutoCommand(data, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({data}, [&] { return npTestRounds(data, true) >= 1; })) << out.stop();

	reader = npTestData(true, nullptr);
	NPdbHost* two = npdbAddHost(&reader->io.db, "mysql", "127.0.0.1", second, "root", host->password);
	ASSERT_EQ(npdbConnect(two), 0);
	npdbRefreshDatabaseList(&reader->io.db);
	int ownRoots = reader->map.nodeRootCount;
	npdbSyncCommand(reader, (name + " RATE 0.1").c_str());
	ASSERT_TRUE(npTestStepUntil({data, reader}, [&] { return npTestRounds(reader, false) >= 1; }));
	EXPECT_EQ(reader->map.nodeRootCount, ownRoots + 2);
	npTestUserNode(data, 1, 1)->translate.z = 9.5f;
	int64_t target = 0;
	ASSERT_TRUE(npTestStepUntil({data, reader}, [&] {
		target = npTestSync(data)->autoSave.version;
		return npTestRounds(data, true) >= 2 && npTestSync(reader)->syncLoad.version >= target &&
			!npTestSync(reader)->applying;
	}));
	EXPECT_FLOAT_EQ(npNodeChild(reader->map.nodeRoot[ownRoots + 1], 1)->translate.z, 9.5f);
	npdbAutoCommand(data, "off");
	npTestDbExec(one, "DROP DATABASE `" + name + "`");
	npdbCloseHost(one);
}
