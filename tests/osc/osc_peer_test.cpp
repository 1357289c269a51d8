// An independent OSC peer: liblo's oscsend (Debian's liblo-tools) sends to the listener,
// and the frame applies what arrived.
#include "tests/osc/osc_test_support.h"
#include "core/command.h"
#include "data/map.h"

// Repeats the main dispatch rules with packets built by a separate program, so that a mistake
// shared by the tests' own packet builder and the listener would show. The fixture's oscsend takes
// address, type tags and values as words and returns the log. The record is then checked for
// commands run, settings stored and values refused. Later steps build on the state that earlier
// ones left.
TEST_F(NPoscTest, OscsendDrivesCommandsAndSettings)
{
	int roots = data->map.nodeRootCount;
	std::string log = oscsend({"/2/push13", "f", "1.0"});
	EXPECT_EQ(data->map.nodeRootCount, roots + 1) << log;
	EXPECT_NE(log.find("RX OSC : /2/push13\n"), std::string::npos);
	oscsend({"/2/push13", "f", "0.0"});
	EXPECT_EQ(data->map.nodeRootCount, roots + 1);
	oscsend({"/2/push13", "i", "1"});
	EXPECT_EQ(data->map.nodeRootCount, roots + 2);

	// Set to a mode other than camera, so a command run by mistake would show.
	data->io.mouse.pick_mode = kNPpickPin;
	log = oscsend({"/2/push1"});	// no arguments: a release, nothing runs
	EXPECT_EQ(data->io.mouse.pick_mode, kNPpickPin) << log;
	EXPECT_NE(log.find("RX OSC : /2/push1\n"), std::string::npos);

	oscsend({"/3/xy", "ff", "0.5", "0.5"});
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.0f);
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 1.0f);
	EXPECT_FLOAT_EQ(data->io.background_rgba[2], 1.0f);

	log = oscsend({"/1/fader1", "s", "0.5"});
	// Still the 0 from the pad's cyan, so the string "0.5" was not turned into a number.
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.0f);
	EXPECT_NE(log.find("err 3239 - OSC /1/fader1: argument 1 ('s') cannot be stored in back_color_r, a float"),
		std::string::npos) << log;
	// 'h' is OSC's 64-bit integer, stored by its value like 'i'.
	oscsend({"/1/fader1", "h", "1"});
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 1.0f);
	oscsend({"/1/fader2", "d", "0.375"});
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 0.375f);

	oscsend({"/np/io/browser_url", "s", "https://example.org/docs/id.html?id="});
	EXPECT_STREQ(data->io.url, "https://example.org/docs/id.html?id=");
}

TEST_F(NPoscTest, OscsendDrivesTheSubsampleAndThePad)
{
	NPmapTables* tables = npMapTables(data);
	NPmapItem* fader = &tables->osc[24];	// "/1/fader4"
	// The row is picked by its index, so this stops the test if the table's order changes.
	ASSERT_STREQ(fader->oscAddress, "/1/fader4");
	fader->elementId = kNPcmdSubsample;
	const struct { const char* tag; const char* value; int subsample; } cases[] = {
		{"f", "0.5", 256}, {"f", "1", 1024}, {"f", "0", 1}, {"f", "2", 1024}, {"i", "1", 1024},
	};
	for (const auto& c : cases) {
		std::string log = oscsend({"/1/fader4", c.tag, c.value});
		EXPECT_EQ(data->io.gl.subsample, c.subsample) << c.tag << " " << c.value;
		// The subsample is printed under the name of the setting that the row points to.
		EXPECT_NE(log.find("back_color_a: " + std::to_string(c.subsample) + "\n"), std::string::npos) << log;
	}

	data->io.gl.windowSize[0] = 1000;
	data->io.gl.windowSize[1] = 500;
	data->io.mouse.mouseX = 7;
	oscsend({"/3/xy", "ff", "0.5", "0.5"});
	EXPECT_EQ(data->io.mouse.mouseX, 7);	// dragged from where the pad started: no jump
	data->io.mouse.smoothX = 4.0f;
	oscsend({"/3/xy", "ff", "0.2", "0.5"});
	EXPECT_EQ(data->io.mouse.mouseX, 300);	// 1000 x 0.2 x 1.5
	// 500 x 0.5 x 1.5 = 375.
	EXPECT_EQ(data->io.mouse.mouseY, 375);
	EXPECT_EQ(data->io.mouse.smoothX, 0.0f);
}
