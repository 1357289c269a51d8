// The Select tool's region box: a HUD-level node of the first user record whose origin,
// signed size and corners are window pixels with y upward. The HUD draws it; the region
// test compares node window positions with its corners.
#include "core/data.h"

NPnode* npRegionBox(NPdata* data)
{
	data = npData(data);
	NPuser* user = data->ctrl.userTable[0];
	return user ? user->node : nullptr;
}

// The corners from the origin and the signed size: the larger coordinate in set_hi.
static void npRegionBoxCorners(NPnode* box)
{
	float x0 = box->translate.x, x1 = x0 + box->translate_vec.x;
	float y0 = box->translate.y, y1 = y0 + box->translate_vec.y;
	box->set_hi.x = x0 > x1 ? x0 : x1;
	box->set_lo.x = x0 > x1 ? x1 : x0;
	box->set_hi.y = y0 > y1 ? y0 : y1;
	box->set_lo.y = y0 > y1 ? y1 : y0;
}

void npRegionBoxStart(NPdata* data, int x, int y, bool show)
{
	NPnode* box = npRegionBox(data);
	if (!box) return;
	box->translate.x = (float)x;
	box->translate.y = (float)y;
	box->translate_vec.x = box->translate_vec.y = 0.0f;
	// the last region's corners must not select anything before the pointer moves
	npRegionBoxCorners(box);
	if (show) box->hide = 0;
}

void npRegionBoxSpan(NPdata* data, int x, int y)
{
	NPnode* box = npRegionBox(data);
	if (!box) return;
	box->translate_vec.x = (float)x - box->translate.x;
	box->translate_vec.y = (float)y - box->translate.y;
	npRegionBoxCorners(box);
}
