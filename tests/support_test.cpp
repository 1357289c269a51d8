// The capture of standard output the tests share: what a test fails with while its output
// is captured still reaches the test log.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>
#include <string>
#include "tests/support.h"

// Fails on purpose; only the test below runs it, in a process of its own.
TEST(NPstdoutCaptureProbe, DISABLED_FailsWhileCaptured)
{
	NPstdoutCapture out;
	out.start();
	printf("probe output 4417\n");
	ADD_FAILURE() << "probe failure 4417";
	// taken to look for messages and dropped, as many tests do
	out.stop();
	out.start();
}

TEST(NPstdoutCapture, FailureInsideACaptureReachesTheTestLog)
{
	char self[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(n, 0);
	self[n] = '\0';
	std::string command = std::string("'") + self + "' --gtest_also_run_disabled_tests "
		"--gtest_filter=NPstdoutCaptureProbe.DISABLED_FailsWhileCaptured 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::string text;
	char buffer[1024];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
	int status = pclose(pipe);
	EXPECT_NE(status, 0) << text;
	EXPECT_NE(text.find("probe failure 4417"), std::string::npos) << text;
	EXPECT_NE(text.find("support_test.cpp"), std::string::npos) << text;
	// the capture itself still keeps what the test printed
	EXPECT_EQ(text.find("probe output 4417"), std::string::npos) << text;
}
