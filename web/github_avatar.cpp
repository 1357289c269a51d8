// Avatar images: one file per user in the avatar folder, named after the login. A download
// goes to a temporary file that replaces the old image only once it is complete.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "web/github.h"
#include "core/data.h"
#include "data/map.h"

static size_t npGithubWriteFile(char* bytes, size_t size, size_t count, void* target)
{
	return fwrite(bytes, 1, size * count, (FILE*)target);
}

// Makes the folder and every missing folder above it.
static bool npGithubMakeFolder(const char* path)
{
	char partial[kNPmaxPath];
	size_t length = strlen(path);
	if (length == 0 || length >= sizeof(partial)) return false;
	memcpy(partial, path, length + 1);
	for (size_t i = 1; i <= length; i++) {
		if (partial[i] != '/' && partial[i] != '\0') continue;
		char kept = partial[i];
		partial[i] = '\0';
		if (mkdir(partial, 0755) != 0 && errno != EEXIST) return false;
		partial[i] = kept;
	}
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool npGithubAvatarName(const char* login, char* out, int capacity)
{
	if (!login || !login[0] || capacity < 1) return false;
	// letters, digits, "-" and "_" as they are, every other byte as %XX: no "/" and no "."
	// remain, so the name stays in the avatar folder, and two logins never share a file
	static const char kHex[] = "0123456789ABCDEF";
	int n = 0;
	for (const unsigned char* p = (const unsigned char*)login; *p; p++) {
		bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')
			|| *p == '-' || *p == '_';
		if (n + (plain ? 1 : 3) >= capacity) return false;
		if (plain) {
			out[n++] = (char)*p;
		} else {
			out[n++] = '%';
			out[n++] = kHex[*p >> 4];
			out[n++] = kHex[*p & 15];
		}
	}
	out[n] = '\0';
	return true;
}

void npGithubGetAvatar(NPgithubUser* user, NPdata* data)
{
	data = npData(data);
	NPgithub* github = &data->io.github;
	if (!user || !user->login || user->textureId != 0) return;
	char fileName[kNPgithubAvatarNameMax];
	if (!npGithubAvatarName(user->login, fileName, (int)sizeof(fileName))) {
		printf("warn 9108 - gitviz login \"%.40s\" cannot name a file: no avatar\n", user->login);
		return;
	}
	if (github->avatarsOff || !user->avatar_url) return;

	char path[kNPmaxPath];
	int n = snprintf(path, sizeof(path), "%s/%s.png", github->avatarPath, fileName);
	if (n < 0 || n >= (int)sizeof(path) - 8) {
		printf("err 8495 - gitviz failed to open image file\n");
		return;
	}
	free(user->avatarFile);
	user->avatarFile = npNewStrcpy(path, data);
	if (!npHttpAddressAllowed(user->avatar_url)) {
		npPostMsgf(data, kNPmsgWarn, "warn 9117 - gitviz avatar of %s is no http or https address: skipped",
			user->login);
		return;
	}
	if (!github->http.handle) {
		printf("err 8496 - gitviz failed to easy init curl\n");
		return;
	}
	if (!npGithubMakeFolder(github->avatarPath)) {
		printf("err 8495 - gitviz failed to open image file\n");
		return;
	}
	char temp[kNPmaxPath + 8];
	int t = snprintf(temp, sizeof(temp), "%s.XXXXXX", path);
	int fd = t > 0 && t < (int)sizeof(temp) ? mkstemp(temp) : -1;
	FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
	if (!file) {
		if (fd >= 0) {
			close(fd);
			unlink(temp);
		}
		printf("err 8495 - gitviz failed to open image file\n");
		return;
	}
	github->http.writeFunction = npGithubWriteFile;
	github->http.writeTarget = file;
	int result = npCurlGet(user->avatar_url, &github->http, data);
	github->http.writeTarget = nullptr;
	bool written = fclose(file) == 0;
	if (result != 0) {
		printf("err 8497 - gitviz failed curl_easy_perform : %d\n", github->http.result);
		if (github->http.result == kNPcurlCouldntConnect || github->http.result == kNPcurlTimedOut) {
			// one unreachable server would otherwise stall the window once per user
			github->avatarsOff = 1;
			npPostMsg(data, "warn 9110 - gitviz avatar server does not answer: no more avatars this time",
				kNPmsgWarn);
		}
		unlink(temp);
		return;
	}
	long status = github->http.status;
	if (status < 200 || status >= 300 || !written) {
		npPostMsgf(data, kNPmsgWarn, "warn 9109 - gitviz avatar of %s answered HTTP %ld: not kept",
			user->login, status);
		unlink(temp);
		return;
	}
	// mkstemp makes the file private; an image may be read by anyone, as a plain file is
	chmod(temp, 0644);
	if (rename(temp, path) != 0) {
		printf("err 8495 - gitviz failed to open image file\n");
		unlink(temp);
	}
}
