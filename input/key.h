// The key record: modifier states and the key-to-command tables (filled by the keyboard code).
#pragma once

#include <stdint.h>

struct NPkey {
	uint8_t shift;	// Shift held, left or right
	uint8_t alt;	// Alt held, left or right
	int32_t size;
};

// Record defaults while the data record is built (main thread).
void npInitKey(struct NPdata* data);

// GLUT keyboard callbacks; the key tables arrive with the keyboard code.
void npKeyDown(unsigned char key, int x, int y);
void npKeyUp(unsigned char key, int x, int y);
void npSpecialDown(int key, int x, int y);
void npSpecialUp(int key, int x, int y);
