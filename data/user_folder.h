// The user data folder: usr/ beside the executable while that folder can be written (a
// build tree), else $XDG_DATA_HOME/zorq/ (by default ~/.local/share/zorq/), made on the
// first start with the shipped files copied in.
#pragma once

struct NPfile;

// Where the shipped usr/ files of an installed program are, from the executable's folder.
constexpr const char* kNPinstalledUsr = "../share/zorq/usr/";

struct NPuserFolderChoice {
	char usrPath[4096];	// ends in '/'
	char shippedPath[4096];	// the files to copy into a new XDG folder; "" for none
	int xdg;	// 1 when usrPath is the XDG data folder
	int installed;	// the executable's folder has no usr/ but ../share/zorq/usr/
};

// Chooses the folder; `xdgDataHome` and `home` are the environment's values (null or
// relative ones are passed over, as the XDG rules say). False when no folder can be named.
bool npUserFolderChoose(const char* appPath, bool appWritable, const char* xdgDataHome,
	const char* home, NPuserFolderChoice* choice);
// Makes the XDG folder on its first use and copies the shipped files in; makes csv/,
// images/ and gitviz/images/ when missing. Returns the files copied, or -1 when the folder
// cannot be made.
int npUserFolderPrepare(const NPuserFolderChoice* choice);
// The choice for this process, from the environment; fills the file record's usrPath.
void npUserFolderInit(NPfile* file);
// For the usage text: the folder that would be used, and why, without making anything.
void npUserFolderDescribe(char* folder, int folderCapacity, char* why, int whyCapacity);
