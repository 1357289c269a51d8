/*
 * Supports the server tests end to end: it finds the server, names and drops databases per
 * process, runs SQL on a host, and builds scenes that can be compared as text. The fixture starts
 * a record, takes its second host and captures output until the test ends. A tree is compared by
 * walking it in a fixed order and writing one line per node, so two scenes match when their texts
 * match. The private server drives a shell script and remembers its port, so a restart comes back
 * on the same one.
 */
#include "tests/db/db_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <map>
#include <regex>
#include <sstream>
#include "core/data.h"
#include "scene/tag.h"

int npTestDbPort()
{
	const char* port = getenv(kNPdbPortEnv);
	// Unset, empty and non-numeric text such as "abc" all give 0, which the tests take as no
	// server and skip.
	return port && port[0] ? atoi(port) : 0;
}

std::string npTestDbPrefix()
{
	return "zt" + std::to_string((long)getpid()) + "_";
}

std::string npTestDbName(const std::string& tag)
{
	return npTestDbPrefix() + tag;
}

NPtestRows npTestDbRows(NPdbHost* host, const std::string& statement)
{
	NPtestRows rows;
	NPdbFuncSet* f = host->funcSet;
	// The lock is held from the query until the result is freed or the error read, because both
	// belong to the connection and another statement in between would replace them.
	npdbHostLock(host);
	if (host->conn && f->query(host->conn, statement.c_str()) == 0) {
		void* result = f->store_result(host->conn);
		if (result) {
			NPdbRow row;
			while (npdbFetch(f, result, &row)) {
				std::vector<std::string> cells;
				// Cells are copied by their length, so bytes after an embedded zero are kept. The
				// copies outlive the result freed below.
				for (int c = 0; c < row.count; c++)
					cells.push_back(row.cells[c] ? std::string(row.cells[c], row.lengths[c]) : "NULL");
				rows.push_back(cells);
			}
			f->free_result(result);
		}
	} else {
		ADD_FAILURE() << statement << ": " << (host->conn ? f->error(host->conn) : "no connection");
	}
	npdbHostUnlock(host);
	return rows;
}

unsigned npTestDbExec(NPdbHost* host, const std::string& statement)
{
	// Reports nothing to the test itself, so a caller may expect an error or ignore it. No result
	// is fetched, so use it only for statements that return no rows.
	NPdbFuncSet* f = host->funcSet;
	npdbHostLock(host);
	unsigned error = 0;
	if (!host->conn) error = 2006;
	else if (f->query(host->conn, statement.c_str()) != 0) error = f->errorNumber(host->conn);
	npdbHostUnlock(host);
	return error;
}

void npTestDbDropOwn(NPdbHost* host)
{
	if (!host || !host->conn) return;
	// compared here, not with LIKE: its "_" matches any character, so the prefix of pid 123
	// would also take the databases of pids 1234 or 12345, which may be mid-test
	std::string prefix = npTestDbPrefix();
	// The list is a finished copy and the lock is free again by now, so each DROP can take the
	// lock for itself.
	for (const auto& row : npTestDbRows(host, "SHOW DATABASES")) {
		if (row.empty() || row[0].compare(0, prefix.size(), prefix) != 0) continue;
		char quoted[kNPdbQuotedMax];
		if (npdbQuoteName(quoted, sizeof(quoted), row[0].c_str()) < 0) continue;
		npTestDbExec(host, std::string("DROP DATABASE ") + quoted);
	}
}

void NPdbServerTest::SetUp()
{
	// The skip returns from SetUp with data still null, which is what TearDown tests first.
	NP_REQUIRE_DB_SERVER();
	data = npTestData(true, &startLog);
	NPdbs* dbs = &data->io.db;
	ASSERT_GE(dbs->hostCount, 2);
	host = dbs->hosts[1];
	ASSERT_NE(npdbHostConn(host), nullptr) << startLog;
	npTestDbDropOwn(host);
	// Capture begins last, so that a failure in the steps above is printed directly.
	out.start();
}

void NPdbServerTest::TearDown()
{
	if (!data) return;
	// failures reported while standard output was captured are in the capture
	std::string log = out.stop();
	if (HasFailure()) fprintf(stderr, "---- output of the test ----\n%s\n----\n", log.c_str());
	// The host belongs to the record, so the databases have to go before the record is freed.
	npTestDbDropOwn(host);
	npTestFree(data);
	data = nullptr;
}

void NPdbServerTest::restart()
{
	std::string log = out.stop();
	if (HasFailure()) fprintf(stderr, "---- output before the restart ----\n%s\n----\n", log.c_str());
	npTestFree(data);
	data = npTestData(true, &startLog);
	// The old host went with the old record. Databases are not dropped here, so a test can load
	// after the restart what it saved before.
	host = data->io.db.hosts[1];
	out.start();
	ASSERT_NE(npdbHostConn(host), nullptr) << startLog;
}

NPdbItem* NPdbServerTest::item(const std::string& name)
{
	npdbRefreshDatabaseList(&data->io.db);
	return npdbGetByName(name.c_str(), data);
}

static void npTestSetValues(NPnode* node, int n)
{
	// For n = 4 this gives translate 6, -9, 4.5 and scale.x 1.5. For n = 0 translate.y is -0, the
	// case the signature evens out.
	node->translate = {1.5f * n, -2.25f * n, 0.5f + n};
	node->scale = {1.0f + n * 0.125f, 1.0f, 2.0f};
	node->rotate_rate = {0.0f, 0.25f * (n % 3), 0.0f};
	node->color = {(uint8_t)(n * 7), (uint8_t)(255 - n), 33, 255};
	node->color_index = n % 20;
	node->topo = 1 + n % 6;
	node->geometry = n % 20;
	node->segments = {n % 5, 2, 3};
	node->hide = (uint8_t)(n % 7 == 0);
	node->ratio = 0.1f * (n % 10);
}

void npTestBuildScene(NPdata* data, int roots, int children)
{
	int n = 0;
	std::vector<NPnode*> leaves;
	for (int r = 0; r < roots; r++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		npTestSetValues(root, n++);
		for (int c = 0; c < children; c++) {
			NPnode* child = npNodeNew(data, root, kNPnodePin);
			npTestSetValues(child, n++);
			NPnode* grand = npNodeNew(data, child, kNPnodePin);
			npTestSetValues(grand, n++);
			leaves.push_back(grand);
		}
	}
	int record = 100;
	// Records follow node ids, not the order of the tree, and pins that existed before the call
	// get one too. On an otherwise empty map, 3 roots with 2 children make 15 pins, records 100 to
	// 114.
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node || node->type != kNPnodePin) continue;
		node->record_id = record;
		node->table_id = 7;
		node->tag->table_id = 7;
		node->tag->record_id = record;
		npSetTagTitle(node->tag, ("label " + std::to_string(record)).c_str());
		record++;
	}
	// a link between the first and the last leaf, hanging under both
	if (leaves.size() >= 2) npNodeNewLink(leaves.back(), data, leaves.front());
}

static void npTestWalk(NPdata* data, std::vector<NPnode*>* order)
{
	struct Frame { NPnode* node; int next; };
	for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++) {
		NPnode* root = data->map.nodeRoot[r];
		if (!root || root->type == kNPnodeHUD) continue;
		order->push_back(root);
		std::vector<Frame> stack{{root, 0}};
		while (!stack.empty()) {
			Frame& top = stack.back();
			// A link is listed but not entered: its child 0 is the far end, and following it would
			// visit that subtree twice.
			if (top.node->type == kNPnodeLink || top.next >= npNodeChildCount(top.node)) {
				stack.pop_back();
				continue;
			}
			// The index moves on before the push below, which may reallocate the stack and leave
			// top dangling.
			NPnode* child = npNodeChild(top.node, top.next++);
			// A link hangs under both ends, so it counts only under its parent.
			if (!child || (child->type == kNPnodeLink && child->parent != top.node)) continue;
			order->push_back(child);
			stack.push_back({child, 0});
		}
	}
}

std::string npTestSceneSignature(NPdata* data)
{
	std::vector<NPnode*> order;
	npTestWalk(data, &order);
	std::map<NPnode*, int> at;
	// Positions are numbered before any text is written, since a link may point to a node later in
	// the walk.
	for (size_t i = 0; i < order.size(); i++) at[order[i]] = (int)i;
	std::ostringstream s;
	for (NPnode* n : order) {
		// + 0.0f: a stored -0 may come back as 0, the same number
		s << n->type << " L" << n->branch_level << " c" << npNodeChildCount(n) << " t"
			<< n->translate.x + 0.0f << "," << n->translate.y + 0.0f << "," << n->translate.z + 0.0f
			<< " s" << n->scale.x << " r" << n->rotate_rate.y + 0.0f << " col" << (int)n->color.r << ","
			<< (int)n->color.g << " ci" << n->color_index << " topo" << n->topo << " g"
			<< n->geometry << " seg" << n->segments.x << " h" << (int)n->hide << " rec"
			<< n->record_id << "/" << n->table_id;
		// a node without a record is labelled by its id, which a load hands out anew
		if (n->record_id) s << " '" << (n->tag ? n->tag->title : "") << "'";
		if (n->type == kNPnodeLink) {
			NPnode* far = npNodeChild(n, 0);
			s << " ->" << (far && at.count(far) ? at[far] : -1);
		}
		s << "\n";
	}
	return s.str();
}

int npTestUserNodes(NPdata* data)
{
	std::vector<NPnode*> order;
	npTestWalk(data, &order);
	return (int)order.size();
}

int NPtestPrivateServer::run(const std::string& what)
{
	// The port is empty on the first run and the one found by start() afterwards.
	std::string command = "ZORQ_DB_DIR='" + dir + "/server' ZORQ_DB_PORT=" +
		(port ? std::to_string(port) : std::string()) + " bash '" + ZORQ_SOURCE_DIR +
		"/scripts/db-server.sh' " + what + " 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	log.clear();
	char buffer[1024];
	size_t got;
	while (pipe && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) log.append(buffer, got);
	return pipe ? pclose(pipe) : -1;
}

int NPtestPrivateServer::start()
{
	if (run("start") != 0) return 0;
	std::smatch m;
	if (!std::regex_search(log, m, std::regex("ZORQ_DB_PORT=([0-9]+)"))) return 0;
	port = std::stoi(m[1]);
	return port;
}
