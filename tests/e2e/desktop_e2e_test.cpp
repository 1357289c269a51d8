// The program as a desktop and server program: stop signals, batch rendering, the user
// data folder of a read-only or installed program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <FreeImage.h>
#include "tests/data/csv_test_support.h"
#include "data/map.h"
#include "data/map_file.h"
#include "core/os/os.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

// A node table of `roots` pin trees of four nodes, written once per process into `folder`
// (a test folder of its own that later tests reuse).
std::string npBigTable(int roots)
{
	static std::string made[2];
	static int madeRoots[2] = {0, 0};
	int slot = roots > 30000 ? 1 : 0;
	if (madeRoots[slot] == roots) return made[slot];
	std::string folder = npTestTempDir() + "/";
	NPdata* data = npTestDataIn(folder, true);
	NPstdoutCapture out;
	out.start();
	for (int r = 0; r < roots; r++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		if (!root) break;
		root->translate.x = (float)(r % 200) - 100.0f;
		root->translate.y = (float)(r / 200) - 100.0f;
		for (int c = 0; c < 3; c++) npNodeNew(data, root, kNPnodePin);
	}
	npSaveMapFile("big", kNPmapNode, data);
	out.stop();
	npTestFree(data);
	made[slot] = folder + "bignode.csv";
	madeRoots[slot] = roots;
	return made[slot];
}

// Waits for the process to end; its exit status, or -1 when it did not end in time (it
// is then killed) and -2 when a signal ended it.
int npWaitExit(pid_t pid, double seconds)
{
	if (pid <= 0) return -1;
	double until = nposGetTime() + seconds;
	int status = 0;
	while (nposGetTime() < until) {
		pid_t got = waitpid(pid, &status, WNOHANG);
		if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
		nposSleep(0.02);
	}
	if (pid > 0) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	return -1;
}

int npOscPort(const std::string& log)
{
	size_t at = log.find("OSC listener port RX: ");
	return at == std::string::npos ? 0 : atoi(log.c_str() + at + 22);
}

// A message /np/null with one integer, as a control surface sends it.
void npSendOscNull(int port, int count)
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0) return;
	sockaddr_in to = {};
	to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const char packet[] = "/np/null\0\0\0\0,i\0\0\0\0\0\1";
	for (int i = 0; i < count; i++)
		sendto(fd, packet, sizeof(packet) - 1, 0, (sockaddr*)&to, sizeof(to));
	close(fd);
}

class NPdesktopTest : public NPprogramTest {
protected:
	std::string savedAsan;
	bool hadAsan = false;
	// These runs end the program normally, so its exit leak check runs: the GL driver's own
	// allocations are then reported from a module already unloaded, which no suppression
	// can name. The programs run here leave the leak check out; the tests in process keep it.
	void SetUp() override
	{
		NPprogramTest::SetUp();
		const char* asan = getenv("ASAN_OPTIONS");
		hadAsan = asan != nullptr;
		savedAsan = asan ? asan : "";
		setenv("ASAN_OPTIONS", (savedAsan + (hadAsan ? ":" : "") + "detect_leaks=0").c_str(), 1);
	}
	void TearDown() override
	{
		if (hadAsan) setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
		else unsetenv("ASAN_OPTIONS");
		NPprogramTest::TearDown();
	}
	// A copy of the program in its own folder with the shipped usr/ files, so that what it
	// writes stays in the test folder.
	std::string copyProgram(const std::string& folder)
	{
		std::string program = folder + "/zorq";
		EXPECT_TRUE(npProgramFolderMake(folder)) << program;
		for (const char* name : {"zorqdemo.csv", "zorqch0001.csv", "zorqchmap0001.csv"}) {
			std::string text = npReadFile(std::string(ZORQ_SOURCE_DIR) + "/usr/csv/" + name);
			npWriteFile(folder + "/usr/csv/" + name, text);
		}
		return program;
	}
	// Runs to the end with `env` added; the exit status (-1: it did not end in time).
	int runToEnd(std::vector<std::string> args, std::vector<std::string> env = {},
		std::vector<std::string> prefix = {})
	{
		std::vector<std::string> all = prefix;
		for (std::string& a : args) all.push_back(a);
		pid_t child = npSpawnLogged(all, env, logPath, true);
		if (child < 0) return -3;
		return npWaitExit(child, 240.0);
	}
};

// Pixels of a picture by kind: the demonstration table's pins are strongly coloured, the
// grid is blue on black; a picture drawn with samples spreads a thin line over two pixels
// at about half its strength. Only the columns from `left` on are counted (`counted` of them).
struct NPpictureCounts {
	int width = 0, height = 0;
	int counted = 0;
	int blue = 0, red = 0, green = 0, orange = 0, black = 0;
};

// The heads-up panel's column (x 5 to 149) lies over the scene at every picture size, so
// what the scene shows is counted right of it.
constexpr int kNPbesidePanel = 152;

NPpictureCounts npCountPicture(const std::string& path, int left = 0)
{
	NPpictureCounts counts;
	FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
	FIBITMAP* image = FreeImage_Load(format, path.c_str(), 0);
	if (!image) return counts;
	FIBITMAP* rgb = FreeImage_ConvertTo24Bits(image);
	counts.width = (int)FreeImage_GetWidth(rgb);
	counts.height = (int)FreeImage_GetHeight(rgb);
	for (int y = 0; y < counts.height; y++) {
		BYTE* line = FreeImage_GetScanLine(rgb, y);
		for (int x = left; x < counts.width; x++) {
			counts.counted++;
			int b = line[3 * x + FI_RGBA_BLUE], g = line[3 * x + FI_RGBA_GREEN];
			int r = line[3 * x + FI_RGBA_RED];
			if (r < 20 && g < 20 && b < 20) counts.black++;
			else if (b > 60 && r < 60 && g < 60) counts.blue++;
			else if (r > 150 && g < 60 && b < 60) counts.red++;
			else if (g > 150 && r < 80 && b < 80) counts.green++;
			else if (r > 180 && g > 90 && g < 170 && b < 60) counts.orange++;
		}
	}
	FreeImage_Unload(rgb);
	FreeImage_Unload(image);
	return counts;
}

TEST_F(NPdesktopTest, RenderWritesThePictureOfTheAskedSize)
{
	std::string program = copyProgram(dir + "/app");
	// The scene scales with the picture's height and the panel does not, so in a small
	// picture the red pin tree falls under the panel: there only the grid and the cube and
	// torus beside it are looked for.
	struct Case { std::string name, size; int width, height; bool redShown; } cases[] = {
		{"demo.png", "640x400", 640, 400, true}, {"wide.PNG", "1500x300", 1500, 300, true},
		{"demo.jpg", "560x240", 560, 240, true}, {"small.png", "320x240", 320, 240, false}};
	for (const Case& c : cases) {
		std::string out = dir + "/" + c.name;
		EXPECT_EQ(runToEnd({program, "--render", out, "-f", "zorqdemo.csv", "--size", c.size}), 0)
			<< log();
		NPpictureCounts counts = npCountPicture(out, kNPbesidePanel);
		EXPECT_EQ(counts.width, c.width) << c.name;
		EXPECT_EQ(counts.height, c.height) << c.name;
		int all = counts.counted;
		EXPECT_GT(counts.black, all / 2) << c.name << ": the background";
		EXPECT_GT(counts.blue, all / 400) << c.name << ": the grid and the sphere";
		if (c.redShown) {
			EXPECT_GT(counts.red, 20) << c.name << ": the red pin tree";
		}
		EXPECT_GT(counts.green, 20) << c.name << ": the green torus";
		EXPECT_GT(counts.orange, 20) << c.name << ": the orange cube";
		struct stat st;
		EXPECT_NE(stat((out + ".part").c_str(), &st), 0);
		std::string text = log();
		EXPECT_NE(text.find("Frame written: " + out), std::string::npos);
		EXPECT_EQ(text.find("System Ready"), std::string::npos) << "no window was shown";
	}
	// without a table the empty grid is drawn; a bad size or extension ends at once with 2
	std::string empty = dir + "/empty.png";
	EXPECT_EQ(runToEnd({program, "--render", empty, "--size", "200x100", "--frames", "3"}), 0);
	NPpictureCounts counts = npCountPicture(empty);
	EXPECT_EQ(counts.width, 200);
	EXPECT_GT(counts.blue, 50);
	EXPECT_EQ(counts.red + counts.green + counts.orange, 0);
	EXPECT_EQ(runToEnd({program, "--render", dir + "/x.gif"}), 2);
	EXPECT_EQ(runToEnd({program, "--render", dir + "/y.png", "--size", "0x10"}), 2);
	EXPECT_EQ(runToEnd({program, "--render"}), 2);
}

// The pixels of a picture, row by row; empty when it cannot be read.
std::vector<uint8_t> npPicturePixels(const std::string& path)
{
	std::vector<uint8_t> pixels;
	FIBITMAP* image = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
	if (!image) return pixels;
	FIBITMAP* rgb = FreeImage_ConvertTo24Bits(image);
	int width = (int)FreeImage_GetWidth(rgb), height = (int)FreeImage_GetHeight(rgb);
	for (int y = 0; y < height; y++) {
		BYTE* line = FreeImage_GetScanLine(rgb, y);
		pixels.insert(pixels.end(), line, line + 3 * width);
	}
	FreeImage_Unload(rgb);
	FreeImage_Unload(image);
	return pixels;
}

// A render is the scene alone: two renders of one scene are the same picture, and the
// panel's corner shows the background, unless --hud-level asks for the heads-up display.
TEST_F(NPdesktopTest, RenderDrawsTheSceneWithoutTheHudUnlessAsked)
{
	std::string program = copyProgram(dir + "/app");
	std::string first = dir + "/first.png", second = dir + "/second.png", hud = dir + "/hud.png";
	for (const std::string& out : {first, second})
		ASSERT_EQ(runToEnd({program, "--render", out, "-f", "zorqdemo.csv", "--size", "400x300",
			"--frames", "2"}), 0) << log();
	ASSERT_EQ(runToEnd({program, "--render", hud, "-f", "zorqdemo.csv", "--size", "400x300",
		"--hud-level", "2"}), 0) << log();
	std::vector<uint8_t> a = npPicturePixels(first), b = npPicturePixels(second);
	ASSERT_EQ(a.size(), (size_t)400 * 300 * 3);
	EXPECT_TRUE(a == b) << "two renders of one scene differ";
	// the panel's first items at the top left, rows bottom-up in the file: grey boxes and
	// white text over the blue grid
	auto litTop = [](const std::vector<uint8_t>& pixels) {
		int lit = 0;
		for (int y = 300 - 48; y < 300; y++)
			for (int x = 0; x < 150; x++) {
				const uint8_t* p = &pixels[((size_t)y * 400 + x) * 3];
				lit += p[0] > 100 && p[1] > 100;	// text and grey boxes; the grid is blue
			}
		return lit;
	};
	EXPECT_EQ(litTop(a), 0) << "no panel or frame rate";
	EXPECT_GT(litTop(npPicturePixels(hud)), 200) << "--hud-level 2 draws the panel";
	EXPECT_EQ(runToEnd({program, "--render", hud, "--hud-level", "4"}), 2);
}

// A picture that cannot be written says why, on a line of its own, and the run fails.
TEST_F(NPdesktopTest, RenderSaysWhyThePictureCannotBeWritten)
{
	std::string program = copyProgram(dir + "/app");
	std::string out = dir + "/no/such/folder/x.png";
	EXPECT_EQ(runToEnd({program, "--render", out, "--size", "64x48"}), 1) << log();
	std::string text = log();
	std::string line = "err 5937 - cannot write the frame to " + out + ": No such file or directory\n";
	EXPECT_NE(text.find(line), std::string::npos) << text;
	ASSERT_FALSE(text.empty());
	EXPECT_EQ(text.back(), '\n') << text;
}

// An installed program: the tree cmake --install writes under DESTDIR runs from there,
// makes its data folder under XDG_DATA_HOME with the shipped files and reads its tables there.
TEST_F(NPdesktopTest, AnInstalledTreeRuns)
{
	std::string stage = dir + "/stage", prefix = "/opt/zorq-test";
	std::string env = "DESTDIR=" + stage;
	std::string out;
	ASSERT_EQ(runToEnd({"cmake", "--install", ZORQ_BINARY_DIR, "--prefix", prefix}, {env}), 0) << log();
	std::string root = stage + prefix;
	struct stat st;
	for (const char* file : {"/bin/zorq", "/bin/zorq-wide", "/bin/zorq-bench",
			 "/share/zorq/usr/csv/zorqdemo.csv", "/share/zorq/usr/csv/zorqch0001.csv",
			 "/share/applications/zorq.desktop"})
		EXPECT_EQ(stat((root + file).c_str(), &st), 0) << file;
	EXPECT_NE(npReadFile(root + "/share/applications/zorq.desktop").find("Exec=zorq"), std::string::npos);

	ASSERT_EQ(runToEnd({root + "/bin/zorq", "--version"}), 0);
	char version[64];
	snprintf(version, sizeof(version), "Zorq v%d.%d.%d\n", kNPversionMajor, kNPversionMinor,
		kNPversionPatch);
	EXPECT_EQ(log(), version);

	std::string xdg = dir + "/xdg";
	std::string picture = dir + "/installed.png";
	EXPECT_EQ(runToEnd({root + "/bin/zorq", "--render", picture, "-f", "zorqdemo.csv", "--size",
		"300x200"}, {"XDG_DATA_HOME=" + xdg}), 0) << log();
	std::string text = log();
	EXPECT_NE(text.find("User data folder: " + xdg + "/zorq/ (an installed program)"),
		std::string::npos) << text;
	EXPECT_NE(text.find("File Open: " + xdg + "/zorq/csv/zorqdemo.csv"), std::string::npos);
	EXPECT_EQ(npReadFile(xdg + "/zorq/csv/zorqdemo.csv"),
		npReadFile(root + "/share/zorq/usr/csv/zorqdemo.csv"));
	EXPECT_EQ(stat((xdg + "/zorq/csv/zorqglobals.csv").c_str(), &st), 0);
	EXPECT_EQ(stat((root + "/bin/usr").c_str(), &st), -1) << "nothing written beside the program";
	EXPECT_EQ(npCountPicture(picture).width, 300);
}

// The sanitizer options of this process for a child that runs as another user: a
// suppressions file they name is copied into `folder`, readable by all, so the child never
// depends on the permissions of the folders above the checkout. "NAME=value" entries.
std::vector<std::string> npSanitizerOptionsFor(const std::string& folder)
{
	std::vector<std::string> env;
	int copies = 0;
	for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
		const char* value = getenv(name);
		if (!value) continue;
		std::string options = value, out;
		size_t at = 0;
		while (at <= options.size()) {
			size_t end = options.find(':', at);
			if (end == std::string::npos) end = options.size();
			std::string option = options.substr(at, end - at);
			const std::string key = "suppressions=";
			if (option.compare(0, key.size(), key) == 0) {
				std::string copy = folder + "/sanitizer" + std::to_string(copies++) + ".supp";
				npWriteFile(copy, npReadFile(option.substr(key.size())));
				chmod(copy.c_str(), 0644);
				option = key + copy;
			}
			if (!option.empty()) out += (out.empty() ? "" : ":") + option;
			at = end + 1;
		}
		env.push_back(std::string(name) + "=" + out);
	}
	return env;
}

// A program folder that cannot be written: the data folder goes under XDG_DATA_HOME, once.
// As root every folder can be written, so the program then runs as nobody.
TEST_F(NPdesktopTest, AReadOnlyProgramFolderUsesTheXdgDataFolder)
{
	ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
	std::string app = dir + "/app";
	std::string program = copyProgram(app);
	std::string xdg = dir + "/xdg";
	ASSERT_EQ(mkdir(xdg.c_str(), 0777), 0);
	ASSERT_EQ(chmod(xdg.c_str(), 0777), 0);
	chmod(logPath.c_str(), 0666);
	std::vector<std::string> prefix;
	if (geteuid() == 0) {
		if (!npRunTool({"setpriv", "--version"}, nullptr)) GTEST_SKIP() << "no setpriv to drop root";
		prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
	}
	// the whole tree is read-only now
	for (const char* sub : {"/usr/csv", "/usr/images", "/usr", ""}) chmod((app + sub).c_str(), 0555);
	std::string picture = xdg + "/out.png";
	std::vector<std::string> env = npSanitizerOptionsFor(dir);
	env.push_back("XDG_DATA_HOME=" + xdg);
	env.push_back("HOME=/nonexistent");
	ASSERT_EQ(runToEnd({program, "--render", picture, "-f", "zorqdemo.csv", "--size", "100x80"},
		env, prefix), 0) << log();
	std::string text = log();
	EXPECT_NE(text.find("User data folder: " + xdg + "/zorq/ (the program's folder is not writable)"),
		std::string::npos) << text;
	EXPECT_NE(text.find("Made the user data folder: 3 shipped files copied from " + app + "/usr/"),
		std::string::npos) << text;
	EXPECT_NE(text.find("Saved " + xdg + "/zorq/csv/zorqglobals.csv"), std::string::npos) << text;
	struct stat st;
	EXPECT_EQ(stat((xdg + "/zorq/csv/zorqglobals.csv").c_str(), &st), 0);
	EXPECT_NE(stat((app + "/usr/csv/zorqglobals.csv").c_str(), &st), 0);
	// the second start finds its folder and its settings
	ASSERT_EQ(runToEnd({program, "--render", picture, "--size", "100x80"}, env, prefix), 0) << log();
	text = log();
	EXPECT_EQ(text.find("Made the user data folder"), std::string::npos);
	EXPECT_NE(text.find("Loaded " + xdg + "/zorq/csv/zorqglobals.csv"), std::string::npos) << text;
	for (const char* sub : {"", "/usr", "/usr/csv", "/usr/images"}) chmod((app + sub).c_str(), 0755);
}

// SIGINT while OSC messages arrive, the channels play and tables load: the program stops
// its threads, joins them and exits with 0 (under ThreadSanitizer: with no report).
TEST_F(NPdesktopTest, SigintWhileEverythingRunsEndsInOrder)
{
	std::string table = npBigTable(40000);
	std::string program = copyProgram(dir + "/app");
	start(program, {"-f", table, "-f", table, "-f", table});
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"p"});
	int port = npOscPort(log());
	ASSERT_GT(port, 0) << log();
	std::atomic<bool> sending{true};
	std::thread sender([&] {
		while (sending.load()) {
			npSendOscNull(port, 50);
			nposSleep(0.005);
		}
	});
	// OSC messages are being applied, then the signal comes while tables still load
	bool oscRunning = waitFor("RX OSC : /np/null", 60.0);
	waitFor("Loading:", 60.0);
	// waitFor forgets a program that has ended: never signal pid -1, which is every process
	bool running = pid > 0;
	if (running) {
		EXPECT_EQ(kill(pid, SIGINT), 0);
	}
	int status = npWaitExit(pid, 120.0);
	pid = -1;
	sending = false;
	sender.join();
	ASSERT_TRUE(running) << "the program ended before the signal:\n" << log();
	std::string text = log();
	EXPECT_EQ(status, 0) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
	EXPECT_NE(text.find("SIGINT: shutting down"), std::string::npos);
	EXPECT_NE(text.find("SIGINT: stopped in order"), std::string::npos);
	EXPECT_TRUE(oscRunning) << "OSC was running";
}

// SIGTERM while a scene save writes a large node table: the earlier file stays whole or
// the new one is whole, never a part of one, and no temporary file is left.
TEST_F(NPdesktopTest, SigtermDuringALargeSaveLeavesWholeFiles)
{
	std::string table = npBigTable(40000);
	std::string app = dir + "/app";
	std::string program = copyProgram(app);
	std::string node = app + "/usr/csv/zorq0001node.csv";
	std::string earlier = npReadFile(std::string(ZORQ_SOURCE_DIR) + "/usr/csv/zorqdemo.csv");
	FILE* f = fopen(node.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(earlier.data(), 1, earlier.size(), f);
	fclose(f);
	start(program, {"-f", table});
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(waitFor("sync time:", 120.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"shift+1"});
	// the save writes beside the file first: the signal comes while it does, or after it
	struct stat st;
	double until = nposGetTime() + 20.0;
	while (nposGetTime() < until && stat((node + ".part").c_str(), &st) != 0
		&& npReadFile(node) == earlier)
		nposSleep(0.001);
	ASSERT_GT(pid, 0) << "the program ended before the signal:\n" << log();
	ASSERT_EQ(kill(pid, SIGTERM), 0);
	int status = npWaitExit(pid, 120.0);
	pid = -1;
	EXPECT_EQ(status, 0) << log();
	std::string now = npReadFile(node);
	if (now != earlier) {
		std::vector<std::string> rows = npTestRows(now);
		EXPECT_GE(rows.size(), 160000u) << "the new table is whole";
		EXPECT_EQ(now.back(), '\n');
	}
	EXPECT_NE(stat((node + ".part").c_str(), &st), 0) << "no temporary file is left";
	EXPECT_NE(log().find("SIGTERM: stopped in order"), std::string::npos);
}

}  // namespace
