// The keyboard callbacks: modifier states, then either a command from the key tables or,
// while the console is open, a key for the console.
#include <GL/freeglut.h>
#include "core/data.h"
#include "core/command.h"
#include "console/console.h"

// npKeyMapInit fills the tables and clears the modifier states but leaves the repeat counter and
// the record size alone, so those two are set here.
void npInitKey(NPdata* data)
{
	npKeyMapInit(data);
	data->io.key.navRepeat = 0;
	data->io.key.size = (int32_t)sizeof(NPkey);
}

// Corrects one left and right pair from a mask bit, where held is 0 or the bit itself (1, 2 or 4).
// A clear bit drops both sides. A set bit keeps a side that is already known, so right Shift stays
// right, and picks left only when neither side is marked.
static void npKeySides(int held, uint8_t* left, uint8_t* right)
{
	if (!held) *left = *right = 0;
	else if (!*left && !*right) *left = 1;	// pressed while the window had no focus
}

// The combined flags are derived from the sides, so this has to run after each change to a side.
// With both Shift keys down, releasing one leaves shift at 1.
static void npKeyCombine(NPkey* key)
{
	key->shift = key->shiftLeft || key->shiftRight;
	key->alt = key->altLeft || key->altRight;
	key->ctrl = key->ctrlLeft || key->ctrlRight;
}

void npKeyModifiers(NPdata* data, int glutModifiers)
{
	NPkey* key = &data->io.key;
	npKeySides(glutModifiers & kNPmodShift, &key->shiftLeft, &key->shiftRight);
	npKeySides(glutModifiers & kNPmodAlt, &key->altLeft, &key->altRight);
	npKeySides(glutModifiers & kNPmodCtrl, &key->ctrlLeft, &key->ctrlRight);
	npKeyCombine(key);
}

// A modifier key's own event; GLUT's mask for it still shows the state before the event.
static bool npKeyModifierEvent(NPkey* key, int special, uint8_t state)
{
	// State is 1 on the way down and 0 on the way up. The true result tells the caller that the
	// key was a modifier and must not be looked up as a command or passed to the console.
	switch (special) {
	case kNPkeyShiftLeft: key->shiftLeft = state; break;
	case kNPkeyShiftRight: key->shiftRight = state; break;
	case kNPkeyCtrlLeft: key->ctrlLeft = state; break;
	case kNPkeyCtrlRight: key->ctrlRight = state; break;
	case kNPkeyAltLeft: key->altLeft = state; break;
	case kNPkeyAltRight: key->altRight = state; break;
	default: return false;
	}
	npKeyCombine(key);
	return true;
}

static bool npConsoleOpen(NPdata* data)
{
	return data->io.hud.console.mode != kNPconsoleModeOff;
}

// A press issues its command and remembers that it did, and whether Alt was held: with Alt
// the move keys turn, and their release must stop the turn even when Alt is let go first.
static void npKeyPress(NPdata* data, int index)
{
	if (index < 0 || index >= kNPkeyIndexMax) return;
	NPkey* key = &data->io.key;
	key->pressState[index] = key->alt ? kNPkeyPressedAlt : kNPkeyPressed;
	npKeyCommand(data, kNPkeyBankPress, index);
}

// A release stops what its press started. The release tables hold only stops, so a release
// acts while the console is open too, but only for a press that issued a command: a key
// typed into the console stops nothing.
static void npKeyRelease(NPdata* data, int index)
{
	if (index < 0 || index >= kNPkeyIndexMax) return;
	NPkey* key = &data->io.key;
	uint8_t pressed = key->pressState[index];
	key->pressState[index] = 0;
	if (!pressed && npConsoleOpen(data)) return;
	uint8_t alt = key->alt;
	if (pressed) key->alt = pressed == kNPkeyPressedAlt;
	npKeyCommand(data, kNPkeyBankRelease, index);
	key->alt = alt;
}

void npKeyDownEvent(NPdata* data, unsigned char key, int modifiers)
{
	npKeyModifiers(data, modifiers);
	if (npConsoleOpen(data)) npConsoleKey(key, kNPconsoleKeyTyped, data);
	else npKeyPress(data, npKeyIndex(kNPkeyKindChar, key));
}

void npKeyUpEvent(NPdata* data, unsigned char key, int modifiers)
{
	npKeyModifiers(data, modifiers);
	npKeyRelease(data, npKeyIndex(kNPkeyKindChar, key));
}

// The arrow keys while the console is open: caret, command history and menu pages.
static void npConsoleArrow(NPdata* data, int key)
{
	NPconsole* console = &data->io.hud.console;
	switch (key) {
	case GLUT_KEY_LEFT:
		// The arrow kind sets this apart from a typed brace, which arrives with
		// kNPconsoleKeyTyped.
		npConsoleKey('{', kNPconsoleKeyArrow, data);
		break;
	case GLUT_KEY_RIGHT:
		console->cursor++;
		npConsoleShowInput(data, console);
		break;
	case GLUT_KEY_UP:
	case GLUT_KEY_DOWN:
		if (console->mode == kNPconsoleModeCmd) {
			npConsoleCommand(console, data);
		} else if (console->mode == kNPconsoleModeTag) {
			npConsoleKey(key == GLUT_KEY_UP ? '{' : '|', kNPconsoleKeyArrow, data);
		} else if (console->mode == kNPconsoleModeMenu) {
			// Index of the last page at 20 items a page, counted from 0: 40 items give 39 / 20 = 1
			// and 41 give 2. An empty menu has page 0 only.
			int last = console->menuItemCount > 0 ? (console->menuItemCount - 1) / 20 : 0;
			console->menuPage += key == GLUT_KEY_UP ? -1 : 1;
			// Up on the first page wraps round to the last one.
			if (console->menuPage < 0) console->menuPage = last;
			npConsoleDbMenu(data, console);
		}
		break;
	default:
		return;	// other special keys do nothing while the console is open
	}
	console->inputSelected = 0;
}

void npSpecialDownEvent(NPdata* data, int key, int modifiers)
{
	npKeyModifiers(data, modifiers);
	if (npKeyModifierEvent(&data->io.key, key, 1)) return;
	if (npConsoleOpen(data)) npConsoleArrow(data, key);
	else npKeyPress(data, npKeyIndex(kNPkeyKindSpecial, key));
}

void npSpecialUpEvent(NPdata* data, int key, int modifiers)
{
	npKeyModifiers(data, modifiers);
	if (npKeyModifierEvent(&data->io.key, key, 0)) return;
	npKeyRelease(data, npKeyIndex(kNPkeyKindSpecial, key));
}

void npKeyDown(unsigned char key, int x, int y)
{
	// glutGetModifiers is valid only inside an input callback, so the mask is read here and handed
	// on as an argument. Events that arrive while there is no data record are dropped.
	if (gData) npKeyDownEvent(gData, key, glutGetModifiers());
}

void npKeyUp(unsigned char key, int x, int y)
{
	if (gData) npKeyUpEvent(gData, key, glutGetModifiers());
}

void npSpecialDown(int key, int x, int y)
{
	if (gData) npSpecialDownEvent(gData, key, glutGetModifiers());
}

void npSpecialUp(int key, int x, int y)
{
	if (gData) npSpecialUpEvent(gData, key, glutGetModifiers());
}
