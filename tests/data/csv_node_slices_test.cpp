// The parallel node table reader against the one-thread one: the same tables, read on one,
// two and every thread, give the same scene, the same console and the same table written
// back, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"
#include "core/work_crew.h"
#include "scene/node_id_map.h"

namespace {

// Builds one varied scene, has the writer save it as a node table, and reshapes the rows into a
// set of well-formed and damaged files. Each file is loaded once on one thread as the reference,
// then again on larger crews, every time into fresh scene data. A load is reduced to its console
// text, the table written back and the node count, and these must equal the reference. The thread
// count is a setting that outlasts a load, so the fixture resets it after the test.
struct NPloadSeen {
	std::string log;	// standard output, without the lines that give times
	std::string written;	// the scene written back
	int nodes;
};

class CsvSlicesTest : public ::testing::Test {
protected:
	void SetUp() override { dir = npTestTempDir(); }
	void TearDown() override
	{
		npLoadThreadsSet(0);
		for (const std::string& path : files) unlink(path.c_str());
	}
	std::string write(const std::string& name, const std::string& text)
	{
		std::string path = dir + "/" + name;
		FILE* f = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		files.push_back(path);
		return path;
	}
	// A scene of pin trees with varied values and links across them, as the writer saves it.
	void sceneRows(std::string* header, std::vector<std::string>* rows)
	{
		NPdata* data = npTestData(false);
		std::vector<NPnode*> pins;
		for (int r = 0; r < 40; r++) {
			NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
			pins.push_back(root);
			for (int k = 0; k < 40; k++) {
				// Where k is 6, 13, 20, 27 or 34 the parent is the child made just before, so each
				// tree also has a third level.
				NPnode* child = npNodeNew(data, k % 7 == 6 ? pins.back() : root, kNPnodePin);
				child->translate = {k * 1.25f, -r * 0.5f, (float)(k * r) / 7.0f};
				child->color_index = (k * 3 + r) % 20;
				child->record_id = r * 1000 + k;
				child->scale.z = 1.0f + k / 64.0f;
				pins.push_back(child);
			}
		}
		// A tree takes 41 entries of pins, so ends 97 entries apart lie two or three trees apart
		// and no link stays within its own tree.
		for (size_t i = 0; i + 97 < pins.size(); i += 61)
			npNodeNewLink(pins[i + 97], data, pins[i]);
		std::string path = dir + "/scene.csv";
		NPstdoutCapture out;
		out.start();
		npWriteNodeFile(path.c_str(), data);
		npTestFree(data);
		out.stop();
		std::string text = npTestReadFile(path);
		unlink(path.c_str());
		size_t end = text.find('\n') + 1;
		*header = text.substr(0, end);
		*rows = npTestRows(text);
	}
	// Messages are drained, staged changes applied and the table written back before the capture
	// stops, so whatever those steps print is compared too.
	NPloadSeen load(const std::string& path, int threads)
	{
		npLoadThreadsSet(threads);
		NPdata* data = npTestData(false);
		NPstdoutCapture out;
		out.start();
		npLoadFile(path.c_str(), data);
		npTestWaitUntil([] { return npLoadRunning() == 0; }, 300.0);
		npMsgDrain(data);
		npMapApplyStaged(data);
		// The name is the same for every load, so a path in the log cannot make two logs differ.
		std::string back = dir + "/back.csv";
		npWriteNodeFile(back.c_str(), data);
		std::string log = out.stop();
		NPloadSeen seen;
		seen.written = npTestReadFile(back);
		unlink(back.c_str());
		seen.nodes = data->map.nodeCount;
		// The split drops empty lines, so a difference in blank lines alone goes unnoticed.
		for (const std::string& line : npTestSplit(log, '\n'))
			if (line.find("time:") == std::string::npos && line.find("rows per second") == std::string::npos)
				seen.log += line + "\n";
		npTestFree(data);
		return seen;
	}
	std::string dir;
	std::vector<std::string> files;
};

TEST_F(CsvSlicesTest, EveryThreadCountGivesTheOneThreadLoad)
{
	std::string header;
	std::vector<std::string> rows;
	sceneRows(&header, &rows);
	ASSERT_GT(rows.size(), 1600u);
	// The header keeps its own "\n" whatever brk is; only the rows, the last included, end in brk.
	auto join = [&](const std::vector<std::string>& list, const char* brk) {
		std::string text = header;
		for (const std::string& row : list) text += row + brk;
		return text;
	};
	std::vector<std::string> reversed(rows.rbegin(), rows.rend());	// every child before its parent
	std::vector<std::string> doubled;
	for (size_t i = 0; i < rows.size(); i++) {
		doubled.push_back(rows[i]);
		if (i % 50 == 7) doubled.push_back(rows[i]);	// the same id twice
	}
	std::vector<std::string> damaged = rows;
	// The odd step makes i alternate between odd and even (5, 42, 79), so both kinds of damage
	// occur in turn.
	for (size_t i = 5; i < damaged.size(); i += 37) {
		std::string& row = damaged[i];
		if (i % 2) row = row.substr(0, row.size() / 2);	// short
		else row.replace(row.find(',', 20), 3, ",x,");	// letters in a number
	}
	std::string cut = join(rows, "\n");
	cut.resize(cut.size() - 40);	// the last row ends in the middle of its fields
	struct Case { const char* name; std::string text; } cases[] = {
		{"as written", join(rows, "\n")},
		{"orphans first", join(reversed, "\n")},
		{"duplicate ids", join(doubled, "\n")},
		{"bad rows", join(damaged, "\n")},
		{"cr only", join(rows, "\r")},
		{"crlf", join(reversed, "\r\n")},
		{"blank lines", join(rows, "\n\n")},
		{"cut last row", cut},
	};
	std::vector<int> counts = {2, npLoadCrewSize()};
	for (const Case& c : cases) {
		std::string path = write(std::string("slices-") + std::to_string(&c - cases) + ".csv", c.text);
		NPloadSeen one = load(path, 1);
		// Without this floor, loads that all came out empty would agree and pass.
		EXPECT_GT(one.nodes, 1000) << c.name;
		EXPECT_NE(one.log.find("Total Nodes:"), std::string::npos) << c.name;
		for (int threads : counts) {
			NPloadSeen many = load(path, threads);
			EXPECT_EQ(many.nodes, one.nodes) << c.name << " on " << threads;
			// Comparing inside EXPECT_TRUE keeps a failure from printing both logs whole; the
			// first 3000 characters of each are shown instead.
			EXPECT_TRUE(many.log == one.log) << c.name << " on " << threads << "\n" << many.log.substr(0, 3000)
				<< "\n---\n" << one.log.substr(0, 3000);
			EXPECT_TRUE(many.written == one.written) << c.name << " on " << threads;
		}
	}
}

}	// namespace
