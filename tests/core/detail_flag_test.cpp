// The --full-detail switch: taken by the flag pass wherever it stands, never mistaken for a
// flag of the text, and no other word turns level of detail off.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/cmd_line.h"
#include "core/long_options.h"
#include "tests/support.h"

namespace {

class NPfullDetailFlagTest : public ::testing::Test {
protected:
	void SetUp() override { data = npTestData(false); }
	void TearDown() override { npTestFree(data); }
	std::string pass(std::vector<std::string> args) { return npTestFlagPass(data, args); }
	NPdata* data = nullptr;
};

}  // namespace

TEST_F(NPfullDetailFlagTest, TheSwitchTurnsLevelOfDetailOffWhereverItStands)
{
	struct Case { std::vector<std::string> args; int fullDetail; bool unknown; } cases[] = {
		{{"--full-detail"}, 1, false},
		{{"-u", "http://x/", "--full-detail"}, 1, false},
		{{"--full-detail", "-u", "http://x/"}, 1, false},
		{{}, 0, false},
		{{"--full-detailed"}, 0, true},
		{{"--full"}, 0, true},
		{{"-full-detail"}, 0, false},	// read as -f with a missing file name
		{{"--Full-Detail"}, 0, true},
	};
	for (const Case& c : cases) {
		data->io.gl.fullDetail = 0;
		std::string log = pass(c.args);
		std::string name = c.args.empty() ? "(none)" : c.args[0];
		EXPECT_EQ(data->io.gl.fullDetail, c.fullDetail) << name;
		EXPECT_EQ(log.find("err 1010") != std::string::npos, c.unknown) << name << ": " << log;
	}
	// the words after the switch are still read as flags
	pass({"--full-detail", "-u", "http://127.0.0.1/r/"});
	EXPECT_STREQ(data->io.url, "http://127.0.0.1/r/");
}

TEST_F(NPfullDetailFlagTest, OnlyTheSwitchAtTheIndexIsTaken)
{
	char zorq[] = "zorq", flag[] = "--full-detail", other[] = "-u";
	char* argv[] = {zorq, other, flag, nullptr};
	EXPECT_EQ(npLongOptionPass(data, 3, argv, 1), 0);
	EXPECT_EQ(data->io.gl.fullDetail, 0);
	EXPECT_EQ(npLongOptionPass(data, 3, argv, 3), 0);	// past the end
	EXPECT_EQ(npLongOptionPass(data, 3, argv, -1), 0);
	EXPECT_EQ(npLongOptionPass(data, 3, nullptr, 2), 0);
	EXPECT_EQ(data->io.gl.fullDetail, 0);
	NPstdoutCapture quiet;
	quiet.start();
	EXPECT_EQ(npLongOptionPass(data, 3, argv, 2), 1);
	quiet.stop();
	EXPECT_EQ(data->io.gl.fullDetail, 1);
}

// --no-sprites turns the sprites off and leaves level of detail on; each switch alone.
TEST_F(NPfullDetailFlagTest, NoSpritesTurnsOnlyTheSpritesOff)
{
	struct Case { std::vector<std::string> args; int fullDetail, sprites; bool unknown; } cases[] = {
		{{"--no-sprites"}, 0, 0, false},
		{{"--full-detail", "--no-sprites"}, 1, 0, false},
		{{"--full-detail"}, 1, 1, false},
		{{"--no-sprite"}, 0, 1, true},
	};
	for (const Case& c : cases) {
		data->io.gl.fullDetail = 0;
		data->io.gl.sprites = 1;
		std::string log = pass(c.args);
		EXPECT_EQ(data->io.gl.fullDetail, c.fullDetail) << c.args[0];
		EXPECT_EQ(data->io.gl.sprites, c.sprites) << c.args[0];
		EXPECT_EQ(log.find("err 1010") != std::string::npos, c.unknown) << c.args[0] << ": " << log;
	}
}

// The check before start-up knows the switch: it neither ends the program nor asks for a word.
TEST_F(NPfullDetailFlagTest, TheCheckBeforeStartUpLetsTheSwitchThrough)
{
	char zorq[] = "zorq", flag[] = "--full-detail", file[] = "-f", name[] = "x.csv";
	char* argv[] = {zorq, flag, file, name, nullptr};
	EXPECT_EQ(npLongOptionScan(4, argv), 0);
	EXPECT_EQ(data->io.gl.fullDetail, 0) << "it takes effect in the flag pass";
}
