// The heap stack of the tree walks: levels of a walk that outgrow the inline ones move to
// an array that doubles as needed, up to one level per node the scene can hold.
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "render/draw_pass.h"

void npDrawStackInit(NPdrawStack* stack)
{
	stack->levels = stack->inlineLevels;
	stack->depth = 0;
	stack->capacity = kNPdrawLevelsInline;
}

void npDrawStackFree(NPdrawStack* stack)
{
	if (stack->levels != stack->inlineLevels) free(stack->levels);
	npDrawStackInit(stack);
}

static bool npDrawStackGrow(NPdrawStack* stack)
{
	// a chain as deep as the node limit needs no more; a loop in the tree never gets further
	if (stack->capacity >= kNPnodeMax) return false;
	int capacity = stack->capacity * 2 < kNPnodeMax ? stack->capacity * 2 : kNPnodeMax;
	NPdrawLevel* grown;
	if (stack->levels == stack->inlineLevels) {
		grown = (NPdrawLevel*)malloc(sizeof(NPdrawLevel) * (size_t)capacity);
		if (grown) memcpy(grown, stack->levels, sizeof(NPdrawLevel) * (size_t)stack->depth);
	} else {
		grown = (NPdrawLevel*)realloc(stack->levels, sizeof(NPdrawLevel) * (size_t)capacity);
	}
	if (!grown) return false;
	stack->levels = grown;
	stack->capacity = capacity;
	return true;
}

NPdrawLevel* npDrawStackPush(NPdrawStack* stack, NPnode* node)
{
	if (stack->depth == stack->capacity && !npDrawStackGrow(stack)) return nullptr;
	NPdrawLevel* level = &stack->levels[stack->depth++];
	level->node = node;
	level->block = nullptr;
	level->count = npNodeChildCount(node);
	level->base = 0;
	level->seg = 0;
	level->k = 0;
	return level;
}

void npDrawStackFull(NPdata* data, int depth)
{
	static bool posted = false;	// every frame would repeat it; walks may run side by side
	if (__atomic_exchange_n(&posted, true, __ATOMIC_RELAXED)) return;
	npPostMsgf(data, 1, "err 5274 - drawing stack full at depth %d: nodes below it are "
		"not drawn", depth);
}
