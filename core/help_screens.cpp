// The console help pages shown for "?", "/?", "-?" or "help": four boxed pages, each left
// with a single unechoed key.
#include <stdio.h>
#include <stdlib.h>
#include "core/cmd_line.h"
#include "core/limits.h"
#include "core/os/os.h"

// Prints four pages of console help to standard output and waits for a key after each. A page is
// an array of strings ended by nullptr; npHelpBox frames it and npHelpWait holds the program until
// the reader answers. npShowHelp returns only after Enter on the last page, so start-up can then
// go on, while Esc at any prompt ends the process with status 0.
#define kNPhelpQueryURL "https://zorq.dev/docs/query.php?record_id=42"

// Recognised by its address, not its text: a page has to use this pointer itself, as another
// "\x01" literal may sit elsewhere and would be printed as an ordinary line.
static const char* const kNPhelpSeparator = "\x01";	// marks a separator line in a page

static const char* const kNPhelpPage1[] = {
	"              Zorq Console Help... DON'T PANIC!",
	kNPhelpSeparator,
	"",
	"  ?  or 'help' or '/?' to show (this) help menu",
	" -f  file(path) to load ex: -f zorq0001.csv",
	" -u  URL Browser record_id path ex: \"http://.../query.php\"",
	" -p  UDP ports Tx followed by Rx ex: -p 9000 8000",
	" -o  OSC IP & ports: -o 192.168.0.11 9000 192.168.0.11 8000",
	" -n  any mapItem as CSV: 'mapPath,item,element,type,value'",
	" -v  display app version",
	"",
	kNPhelpSeparator,
	" multiple flags ex: zorq -f zorq0001.csv -o 0 9000 0 8000",
	"",
	" '-f' to load file zorq0001.csv",
	" '-o' with IP = 0 will autoset IP by listening to Rx port",
	"",
	nullptr};

static const char* const kNPhelpPage2[] = {
	" '-f'  File name to load, can include file path.",
	"",
	" ex: zorq -f zorq0001.csv",
	"",
	" On startup will load file zorq0001.csv",
	" Can also specify multiple file types and relative paths.",
	" *future support for directory trees and *.* wildcards.",
	"",
	" ex: zorq -f map00001.jpg -f \"../usr/csv/*.*\"",
	"",
	kNPhelpSeparator,
	" '-u'  URL used for Browser Query to view by record_id",
	"",
	" ex: zorq -u \"" kNPbrowserURLdefault "\"",
	"",
	" URL points to a web service page generated per record_id",
	" Launches default browser with record_id of active node.",
	"",
	" ex: \"" kNPhelpQueryURL "\"",
	"",
	nullptr};

static const char* const kNPhelpPage3[] = {
	" '-p'  Ports to use for networking such as OSC over UDP",
	"",
	" ex: zorq -p 9000 8000",
	"",
	" Setup a bi-directional OSC connection with Tx port = 9000",
	" Autodetects Tx and Rx IP by listeing on Rx port = 8000",
	" *future support planned for additional protocols.",
	"",
	kNPhelpSeparator,
	" '-o'  OSC connection TxRx with both IP's and ports.",
	"",
	" uses 4 parameters: TxIP TxPort RxIP RxPort",
	"",
	" ex: zorq -o 192.168.0.11 9000 192.168.0.11 8000",
	"",
	" Can manually specify both pairs of TxRx IP and ports, or",
	" set IP = 0 to autodetect IP(s) by listening on Rx port.",
	"",
	" ex: zorq -o 0 9000 0 8000",
	"",
	nullptr};

static const char* const kNPhelpPage4[] = {
	" '-n'  Any mapItem & value, formatted as CSV row in quotes.",
	"",
	" uses 5 parameters: mapPath item element type value",
	"",
	" ex: zorq -n np_gl 1 fullscreen i 0",
	"",
	" Causes app to startup in a window, fullscreen = 0 for OFF",
	" Note that certain parameters need double quotes!",
	"",
	" ex: zorq -n np_gl 1 clear_rgba ffff \"0,0.4,0,1.0\"",
	"",
	" Sets the background clear buffer color to a forest green.",
	"",
	" also see:",
	"",
	" zorqglobals.csv for mapping global startup values.",
	" zorqosc.csv for mapping data and commands to OSC Schema.",
	"",
	nullptr};

// Stops at the nullptr entry, so a page without one would be read past its end; an empty string is
// just a blank row. Lines are padded to 60 columns but not cut, and a longer one pushes the right
// border out.
static void npHelpBox(const char* const* lines)
{
	printf("+------------------------------------------------------------+\n");
	for (int i = 0; lines[i]; i++) {
		if (lines[i] == kNPhelpSeparator)
			printf("|------------------------------------------------------------|\n");
		else
			printf("|%-60s|\n", lines[i]);
	}
	printf("+------------------------------------------------------------+\n");
}

// Esc leaves the program; on the last page only Enter goes on to start it.
static void npHelpWait(const char* prompt, bool last)
{
	// The prompt has no newline at its end, so without the flush it could stay in the buffer while
	// the program waits for a key.
	printf("%s", prompt);
	fflush(stdout);
	for (;;) {
		int key = nposGetKey();
		if (key == 27) exit(0);
		// With last false, a key other than Esc moves on, not just the space the prompt names.
		// With last true, keys other than 13 (Enter) are ignored and the loop reads again.
		if (!last || key == 13) return;
	}
}

void npShowHelp()
{
	npPrintVersion();
	printf("\n");
	npHelpBox(kNPhelpPage1);
	npHelpWait("\n 'Esc' exits or 'space' continues... ", false);
	printf("\n\n");
	npHelpBox(kNPhelpPage2);
	npHelpWait("\n'Esc' exits or 'space' continues... ", false);
	printf("\n\n");
	npHelpBox(kNPhelpPage3);
	npHelpWait("\n'Esc' exits or 'space' continues... ", false);
	printf("\n\n");
	npHelpBox(kNPhelpPage4);
	printf(" - END HELP -\n");
	npHelpWait("\n'Esc' exits or 'Enter' to Startup... ", true);
}
