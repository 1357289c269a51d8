// Unechoed single-key reads for the help pages. Without a terminal the keys are read as
// they come, and the end of input counts as Esc so the program never waits forever.
#include <stdio.h>
#include <termios.h>
#include <unistd.h>
#include "core/os/os.h"

int nposGetKey()
{
	int key;
	if (isatty(STDIN_FILENO)) {
		struct termios saved, raw;
		tcgetattr(STDIN_FILENO, &saved);
		raw = saved;
		raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
		raw.c_cc[VMIN] = 1;
		raw.c_cc[VTIME] = 0;
		tcsetattr(STDIN_FILENO, TCSANOW, &raw);
		unsigned char c;
		key = (read(STDIN_FILENO, &c, 1) == 1) ? c : 27;
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);
	} else {
		unsigned char c;
		key = (read(STDIN_FILENO, &c, 1) == 1) ? c : 27;
	}
	if (key == '\n') key = 13;	// Enter arrives as a line feed here
	return key;
}
