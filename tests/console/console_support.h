// Console tests: keys go in through the keyboard's event functions, as the window hands
// them over, and what the console posts is read from standard output or, after a drain,
// from the line ring.
#pragma once

#include <GL/freeglut.h>
#include <string>
#include "console/console.h"
#include "input/key.h"
#include "tests/ctrl_support.h"

// Each key as a press and a release, through the keyboard callbacks' event functions;
// returns what they posted. "\r" is Enter, "\b" Backspace, "\x1b" Escape.
inline std::string npTestConsoleType(NPdata* data, const std::string& text, int modifiers = 0)
{
	NPstdoutCapture out;
	out.start();
	for (unsigned char c : text) {
		data->io.msgLimitCount = 0;
		npKeyDownEvent(data, c, modifiers);
		npKeyUpEvent(data, c, modifiers);
	}
	return out.stop();
}

inline std::string npTestConsoleSpecial(NPdata* data, int key, int modifiers = 0)
{
	NPstdoutCapture out;
	out.start();
	npSpecialDownEvent(data, key, modifiers);
	npSpecialUpEvent(data, key, modifiers);
	return out.stop();
}

// The ring line `back` lines before the newest.
inline std::string npTestRingLine(NPdata* data, int back)
{
	const NPconsole& console = data->io.hud.console;
	int i = ((console.lineIndex - back) % kNPconsoleLineMax + kNPconsoleLineMax) % kNPconsoleLineMax;
	return console.line[i];
}

// Drains the message queue as a frame does; true when a ring line then holds `text`, that
// is, when the window shows it.
inline bool npTestConsoleHolds(NPdata* data, const std::string& text)
{
	npMsgDrain(data);
	for (int back = 0; back < kNPconsoleLineMax; back++)
		if (npTestRingLine(data, back).find(text) != std::string::npos) return true;
	return false;
}

class NPconsoleTest : public NPctrlTest {
protected:
	NPconsole& console() { return data->io.hud.console; }
	std::string type(const std::string& text, int modifiers = 0)
	{
		return npTestConsoleType(data, text, modifiers);
	}
	std::string enter() { return type("\r"); }
	std::string special(int key, int modifiers = 0) { return npTestConsoleSpecial(data, key, modifiers); }
	// Opens the command console with the Return key, as a person does.
	std::string open()
	{
		std::string log = enter();
		EXPECT_EQ(console().mode, kNPconsoleModeCmd) << log;
		return log;
	}
	// Types a line and Enter; returns what the entry posted.
	std::string entry(const std::string& text) { return type(text + "\r"); }
	// The message drain of a frame: the queued lines into the ring.
	void drain() { npMsgDrain(data); }
	std::string ringLine(int back) { return npTestRingLine(data, back); }
	std::string input() { return console().input; }
	// One frame's console step, with what it posted.
	std::string frame()
	{
		NPstdoutCapture out;
		out.start();
		npConsoleUpdate(data);
		return out.stop();
	}
	int countType(int type)
	{
		int n = 0;
		for (int id = 1; id < kNPnodeMax; id++)
			if (data->map.nodeID[id] && data->map.nodeID[id]->type == type) n++;
		return n;
	}
};
