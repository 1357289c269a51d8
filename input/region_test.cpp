// The region test of the Select tool: a node whose window position lies inside the dragged
// box is selected, any other is deselected unless Shift is held.
#include "core/data.h"

void npRegionTest(NPnode* node, NPdata* data)
{
	data = npData(data);
	NPnode* box = npRegionBox(data);
	if (!box || box->hide || node->hide) return;
	const NPfloatXYZ& s = node->screen;
	if (s.z < 0.0f || s.z > 1.0f) return;
	bool inside = s.x >= box->set_lo.x && s.x <= box->set_hi.x && s.y >= box->set_lo.y
		&& s.y <= box->set_hi.y;
	if (inside) node->selected = 1;
	else if (!data->io.key.shift) node->selected = 0;
}
