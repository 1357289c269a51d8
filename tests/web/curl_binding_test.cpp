// The HTTP binding: loading libcurl at run time, its entry points, and GETs on the shared
// handle against the local stand-in server.
#include <fcntl.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include "tests/web/web_test_support.h"
#include "core/os/os.h"

namespace {

// Captures standard error (file descriptor 2) between start and stop.
struct NPstderrCapture {
	// A duplicate of the original descriptor 2, kept so that stop() can put it back; -1 until
	// start() has run.
	int saved = -1;
	// The template is written afresh by start() because mkstemp overwrites its X's, so one object
	// can serve several captures in turn.
	char path[64];
	void start()
	{
		fflush(stderr);
		snprintf(path, sizeof(path), "/tmp/zorq-stderr-XXXXXX");
		int fd = mkstemp(path);
		saved = dup(2);
		// Replacing the descriptor rather than the stream also catches what a library prints by
		// itself. Descriptor 2 then refers to the same open file, so fd can be closed at once.
		dup2(fd, 2);
		close(fd);
	}
	std::string stop()
	{
		// Flushed while descriptor 2 still points at the file; text left in the buffer would
		// otherwise go to the real standard error.
		fflush(stderr);
		dup2(saved, 2);
		close(saved);
		std::string text = npFixtureRead(path);
		unlink(path);
		return text;
	}
};

// The write function for the GETs below. A body may arrive in several pieces and without a
// terminating zero, so each piece is appended by its length. libcurl takes a returned count other
// than the one it passed as a failed write and ends the transfer.
size_t npTestCollect(char* bytes, size_t size, size_t count, void* target)
{
	((std::string*)target)->append(bytes, size * count);
	return size * count;
}

}	// namespace

TEST(NPcurlBinding, StartsWithTheInstalledLibrary)
{
	std::string log;
	NPdata* data = npTestData(true, &log);
	EXPECT_NE(log.find("Init CURL"), std::string::npos);
	EXPECT_EQ(log.find("err 9001"), std::string::npos) << log;
	NPhttp* http = &data->io.github.http;
	EXPECT_NE(http->handle, nullptr);
	ASSERT_NE(http->funcSet, nullptr);
	// The table carries its own size in bytes, which must match the struct this test was compiled
	// with.
	EXPECT_EQ(http->funcSet->size, (int32_t)sizeof(NPcurlFuncSet));
	EXPECT_NE(http->funcSet->easy_getinfo, nullptr);
	EXPECT_NE(http->funcSet->easy_cleanup, nullptr);
	npTestFree(data);
}

TEST(NPcurlBinding, WithoutTheLibraryEveryGetFails)
{
	NPdata* data = npTestData();
	// A separate, zeroed record, so the failed start is seen on its own and the one inside data is
	// not touched.
	NPhttp http = {};
	const char* names[] = {"libzorq-no-such-curl.so.9", "libzorq-no-such-curl-gnutls.so.9"};
	NPstdoutCapture capture;
	capture.start();
	// Both names must have been tried: the 9933 line is looked for with the second name, the
	// closing 9001 line with the first.
	EXPECT_EQ(npCurlInitFrom(&http, names, 2, data), -1);
	std::string log = capture.stop();
	EXPECT_NE(log.find("err 9933 - failed to load library: libzorq-no-such-curl-gnutls.so.9\n"), std::string::npos);
	EXPECT_NE(log.find("err 9001 - failed to load libzorq-no-such-curl.so.9\n"), std::string::npos);
	EXPECT_EQ(http.handle, nullptr);

	std::string body;
	http.writeFunction = npTestCollect;
	http.writeTarget = &body;
	capture.start();
	// Nothing is sent to this port. The null handle ends the call first, and the exact comparison
	// of the log shows that no other message was printed.
	EXPECT_EQ(npCurlGet("http://127.0.0.1:9/", &http, data), -1);
	log = capture.stop();
	EXPECT_EQ(log, "\ncurl handle is null");
	npCurlRelease(&http);
	npTestFree(data);
}

TEST(NPcurlBinding, EveryEntryPointIsResolvedOrTheBindingRefused)
{
	NPstdoutCapture capture;
	capture.start();
	// The address of capture only serves as a non-null library, so that the set is the one null
	// argument; the next call turns this round.
	EXPECT_EQ(npCurlHook(nullptr, (void*)&capture), 5410);
	NPcurlFuncSet set = {};
	EXPECT_EQ(npCurlHook(&set, nullptr), 5410);
	// a library that is no libcurl
	void* other = nposLoadLibrary("libjansson.so.4");
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(npCurlHook(&set, other), -1);
	std::string log = capture.stop();
	EXPECT_EQ(npTestCount(log, "err 5410 - npCurlHook called with NULL pointer \n"), 2);
	// A missing symbol does not end the search: seven names are reported before the hook returns
	// -1, so one log shows everything the library lacks.
	EXPECT_EQ(npTestCount(log, "err 9004 - couldn't retrieve symbol curl_"), 7);
	EXPECT_NE(log.find("couldn't retrieve symbol curl_easy_getinfo\n"), std::string::npos);
	EXPECT_NE(log.find("couldn't retrieve symbol curl_easy_cleanup\n"), std::string::npos);
}

TEST(NPcurlBinding, OnlyHttpAndHttpsAddressesAreFetched)
{
	struct Case {
		const char* address;
		bool allowed;
	};
	// The scheme is compared without regard to case and must be followed by two slashes. Control
	// characters inside the address and a space before it are refused as well.
	const Case cases[] = {{"http://127.0.0.1:8123/x", true}, {"https://api.github.com/repos", true},
		{"HTTPS://API.GITHUB.COM", true}, {"file:///etc/passwd", false}, {"ftp://127.0.0.1/x", false},
		{"gopher://127.0.0.1/", false}, {"dict://127.0.0.1:11211/", false}, {"//127.0.0.1/x", false},
		{"http:/127.0.0.1", false}, {"http://a\nb", false}, {"http://a\tb", false}, {"", false},
		{" http://127.0.0.1", false}};
	for (const Case& c : cases) EXPECT_EQ(npHttpAddressAllowed(c.address), c.allowed) << c.address;
	// Null stands outside the table because the table's failure message streams the address as a C
	// string.
	EXPECT_FALSE(npHttpAddressAllowed(nullptr));
}

TEST_F(NPwebTest, GetTakesTheBodyAndTheStatus)
{
	ASSERT_TRUE(npFixtureWrite(served() + "/hello.txt", "hello there"));
	NPhttp* http = &data->io.github.http;
	std::string body;
	http->writeFunction = npTestCollect;
	http->writeTarget = &body;
	EXPECT_EQ(npCurlGet((server.base() + "/hello.txt").c_str(), http, data), 0);
	EXPECT_EQ(body, "hello there");
	EXPECT_EQ(http->status, 200);
	EXPECT_EQ(std::string(http->url), server.base() + "/hello.txt");

	// npTestCollect appends, so the first body has to be dropped before the same target is used
	// again.
	body.clear();
	// The return value only says that the transfer was completed. A 404 therefore still gives 0,
	// and the caller has to look at status.
	EXPECT_EQ(npCurlGet((server.base() + "/missing.txt").c_str(), http, data), 0);
	EXPECT_EQ(http->status, 404);
	// The string is local to this test while the record lives until TearDown, so the pointer to it
	// is taken back.
	http->writeTarget = nullptr;
	// every request carries the user agent
	std::string log = npFixtureRead(served() + "/requests.log");
	EXPECT_EQ(npTestCount(log, "\tlibcurl-agent/1.0\n"), 2) << log;
}

TEST_F(NPwebTest, RefusedAndFailedGets)
{
	NPhttp* http = &data->io.github.http;
	std::string body;
	http->writeFunction = npTestCollect;
	http->writeTarget = &body;
	NPstdoutCapture capture;
	capture.start();
	EXPECT_EQ(npCurlGet("file:///etc/hostname", http, data), -1);
	std::string log = capture.stop();
	EXPECT_NE(log.find("err 9006 - only http and https addresses are fetched: file:///etc/hostname"),
		std::string::npos);
	EXPECT_TRUE(body.empty());

	// a redirect to another scheme is not followed
	ASSERT_TRUE(npFixtureWrite(served() + "/away.location", "file:///etc/hostname"));
	NPstderrCapture errors;
	capture.start();
	errors.start();
	// The server answers with the redirect from the .location file. The GET must fail as a whole
	// and not return 0 with an empty body.
	EXPECT_EQ(npCurlGet((server.base() + "/away").c_str(), http, data), -1);
	errors.stop();
	capture.stop();
	EXPECT_TRUE(body.empty());

	// nobody listening
	int s = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t n = sizeof(a);
	// With port 0 the system picks a free port, getsockname tells which, and closing the socket
	// leaves it without a listener, so the connection is refused at once.
	ASSERT_EQ(bind(s, (sockaddr*)&a, sizeof(a)), 0);
	ASSERT_EQ(getsockname(s, (sockaddr*)&a, &n), 0);
	int port = ntohs(a.sin_port);
	close(s);
	capture.start();
	errors.start();
	EXPECT_EQ(npCurlGet(("http://127.0.0.1:" + std::to_string(port) + "/").c_str(), http, data), -1);
	std::string err = errors.stop();
	log = capture.stop();
	// the reason on a line of its own, so the caller's message does not run into it
	EXPECT_EQ(log, "\nnpCURL_easyPerform failed: Couldn't connect to server\n");
	// 28 is the length of the prefix with its final space; the reason after it is left open here.
	EXPECT_EQ(err.compare(0, 28, "curl_easy_perform() failed: "), 0) << err;
	EXPECT_EQ(http->result, kNPcurlCouldntConnect);
	http->writeTarget = nullptr;
}

TEST(NPcurlBinding, CertificatesAreChecked)
{
	// a server whose certificate no authority signed: a client that checks refuses it
	std::string root = npTestTempDir();
	NPfixtureServer tls;
	ASSERT_TRUE(tls.start(root + "/served", ZORQ_SOURCE_DIR "/tests/web/fixture_server.py",
		ZORQ_SOURCE_DIR "/tests/web/tls/self-signed.crt", ZORQ_SOURCE_DIR "/tests/web/tls/self-signed.key"));
	// The file exists, so a client that skipped the certificate check would get 0 and a body, and
	// the test would notice.
	ASSERT_TRUE(npFixtureWrite(root + "/served/hello.txt", "hello"));
	NPdata* data = npTestData();
	NPhttp* http = &data->io.github.http;
	std::string body;
	http->writeFunction = npTestCollect;
	http->writeTarget = &body;
	NPstdoutCapture capture;
	NPstderrCapture errors;
	capture.start();
	errors.start();
	EXPECT_EQ(npCurlGet((tls.base() + "/hello.txt").c_str(), http, data), -1);
	errors.stop();
	capture.stop();
	EXPECT_EQ(http->result, 60);	// the peer's certificate failed verification
	EXPECT_TRUE(body.empty());
	http->writeTarget = nullptr;
	npTestFree(data);
	tls.stop();
	npTestRemoveTree(root);
}
