// Key indices and the press and release tables. Indices follow the virtual key numbering
// of the US keyboard that the key tables were laid out with, so letters of either case
// and a symbol with its shifted partner share one index; the special keys sit above them.
#include <GL/freeglut.h>
#include "core/data.h"
#include "core/command.h"

// Turns a key event into a command in two steps: npKeyIndex maps a character or GLUT special key
// to a key index, and npKeyCommand looks that index up in a bank of keyMap and issues what it
// finds. The constant tables here are the source; npKeyMapInit copies the press and release tables
// into the key record, so it has to run before the first key event. Pressing W, for example, gives
// index 13, whose press entry is kNPcmdTranslateYPlus and whose release entry is the matching
// stop.
struct NPkeyChar {
	const char* characters;	// every character that gives this index
	int index;
};

// Because both cases share an index, a key pressed as "a" and released as "A" after a Shift change
// still finds its own pressState slot and its own stop command.
static const NPkeyChar kNPkeyChars[] = {
	{"Aa", 0}, {"Ss", 1}, {"Dd", 2}, {"Ff", 3}, {"Hh", 4}, {"Gg", 5}, {"Zz", 6}, {"Xx", 7},
	{"Cc", 8}, {"Vv", 9}, {"Bb", 11}, {"Qq", 12}, {"Ww", 13}, {"Ee", 14}, {"Rr", 15},
	{"Yy", 16}, {"Tt", 17}, {"1!", 18}, {"2@", 19}, {"3#", 20}, {"4$", 21}, {"6^", 22},
	{"5%", 23}, {"=+", 24}, {"9(", 25}, {"7&", 26}, {"-_", 27}, {"8*", 28}, {"0)", 29},
	{"]}", 30}, {"Oo", 31}, {"Uu", 32}, {"[{", 33}, {"Ii", 34}, {"Pp", 35}, {"\r", 36},
	{"Ll", 37}, {"Jj", 38}, {"'\"", 39}, {"Kk", 40}, {";:", 41}, {"\\|", 42}, {",<", 43},
	{"/?", 44}, {"Nn", 45}, {"Mm", 46}, {".>", 47}, {"\t", 48}, {" ", 49}, {"`~", 50},
	{"\x7f", 51}, {"\b", 52}, {"\x1b", 53},
};

struct NPkeyPair {
	int code;	// GLUT special key or key index, by table
	// The key index in kNPkeySpecials, the command code in the press and release tables.
	int value;
};

static const NPkeyPair kNPkeySpecials[] = {
	{GLUT_KEY_F1, 122}, {GLUT_KEY_F2, 120}, {GLUT_KEY_F3, 99}, {GLUT_KEY_F4, 118},
	{GLUT_KEY_F5, 96}, {GLUT_KEY_F6, 97}, {GLUT_KEY_F7, 98}, {GLUT_KEY_F8, 100},
	{GLUT_KEY_LEFT, 123}, {GLUT_KEY_RIGHT, 124}, {GLUT_KEY_DOWN, 125}, {GLUT_KEY_UP, 126},
	{GLUT_KEY_PAGE_UP, 116}, {GLUT_KEY_PAGE_DOWN, 121}, {GLUT_KEY_HOME, 115},
	{GLUT_KEY_END, 119},
};

// Key indices used by the tables below.
enum {
	// These repeat the numbers of kNPkeyChars and kNPkeySpecials by hand, so a change there must
	// be made here too, or the command moves to another key. The digits are not in sequence: k6 is
	// 22 and k5 is 23.
	kA = 0, kS = 1, kD = 2, kF = 3, kH = 4, kG = 5, kZ = 6, kX = 7, kC = 8, kV = 9, kB = 11,
	kQ = 12, kW = 13, kE = 14, kR = 15, kY = 16, kT = 17, k1 = 18, k2 = 19, k3 = 20, k4 = 21,
	k6 = 22, k5 = 23, kEqual = 24, k9 = 25, k7 = 26, kMinus = 27, k8 = 28, k0 = 29,
	kBracketRight = 30, kO = 31, kU = 32, kBracketLeft = 33, kI = 34, kP = 35, kReturn = 36,
	kL = 37, kJ = 38, kK = 40, kSemicolon = 41, kBackslash = 42, kComma = 43, kSlash = 44,
	kN = 45, kM = 46, kPeriod = 47, kTab = 48, kSpace = 49, kGrave = 50, kDelete = 51,
	kBackspace = 52, kEscape = 53, kF4 = 118, kF5 = 96, kLeft = 123, kRight = 124, kDown = 125, kUp = 126
};

static const NPkeyPair kNPkeyPress[] = {
	{kA, kNPcmdTranslateXMinus}, {kD, kNPcmdTranslateXPlus}, {kS, kNPcmdTranslateYMinus},
	{kW, kNPcmdTranslateYPlus}, {kQ, kNPcmdTranslateZMinus}, {kE, kNPcmdTranslateZPlus},
	{kZ, kNPcmdScaleRate}, {kX, kNPcmdAxes}, {kC, kNPcmdCamera}, {kG, kNPcmdGrid},
	{kTab, kNPcmdPin}, {kF, kNPcmdFreeze}, {kH, kNPcmdHide}, {kV, kNPcmdTextureNext},
	{kB, kNPcmdBackground}, {kR, kNPcmdRatio}, {kY, kNPcmdSegments}, {kT, kNPcmdToolNext},
	{kO, kNPcmdGeometryNext}, {kJ, kNPcmdTopoNext}, {kI, kNPcmdTagMode}, {kU, kNPcmdBrowse},
	{kP, kNPcmdChannel}, {kL, kNPcmdLoadDialog}, {kK, kNPcmdSaveTimestamp}, {kN, kNPcmdNew},
	{kM, kNPcmdConsoleSize},
	{k1, kNPcmdScene1}, {k2, kNPcmdScene2}, {k3, kNPcmdScene3}, {k4, kNPcmdSelectAllOld},
	{k5, kNPcmdFileViz}, {k6, kNPcmdGitViz}, {k7, kNPcmdDemo2}, {k8, kNPcmdAlphaMode},
	{k9, kNPcmdAlphaDown}, {k0, kNPcmdAlphaUp}, {kMinus, kNPcmdColorPrev},
	{kEqual, kNPcmdColorNext}, {kBracketLeft, kNPcmdSetLow}, {kBracketRight, kNPcmdSetHigh},
	{kComma, kNPcmdChannelPrev}, {kPeriod, kNPcmdChannelNext}, {kSlash, kNPcmdDbMenu},
	{kSemicolon, kNPcmdDbUpdate}, {kBackslash, kNPcmdSubsample}, {kGrave, kNPcmdSelectAll},
	{kSpace, kNPcmdPause}, {kReturn, kNPcmdConsole}, {kDelete, kNPcmdDelete},
	{kBackspace, kNPcmdDelete}, {kEscape, kNPcmdFullscreen}, {kF4, kNPcmdScreenshot}, {kF5, kNPcmdRecord},
	{kLeft, kNPcmdPrev}, {kRight, kNPcmdNext}, {kUp, kNPcmdChild}, {kDown, kNPcmdParent},
};

// Keep only stop commands here: with the console closed, npKeyRelease issues the entry even when
// no press was recorded. A key without an entry does nothing on release.
static const NPkeyPair kNPkeyRelease[] = {
	{kA, kNPcmdTranslateXMinusStop}, {kD, kNPcmdTranslateXPlusStop},
	{kS, kNPcmdTranslateYMinusStop}, {kW, kNPcmdTranslateYPlusStop},
	{kQ, kNPcmdTranslateZMinusStop}, {kE, kNPcmdTranslateZPlusStop}, {kZ, kNPcmdScaleStop},
	{kLeft, kNPcmdPrevStop}, {kRight, kNPcmdNextStop}, {kUp, kNPcmdChildStop},
	{kDown, kNPcmdParentStop},
};

// Character to index, built once from the table above.
struct NPkeyCharIndex {
	int16_t index[256];
	NPkeyCharIndex()
	{
		// 0 is the index of A, so a character without a key has to be marked with -1.
		for (int c = 0; c < 256; c++) index[c] = -1;
		for (const NPkeyChar& k : kNPkeyChars)
			for (const char* p = k.characters; *p; p++) index[(unsigned char)*p] = (int16_t)k.index;
	}
};
// Filled during static initialization; kNPkeyChars is constant data and therefore ready before the
// constructor reads it.
static const NPkeyCharIndex kNPkeyCharIndex;

int npKeyIndex(int kind, int code)
{
	if (kind == kNPkeyKindChar) {
		// Keeps the subscript inside the 256 entries.
		if (code < 0 || code > 255) return -1;
		return kNPkeyCharIndex.index[code];
	}
	if (kind == kNPkeyKindSpecial) {
		for (const NPkeyPair& k : kNPkeySpecials)
			if (k.code == code) return k.value;
	}
	// An unlisted special key or an unknown kind; npKeyPress and npKeyRelease drop -1 before using
	// it as a subscript.
	return -1;
}

void npKeyMapInit(NPdata* data)
{
	NPkey* key = &data->io.key;
	// Clearing comes first, since the tables fill only some entries of two banks and 0 is what
	// npKeyCommand takes as unbound.
	for (int bank = 0; bank < kNPkeyBanks; bank++)
		for (int i = 0; i < kNPkeyIndexMax; i++) key->keyMap[bank][i] = 0;
	// The codes are used as subscripts unchecked, so table entries must stay below kNPkeyIndexMax.
	// If a key is listed twice, the later entry wins.
	for (const NPkeyPair& k : kNPkeyPress) key->keyMap[kNPkeyBankPress][k.code] = k.value;
	for (const NPkeyPair& k : kNPkeyRelease) key->keyMap[kNPkeyBankRelease][k.code] = k.value;
	// Forgets presses made before the call, so their releases no longer restore a remembered Alt
	// state.
	for (int i = 0; i < kNPkeyIndexMax; i++) key->pressState[i] = 0;
	key->shift = key->alt = key->ctrl = 0;
	key->shiftLeft = key->shiftRight = 0;
	key->altLeft = key->altRight = 0;
	key->ctrlLeft = key->ctrlRight = 0;
}

void npKeyCommand(NPdata* data, int bank, int index)
{
	if (index < 0 || index >= kNPkeyIndexMax || bank < 0 || bank >= kNPkeyBanks) return;
	int command = data->io.key.keyMap[bank][index];
	// A key can have an index and still no command, as F1 (122) does; its entry is 0 and nothing
	// is issued.
	if (command) npCtrlCommand(command, data);
}
