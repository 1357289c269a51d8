// The replay of what the placing walk left: shapes and highlights drawn with the colour and
// line width OpenGL would have had at that point of one walk, links queued and drawn after
// the tree that completed them, tagged nodes listed for the heads-up display.
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_pass.h"

static void npReplayColor(NPdrawPass* pass, const NPdrawColor& c)
{
	if (c.isFloat) {
		glColor4f(c.f[0], c.f[1], c.f[2], c.f[3]);
		for (int i = 0; i < 4; i++) pass->color[i] = (uint8_t)(c.f[i] * 255.0f + 0.5f);
	} else {
		glColor4ub(c.ub[0], c.ub[1], c.ub[2], c.ub[3]);
		for (int i = 0; i < 4; i++) pass->color[i] = c.ub[i];
	}
}

// A graph's links, their ends and the child tables between lie wherever the scene put them, and
// each step of that chain missed the cache when its link was drawn: most of the time a frame
// of half a million links took. The records are known ahead, so each step is fetched this
// many records before the link is queued.
constexpr int kNPreplayFetchAhead[3] = {48, 24, 8};

void npDrawReplay(NPdrawPass* pass, NPdrawSlice* slice)
{
	NPio* io = &pass->data->io;
	npLodPointsAppend(pass, slice->points, slice->pointCount);
	for (int i = 0; i < kNPlodLevelCount; i++) pass->lodCount[i] += slice->lodCount[i];
	for (int k = 0; k < slice->count; k++) {
		for (int stage = 0; stage < 3; stage++) {
			int ahead = k + kNPreplayFetchAhead[stage];
			if (ahead < slice->count && slice->records[ahead].kind == kNPrecordLink)
				npLinkFetch(slice->records[ahead].node, stage);
		}
		const NPdrawRecord& r = slice->records[k];
		switch (r.kind) {
		case kNPrecordShape:
			npReplayColor(pass, r.color);
			npPassShapeAt(pass, r.node, r.m, r.level);
			break;
		case kNPrecordHighlight:
			npReplayColor(pass, r.color);
			npPassLineWidth(pass, r.lineWidth);
			npPassHighlightAt(pass, r.code, r.node->ratio, r.m, r.level);
			break;
		case kNPrecordLink:
			npQueueLink(pass->data, r.node);
			break;
		case kNPrecordTag:
			npPassTagList(pass, r.node);
			break;
		case kNPrecordTreeEnd:
			// both ends of these links have this frame's world positions
			for (int i = 0; i < io->linkQueCount; i++) npDrawLink(pass, io->linkQue[i]);
			io->linkQueCount = 0;
			break;
		default:
			break;
		}
	}
}
