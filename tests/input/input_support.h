// Input tests: a running data record and clicks on nodes by the acting half of picking (what
// a pick does with the id it read back), with the lines they post.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "input/tool.h"
#include "tests/ctrl_support.h"

class NPinputTest : public NPctrlTest {
protected:
	NPmouse* mouse() { return &data->io.mouse; }
	NPnode* hudItem(int kind) { return npNodeChild(root(kNPnodeRootHUD), kind); }
	// A click on `node` with the left or right button as picking hands it on; returns what
	// was posted.
	std::string click(NPnode* node, bool right = false)
	{
		mouse()->buttonRight = right;
		mouse()->buttonLeft = !right;
		data->io.msgLimitCount = 0;
		data->io.warnLimitCount = 0;
		NPstdoutCapture out;
		out.start();
		npPickNode(data, node ? node->id : 0);
		std::string log = out.stop();
		mouse()->buttonRight = mouse()->buttonLeft = 0;
		return log;
	}
};
