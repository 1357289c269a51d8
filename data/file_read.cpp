// Reading a block of a table file on the loaders' crew: the copy out of the page cache is
// as much work as parsing a fast table, and on the loading thread alone it would be the
// part of a load no other thread can share. A regular file is read in pieces at once with
// positioned reads; anything else (a pipe, a terminal) is read as a stream.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include "data/file_load.h"
#include "data/csv_node_table.h"
#include "core/work_crew.h"

namespace {

constexpr int64_t kNPreadPiece = 1 << 20;	// what one thread copies at a time
constexpr int kNPreadPiecesMax = (int)(kNPfileBlockSize / kNPreadPiece) + 1;

struct NPreadPiece {
	char* at;
	int64_t offset, length, got;
};

struct NPreadRun {
	int fd;
	NPreadPiece pieces[kNPreadPiecesMax];
};

void npReadPieceTask(void* argument, int begin, int end)
{
	NPreadRun* run = (NPreadRun*)argument;
	for (int i = begin; i < end; i++) {
		NPreadPiece* p = &run->pieces[i];
		p->got = 0;
		while (p->got < p->length) {
			ssize_t n = pread(run->fd, p->at + p->got, (size_t)(p->length - p->got), p->offset + p->got);
			if (n < 0 && errno == EINTR) continue;
			if (n <= 0) break;	// the end of the file, or an error: the block ends here
			p->got += n;
		}
	}
}

}	// namespace

int64_t npFileReadBlock(FILE* file, char* block, int64_t size)
{
	if (!file || !block || size <= 0) return 0;
	struct stat st;
	int fd = fileno(file);
	off_t at = size >= 2 * kNPreadPiece && fd >= 0 ? ftello(file) : -1;
	if (at < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return (int64_t)fread(block, 1, (size_t)size, file);
	NPreadRun run;
	run.fd = fd;
	int count = 0;
	for (int64_t from = 0; from < size && count < kNPreadPiecesMax; count++) {
		int64_t length = size - from < kNPreadPiece ? size - from : kNPreadPiece;
		run.pieces[count] = {block + from, (int64_t)at + from, length, 0};
		from += length;
	}
	npLoadCrewRun(count, 1, npLoadThreads(), npReadPieceTask, &run);
	// the block is what was read without a gap: a file cut short meanwhile ends it early
	int64_t got = 0;
	for (int i = 0; i < count; i++) {
		got += run.pieces[i].got;
		if (run.pieces[i].got < run.pieces[i].length) break;
	}
	// the stream goes on after the block, as after a read of its own
	if (fseeko(file, at + (off_t)got, SEEK_SET) != 0) return (int64_t)fread(block, 1, (size_t)size, file);
	return got;
}
