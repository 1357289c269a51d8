// Frames drawn while a worker loads a node table: the walk reads what the loader publishes
// the way the loader writes it (the thread sanitizer build checks every access), and the
// whole table is drawn once it is in.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <string>
#include <GL/gl.h>
#include "data/csv_node_table.h"
#include "data/file_load.h"
#include "render/draw.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

class NPdrawWhileLoading : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string dir, path;
	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData(2000.0f);
		dir = npTestTempDir();
		path = dir + "/forest.csv";
	}
	void TearDown() override
	{
		if (data) npTestGlFree(data);
		if (!path.empty()) unlink(path.c_str());
		if (!dir.empty()) rmdir(dir.c_str());
	}
	// Every field after child_id is a real pin's; the record id marks the row's node.
	bool writeForest(int roots, int children)
	{
		char buffer[8192];
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		int n = npNodeToCSVrow(pin, buffer, data);
		std::string row(buffer, (size_t)n);
		NPstdoutCapture quiet;
		quiet.start();
		npNodeDelete(data, pin);
		quiet.stop();
		size_t at = 0;
		for (int i = 0; i < 7; i++) at = row.find(',', at) + 1;
		size_t last = row.rfind(',', row.find_last_not_of("\r\n"));
		size_t beforeRecord = row.rfind(',', last - 1);
		std::string middle = row.substr(at, beforeRecord + 1 - at);

		FILE* f = fopen(path.c_str(), "wb");
		if (!f) return false;
		n = npCSVheader(buffer);
		fwrite(buffer, 1, (size_t)n, f);
		int id = 100;
		for (int r = 0; r < roots; r++) {
			int root = id++;
			fprintf(f, "%d,%d,%d,0,0,0,0,%s%d,420\n", root, kNPnodePin, root, middle.c_str(), root + 100000);
			for (int c = 0; c < children; c++, id++)
				fprintf(f, "%d,%d,%d,0,%d,1,0,%s%d,420\n", id, kNPnodePin, id, root, middle.c_str(),
					id + 100000);
		}
		fclose(f);
		return true;
	}
	int loadedNodes()
	{
		int n = 0;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* node = __atomic_load_n(&data->map.nodeID[id], __ATOMIC_ACQUIRE);
			if (node && node->record_id >= 100000) n++;
		}
		return n;
	}
};

}  // namespace

TEST_F(NPdrawWhileLoading, FramesDrawnDuringALoadReadWhatTheLoaderPublishes)
{
	const int roots = 2000, children = 14;
	ASSERT_TRUE(writeForest(roots, children));
	data->io.gl.subsample = 1;
	NPstdoutCapture out;
	out.start();
	npLoadFile(path.c_str(), data);
	int frames = 0;
	npTestWaitUntil([&] {
		if (npLoadRunning() == 0) return true;
		npDrawFrame(data);
		frames++;
		return false;
	}, 300.0);
	ASSERT_EQ(npLoadRunning(), 0) << "worker did not finish";
	npDrawFrame(data);
	std::string log = out.stop();
	EXPECT_GT(frames, 0);
	EXPECT_EQ(log.find("err: 2388"), std::string::npos);
	EXPECT_EQ(loadedNodes(), roots * (children + 1)) << log.substr(0, 2000);
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + roots);
}
