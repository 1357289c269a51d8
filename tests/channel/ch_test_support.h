// A data record with its CSV folder in a fresh temporary folder, files for channel sets,
// a clock the test steps itself, and waiting for the track loader.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>
#include "tests/support.h"
#include "channel/ch_internal.h"

class NPchTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(false);
		dir = npTestTempDir();
		snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s/", dir.c_str());
		clock = npChNowMs();
	}
	void TearDown() override
	{
		npTestFree(data);
		npTestRemoveTree(dir);
	}
	std::string write(const std::string& name, const std::string& text)
	{
		std::string path = dir + "/" + name;
		FILE* f = fopen(path.c_str(), "wb");
		EXPECT_TRUE(f != nullptr) << path;
		if (!f) return path;
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		return path;
	}
	static std::string setName(const char* prefix, int set)
	{
		char name[64];
		snprintf(name, sizeof(name), "%s%04d.csv", prefix, set);
		return name;
	}
	// Track file of set `set`: a header of `tracks` names and `rows` rows of value(row, k).
	std::string writeTrack(int set, int rows, int tracks,
		const std::function<std::string(int row, int track)>& value)
	{
		std::string text;
		for (int k = 0; k < tracks; k++) text += (k ? ",t" : "t") + std::to_string(k);
		text += "\n";
		for (int r = 0; r < rows; r++) {
			for (int k = 0; k < tracks; k++) text += (k ? "," : "") + value(r, k);
			text += "\n";
		}
		return write(setName("zorqch", set), text);
	}
	// Map file of set `set` from "channel,track,attribute" triples.
	struct MapLine {
		int channel;
		int track;
		const char* attribute;
	};
	std::string writeMap(int set, const std::vector<MapLine>& lines)
	{
		std::string text = "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n";
		int n = 0;
		for (const MapLine& l : lines) {
			n++;
			text += std::to_string(n) + "," + std::to_string(l.channel) + "," +
				std::to_string(l.track) + "," + l.attribute + ",0,0," + std::to_string(n) + "\n";
		}
		return write(setName("zorqchmap", set), text);
	}
	// Loads set `set` and waits until a short track has been read and the loader ended.
	std::string loadSet(int set, bool wait = true)
	{
		NPstdoutCapture out;
		out.start();
		data->io.ch.setNumber = set;
		npChLoadSet(data);
		if (wait) waitLoader();
		return out.stop();
	}
	void waitLoader()
	{
		npTestWaitUntil([&] { return npChLoaderAlive(data->io.ch.loader) <= 0; });
		ASSERT_EQ(npChLoaderAlive(data->io.ch.loader), 0) << "the track loader did not end";
	}
	NPnode* pin(int channel, NPnode* parent = nullptr)
	{
		NPstdoutCapture out;
		out.start();
		NPnode* node = npNodeNew(data, parent, kNPnodePin);
		out.stop();
		node->ch_input_id = channel;
		return node;
	}
	// The clock starts where the player's next tick lies, so the first tick plays.
	void startClock() { clock = data->io.ch.nextTick; }
	// One tick at the clock, then the clock one interval on; the row shown after it.
	int tick()
	{
		npChTickAt(data, clock);
		clock += kNPchIntervalMs;
		return data->io.ch.readIndex;
	}
	int bindings()
	{
		npChBindLock();
		int n = npChBindCount(data->io.ch.bindings);
		npChBindUnlock();
		return n;
	}
	std::string quiet(const std::function<void()>& step)
	{
		NPstdoutCapture out;
		out.start();
		step();
		return out.stop();
	}
	NPdata* data = nullptr;
	std::string dir;
	int64_t clock = 0;
};
