#include "tests/support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

void NPstdoutCapture::start()
{
	fflush(stdout);
	snprintf(path, sizeof(path), "/tmp/zorq-capture-XXXXXX");
	int fd = mkstemp(path);
	savedFd = dup(1);
	dup2(fd, 1);
	close(fd);
}

std::string NPstdoutCapture::stop()
{
	if (savedFd < 0) return "";
	fflush(stdout);
	dup2(savedFd, 1);
	close(savedFd);
	savedFd = -1;
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	unlink(path);
	return ss.str();
}

NPstdoutCapture::~NPstdoutCapture()
{
	stop();
}

NPdata* npTestData(bool running, std::string* startupLog)
{
	NPstdoutCapture capture;
	capture.start();
	NPdata* data = npInitData(0, nullptr);
	npPostInit(data);
	gNPinitialized = true;
	std::string log = capture.stop();
	if (startupLog) *startupLog = log;
	if (running) data->ctrl.startup = 0;
	return data;
}

void npTestFree(NPdata* data)
{
	NPstdoutCapture capture;
	capture.start();
	npFreeData(data);
	capture.stop();
}

int npTestCount(const std::string& text, const std::string& what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
	return n;
}

std::string npTestTempDir()
{
	char dir[] = "/tmp/zorq-test-XXXXXX";
	if (!mkdtemp(dir)) return "/tmp";
	return dir;
}
