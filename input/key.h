// The key record: modifier states, the navigation repeat counter and the key-to-command
// tables, with the keyboard callbacks that read them.
#pragma once

#include <stdint.h>

struct NPdata;

constexpr int kNPkeyBanks = 8;
constexpr int kNPkeyIndexMax = 256;
// Banks of keyMap that are consulted; the others stay 0.
constexpr int kNPkeyBankPress = 1;
constexpr int kNPkeyBankRelease = 3;
// NPkey::pressState values
constexpr uint8_t kNPkeyPressed = 1;
constexpr uint8_t kNPkeyPressedAlt = 2;
// npKeyIndex kinds
constexpr int kNPkeyKindChar = 1;
constexpr int kNPkeyKindSpecial = 2;

// freeglut's special codes for the modifier keys themselves
enum {
	kNPkeyShiftLeft = 112, kNPkeyShiftRight = 113, kNPkeyCtrlLeft = 114, kNPkeyCtrlRight = 115,
	kNPkeyAltLeft = 116, kNPkeyAltRight = 117
};
// glutGetModifiers() bits (GLUT_ACTIVE_SHIFT, _CTRL, _ALT)
enum { kNPmodShift = 1, kNPmodCtrl = 2, kNPmodAlt = 4 };

struct NPkey {
	uint8_t shift;	// Shift held, left or right
	uint8_t alt;	// Alt held, left or right
	uint8_t ctrl;	// Control held, left or right
	uint8_t shiftLeft, shiftRight;
	uint8_t altLeft, altRight;
	uint8_t ctrlLeft, ctrlRight;
	int32_t navRepeat;	// Shift-accelerated navigation steps in a row
	int32_t keyMap[kNPkeyBanks][kNPkeyIndexMax];	// command code per bank and key index
	// What each key's press did, for its release: 0 nothing (or it went to the console),
	// kNPkeyPressed a command, kNPkeyPressedAlt a command with Alt held.
	uint8_t pressState[kNPkeyIndexMax];
	int32_t size;
};

// Record defaults while the data record is built (main thread): fills the key map.
void npInitKey(NPdata* data);
// Fills keyMap and clears the modifier states.
void npKeyMapInit(NPdata* data);
// Key index of a character (kind 1) or GLUT special key (kind 2), or -1 for none.
int npKeyIndex(int kind, int code);
// Issues the command bound to `index` in `bank`; nothing for -1 or an unbound key.
void npKeyCommand(NPdata* data, int bank, int index);

// Brings the modifier states in line with GLUT's modifier mask of the current event. A key
// released while the window had no focus sends no release, so the mask is the truth; which
// side is held only the modifier key events can tell.
void npKeyModifiers(NPdata* data, int glutModifiers);

// The keyboard events with the modifier mask of the event; the GLUT callbacks below pass
// glutGetModifiers(). Main thread.
void npKeyDownEvent(NPdata* data, unsigned char key, int modifiers);
void npKeyUpEvent(NPdata* data, unsigned char key, int modifiers);
void npSpecialDownEvent(NPdata* data, int key, int modifiers);
void npSpecialUpEvent(NPdata* data, int key, int modifiers);

// GLUT keyboard callbacks; the pointer position is not used.
void npKeyDown(unsigned char key, int x, int y);
void npKeyUp(unsigned char key, int x, int y);
void npSpecialDown(int key, int x, int y);
void npSpecialUp(int key, int x, int y);
