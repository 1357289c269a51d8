// A running data record for command, key and navigation tests, and a runner that captures
// what one command posts.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "core/command.h"
#include "core/data.h"
#include "tests/support.h"

class NPctrlTest : public NPdataTest {
protected:

	// Runs one command with the given modifiers and returns its standard output. The
	// per-frame counters start at 0, as in a frame.
	std::string run(int command, bool shift = false, bool alt = false)
	{
		data->io.key.shift = shift;
		data->io.key.alt = alt;
		data->io.msgLimitCount = 0;
		data->io.warnLimitCount = 0;
		NPstdoutCapture out;
		out.start();
		npCtrlCommand(command, data);
		std::string log = out.stop();
		data->io.key.shift = 0;
		data->io.key.alt = 0;
		return log;
	}
	// A root pin with `children` child pins; output kept off the test's log.
	NPnode* tree(int children)
	{
		NPstdoutCapture out;
		out.start();
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		for (int c = 0; root && c < children; c++) npNodeNew(data, root, kNPnodePin);
		out.stop();
		return root;
	}
	NPnode* root(int index) { return data->map.nodeRoot[index]; }
	void select(NPnode* node)
	{
		NPstdoutCapture out;
		out.start();
		npSelectNode(node, data);
		out.stop();
	}
};
