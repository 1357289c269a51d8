// The OSC hooks: record defaults, the start of the listeners, the frame step that applies
// what they received, and the stop at exit.
#include <stdio.h>
#include <string.h>
#include "osc/osc.h"
#include "osc/osc_ring.h"
#include "osc/osc_table.h"
#include "core/data.h"
#include "core/os/os.h"

void npOscInitRecord(NPdata* data)
{
	NPosc* osc = &data->io.osc;
	memset(osc->endpoints, 0, sizeof(osc->endpoints));
	for (int i = 0; i < kNPoscEndpointMax; i++) {
		NPoscEndpoint* endpoint = &osc->endpoints[i];
		endpoint->id = -1;
		snprintf(endpoint->tx_ip, sizeof(endpoint->tx_ip), "%s", "127.0.0.1");
		snprintf(endpoint->rx_ip, sizeof(endpoint->rx_ip), "%s", "127.0.0.1");
		endpoint->tx_port = 0;
		endpoint->rx_port = 0;
	}
	osc->endpointCount = 1;
	osc->rxEchoKind = kNPmsgOscEcho;
	osc->xyPrevious[0] = osc->xyPrevious[1] = 0.5f;
	osc->table = nullptr;
	osc->ring = nullptr;
	osc->refusalReportTime = 0.0;
	osc->size = (int32_t)sizeof(NPosc);
}

void npOscStart(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	data = npData(data);
	NPosc* osc = &data->io.osc;
	int count = osc->endpointCount < kNPoscEndpointMax ? osc->endpointCount : kNPoscEndpointMax;
	for (int i = 0; i < count; i++) {
		NPoscEndpoint* endpoint = &osc->endpoints[i];
		int added = npOscAddListener(endpoint, data);
		if (added == 1 && !npOscListenStart(&osc->table->entries[endpoint->id], data)) {
			endpoint->id = -1;
			continue;
		}
		// the port actually bound: with rx_port 0 the system picked it, and this line is
		// where the user learns which one to send to
		if (endpoint->id >= 0)
			npPostMsgf(data, kNPmsgStatus, "OSC listener port RX: %d  TX: %d",
				npOscListenPort(data, i), endpoint->tx_port);
	}
}

// A message is dispatched (one with more arguments than are kept is used with the first
// kNPoscArgMax, and says so); a listener's report is printed.
void npOscApply(NPdata* data, const NPoscMessage* m)
{
	switch (m->kind) {
	case kNPoscRecordMessage:
		if (m->argTotal > m->argCount)
			npPostMsgf(data, kNPmsgWarn, "warn 3237 - OSC %.200s: %d arguments, the first %d are used",
				m->address, m->argTotal, m->argCount);
		npOscDispatch(data, m->address, m->tags, m->args);
		break;
	default:
		break;
	}
}

// The first packet refused since the last report is printed as the listener saw it; the
// others of the same second are a count. A first refusal after a quiet second shows at once.
static void npOscReportRefused(NPdata* data, NPoscRing* ring)
{
	NPosc* osc = &data->io.osc;
	double now = nposGetTime();
	if (now - osc->refusalReportTime < kNPoscRefusalReportSeconds) return;
	NPoscRefusal first;
	int64_t refused = npOscRingTakeRefused(ring, &first);
	if (refused == 0) return;
	osc->refusalReportTime = now;
	if (first.kind == kNPoscRecordParseError)
		printf("error while parsing message: %s: %s\n", first.address, first.reason);
	else
		npPostMsgf(data, kNPmsgErr, "err 3235 - OSC packet on port %d dropped: %.200s", first.port, first.reason);
	if (refused > 1)
		npPostMsgf(data, kNPmsgWarn, "warn 3241 - OSC input: %lld malformed packets refused in the last second, "
			"the first shown above", (long long)refused);
}

void npOscUpdate(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	data = npData(data);
	NPoscRing* ring = data->io.osc.ring;
	if (!ring) return;
	int64_t dropped = npOscRingTakeDropped(ring);
	if (dropped > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 3236 - OSC input: %lld messages dropped, the queue was full",
			(long long)dropped);
	npOscReportRefused(data, ring);
	NPoscMessage message;
	double start = nposGetTime();
	for (int n = 0; n < kNPoscFrameMessageMax; n++) {
		if (n > 0 && nposGetTime() - start > kNPoscFrameSeconds) break;
		if (!npOscRingPop(ring, &message)) break;
		npOscApply(data, &message);
	}
}

void npOscShutdown(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	data = npData(data);
	if (!data) return;
	npOscTableClose(data);
	npOscRingFree(data->io.osc.ring);
	data->io.osc.ring = nullptr;
}
