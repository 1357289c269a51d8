// Choosing and preparing the user data folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "data/user_folder.h"
#include "core/data.h"
#include "core/os/os.h"

// Decides where user data lives, makes the folders and fills a new one with the shipped files.
// npUserFolderFromEnv gathers the program's folder, its write access and the environment,
// npUserFolderChoose turns them into a choice without touching the disk's contents, and
// npUserFolderPrepare acts on it. npUserFolderInit goes through all of these and stores the path,
// while npUserFolderDescribe stops at the choice and reports it. A data folder that already exists
// counts as set up, so its absence has to be noticed before anything is created.
static bool npIsDir(const char* path)
{
	struct stat info;
	return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// A usr/ folder beside the program outranks an installed tree, and is used in place when the
// program's folder is writable. Otherwise the data goes under XDG_DATA_HOME or the home folder,
// and whichever tree was found becomes the source to copy from. appPath must end in a slash, as
// usr/ is joined straight on. False means there was no absolute base, or the path was too long.
bool npUserFolderChoose(const char* appPath, bool appWritable, const char* xdgDataHome,
	const char* home, NPuserFolderChoice* choice)
{
	memset(choice, 0, sizeof(*choice));
	char local[4096], installed[4096];
	snprintf(local, sizeof(local), "%susr/", appPath);
	snprintf(installed, sizeof(installed), "%s%s", appPath, kNPinstalledUsr);
	bool hasLocal = npIsDir(local);
	choice->installed = !hasLocal && npIsDir(installed);
	if (appWritable && !choice->installed) {
		snprintf(choice->usrPath, sizeof(choice->usrPath), "%s", local);
		return true;
	}
	choice->xdg = 1;
	snprintf(choice->shippedPath, sizeof(choice->shippedPath), "%s", hasLocal ? local
		: choice->installed ? installed : "");
	// A relative XDG_DATA_HOME is passed over, as the XDG base directory rules ask, and HOME is
	// tried next.
	int n;
	if (xdgDataHome && xdgDataHome[0] == '/')
		n = snprintf(choice->usrPath, sizeof(choice->usrPath), "%s/zorq/", xdgDataHome);
	else if (home && home[0] == '/')
		n = snprintf(choice->usrPath, sizeof(choice->usrPath), "%s/.local/share/zorq/", home);
	else
		return false;
	// The 32 bytes held back leave room for the subfolders added later, the longest being
	// gitviz/images/ at 14 characters.
	return n > 0 && n < (int)sizeof(choice->usrPath) - 32;
}

// mkdir -p, one component after another.
static bool npMakeFolders(const char* path)
{
	char part[4096];
	int length = snprintf(part, sizeof(part), "%s", path);
	if (length <= 0 || length >= (int)sizeof(part)) return false;
	// The path is cut at each slash in turn, made that far and mended: /a/b makes /a, then /a/b.
	// Starting at 1 steps over the leading slash, and running to length itself takes in a last
	// component with no slash after it.
	for (int i = 1; i <= length; i++) {
		if (part[i] != '/' && part[i] != '\0') continue;
		char keep = part[i];
		part[i] = '\0';
		if (mkdir(part, 0755) != 0 && errno != EEXIST) return false;
		part[i] = keep;
	}
	// mkdir also answers EEXIST for a plain file of that name, so the end result is checked.
	return npIsDir(path);
}

static bool npCopyFile(const char* from, const char* to)
{
	int in = open(from, O_RDONLY);
	if (in < 0) return false;
	// O_EXCL makes the open fail when the target exists, so a file already there is not
	// overwritten.
	int out = open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
	if (out < 0) {
		close(in);
		return false;
	}
	char buffer[65536];
	bool ok = true;
	ssize_t n;
	while (ok && (n = read(in, buffer, sizeof(buffer))) > 0) {
		// write may take fewer bytes than it was given, so the rest is sent on from done.
		for (ssize_t done = 0; done < n;) {
			ssize_t w = write(out, buffer + done, (size_t)(n - done));
			if (w <= 0) {
				ok = false;
				break;
			}
			done += w;
		}
	}
	close(in);
	// Some file systems report a failed write only at close.
	if (close(out) != 0) ok = false;
	return ok;
}

// The shipped tree is shallow, but the walk keeps its own stack of folders all the same:
// folders relative to both roots, visited in the order they are found.
static int npCopyTree(const char* from, const char* to)
{
	int capacity = 16, count = 1, copied = 0;
	char (*stack)[1024] = (char (*)[1024])malloc((size_t)capacity * 1024);
	if (!stack) {
		npPostMsgAllocFailed(nullptr, (long long)capacity * 1024, "the folder copy list");
		return 0;
	}
	// The empty first entry is the root itself. Entries are relative and end in a slash, so one
	// string serves both trees, and the walk ends when next catches up with count.
	stack[0][0] = '\0';
	for (int next = 0; next < count; next++) {
		char base[1024], source[4096], target[4096];
		// Copied out because the realloc further down can move the list while base is still
		// needed.
		memcpy(base, stack[next], sizeof(base));
		snprintf(source, sizeof(source), "%.3000s%s", from, base);
		snprintf(target, sizeof(target), "%.3000s%s", to, base);
		if (!npMakeFolders(target)) continue;
		DIR* dir = opendir(source);
		if (!dir) continue;
		struct dirent* entry;
		while ((entry = readdir(dir)) != nullptr) {
			const char* name = entry->d_name;
			// This drops . and .., which would send the walk round in circles, and hidden files
			// with them.
			if (name[0] == '.') continue;
			char src[4096 + 256], dst[4096 + 256];
			snprintf(src, sizeof(src), "%s%s", source, name);
			snprintf(dst, sizeof(dst), "%s%s", target, name);
			struct stat info;
			// lstat does not follow links, so a symbolic link is neither file nor folder here and
			// is skipped; one pointing back up the tree cannot make the walk endless.
			if (lstat(src, &info) != 0) continue;
			if (S_ISREG(info.st_mode)) {
				if (npCopyFile(src, dst)) copied++;
			} else if (S_ISDIR(info.st_mode)) {
				if (count == capacity) {
					void* grown = realloc(stack, (size_t)capacity * 2 * 1024);
					// A failed realloc leaves the old block valid, so only this folder is lost.
					if (!grown) continue;
					stack = (char (*)[1024])grown;
					capacity *= 2;
				}
				int n = snprintf(stack[count], 1024, "%s%s/", base, name);
				// A path too long for its slot is not counted, and the next folder found reuses
				// the slot.
				if (n > 0 && n < 1024) count++;
			}
		}
		closedir(dir);
	}
	free(stack);
	return copied;
}

// Shipped files are copied only when the data folder does not exist yet, so those a user deletes
// do not come back at the next start. A subfolder that cannot be made gives -1 for a folder away
// from the program, but is let pass beside it.
int npUserFolderPrepare(const NPuserFolderChoice* choice)
{
	int copied = 0;
	if (choice->xdg && !npIsDir(choice->usrPath)) {
		if (!npMakeFolders(choice->usrPath)) return -1;
		if (choice->shippedPath[0]) copied = npCopyTree(choice->shippedPath, choice->usrPath);
	}
	static const char* kFolders[] = {"csv/", "images/", "gitviz/images/"};
	for (const char* folder : kFolders) {
		char path[4096 + 32];
		snprintf(path, sizeof(path), "%s%s", choice->usrPath, folder);
		if (!npMakeFolders(path)) return choice->xdg ? -1 : copied;
	}
	return copied;
}

static void npUserFolderFromEnv(NPuserFolderChoice* choice, bool* writable)
{
	char app[4096];
	int length = 0;
	nposGetAppPath(app, &length);
	*writable = access(app, W_OK) == 0;
	if (!npUserFolderChoose(app, *writable, getenv("XDG_DATA_HOME"), getenv("HOME"), choice)) {
		// no home to put it in: the executable's folder is all there is
		memset(choice, 0, sizeof(*choice));
		snprintf(choice->usrPath, sizeof(choice->usrPath), "%.4000susr/", app);
	}
}

void npUserFolderInit(NPfile* file)
{
	NPuserFolderChoice* choice = (NPuserFolderChoice*)calloc(1, sizeof(NPuserFolderChoice));
	if (!choice) {
		npPostMsgAllocFailed(nullptr, (long long)sizeof(NPuserFolderChoice), "the data folder choice");
		snprintf(file->usrPath, sizeof(file->usrPath), "%.4000susr/", file->appPath);
		return;
	}
	bool writable = true;
	npUserFolderFromEnv(choice, &writable);
	snprintf(file->usrPath, sizeof(file->usrPath), "%s", choice->usrPath);
	// Asked before npUserFolderPrepare, which creates the folder and would turn the answer to
	// false.
	bool fresh = choice->xdg && !npIsDir(choice->usrPath);
	int copied = npUserFolderPrepare(choice);
	if (!choice->xdg) {
		printf("User data folder: %s\n", file->usrPath);
	} else if (copied < 0) {
		printf("err 5935 - cannot make the user data folder %s\n", file->usrPath);
	} else {
		printf("User data folder: %s (%s)\n", file->usrPath, choice->installed
			? "an installed program" : "the program's folder is not writable");
		if (fresh) printf("Made the user data folder: %d shipped files copied from %s\n", copied,
			choice->shippedPath[0] ? choice->shippedPath : "nowhere");
	}
	free(choice);
}

// Goes through the same choice as npUserFolderInit but creates and copies nothing. Both texts are
// cut to the capacities given.
void npUserFolderDescribe(char* folder, int folderCapacity, char* why, int whyCapacity)
{
	NPuserFolderChoice* choice = (NPuserFolderChoice*)calloc(1, sizeof(NPuserFolderChoice));
	if (!choice) {
		snprintf(folder, (size_t)folderCapacity, "usr/");
		snprintf(why, (size_t)whyCapacity, "beside the program");
		return;
	}
	bool writable = true;
	npUserFolderFromEnv(choice, &writable);
	snprintf(folder, (size_t)folderCapacity, "%s", choice->usrPath);
	snprintf(why, (size_t)whyCapacity, "%s", !choice->xdg ? "beside the program"
		: choice->installed ? "the user data folder of an installed program"
		: "the user data folder: the program's folder is not writable");
	free(choice);
}
