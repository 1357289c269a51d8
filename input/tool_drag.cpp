// The per-frame tool drag: the smoothed pointer movement of a drag that started on a node
// moves, slides, turns or resizes each selected node (and the current one) by the tool and
// the shape of the node's parent. The frame walk calls it, possibly on a crew thread: it
// changes only the node it is given and reads the mouse, the axes and the current camera,
// which nothing writes while the walk runs.
#include <math.h>
#include "core/data.h"

namespace {

constexpr double kNPdegreesPerRadian = 57.29578;

// What one frame of the drag moves by, worked out once per node from the shared state.
struct NPdragStep {
	float dx, dy;	// smoothed pointer movement, window pixels, y downward
	float u, w, o;	// sideways, the left button's and the right button's vertical share
	float P, Q;	// surface steps along and across
	float R, T;	// orbit radius of the camera and the free-move scale
	float s, c;	// sine and cosine of the camera heading
	bool X, Y, Z;	// enabled edit axes
	bool right;	// the right button is held
};

NPdragStep npDragStep(NPdata* data)
{
	const NPmouse* mouse = &data->io.mouse;
	NPdragStep d;
	d.dx = mouse->smoothX;
	d.dy = mouse->smoothY;
	d.u = 0.012f * d.dx;
	bool leftDrag = mouse->cam_mode != kNPcamModeDragRight;
	d.w = leftDrag ? 0.022f * d.dy : 0.0f;
	d.o = leftDrag ? 0.0f : -0.022f * d.dy;
	d.P = 35.0f * d.u;
	d.Q = 35.0f * d.w;
	const NPnode* cam = data->map.currentCam;
	d.R = cam ? cam->proximity.x : 0.0f;
	d.T = 0.1f * d.R;
	double heading = cam ? cam->rotate.y / kNPdegreesPerRadian : 0.0;
	d.s = (float)sin(heading);
	d.c = (float)cos(heading);
	d.X = data->io.axes[0] != 0;
	d.Y = data->io.axes[1] != 0;
	d.Z = data->io.axes[2] != 0;
	d.right = mouse->buttonRight != 0;
	return d;
}

float npClampf(float v, float lo, float hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

// In the camera's frame: sideways motion along its right hand, vertical motion along its
// view (dragging down brings the node closer), faster the farther the camera is.
void npFreeMove(NPnode* node, const NPdragStep& d)
{
	NPfloatXYZ& t = node->translate;
	if (d.right) {
		t.z += d.o * d.T;	// dragging up raises the node
		return;
	}
	if (!d.X && !d.Y) {
		if (d.Z) t.z += (d.u - d.w) * d.T;
		return;
	}
	if (d.X && !d.Y && d.Z) t.z -= d.w * d.T;
	float u = d.X ? d.u : 0.0f, w = d.Y ? d.w : 0.0f;
	t.x += d.T * (u * d.c - w * d.s);
	t.y += -d.T * (u * d.s + w * d.c);
}

// Along the parent's surface, in its own coordinates.
void npSurfaceMove(NPnode* node, const NPdragStep& d)
{
	NPfloatXYZ& t = node->translate;
	if (d.X && d.Y) {
		t.x += d.P;
		t.y -= d.Q;
	} else if (d.X && d.Z) {
		t.x += d.P;
		t.z -= d.Q;
	} else if (d.X) {
		t.x += d.P;
	} else if (d.Y && d.Z) {
		t.z += d.P;
		t.y -= d.Q;
	} else if (d.Y) {
		t.y -= d.Q;
	} else if (d.Z) {
		t.z += d.P - d.Q;
	}
}

void npResize(NPnode* node, const NPdragStep& d)
{
	node->ratio = npClampf(node->ratio + 0.001f * d.dx, 0.01f, 1.0f);
	float step = 0.005f * d.dy;	// dragging up grows
	if (d.X) node->scale.x -= step;
	if (d.Y) node->scale.y -= step;
	if (d.Z) node->scale.z -= step;
}

void npRotateDrag(NPnode* node, const NPdragStep& d)
{
	NPfloatXYZ& r = node->rotate;
	if (d.right) {
		r.z += 35.0f * (d.u + d.w + d.o);
		return;
	}
	// the left button turns by the vertical movement whichever drag mode is on
	float Q = 35.0f * 0.022f * d.dy;
	if (d.X) {
		r.x -= Q;
		if (d.Y) r.y += d.P;
		else if (d.Z) r.z += d.P;
	} else if (d.Y) {
		r.y += d.P;
		if (d.Z) r.z -= Q;
	} else if (d.Z) {
		r.z += d.P + Q;
	}
}

void npSizeDrag(NPnode* node, const NPdragStep& d)
{
	float k = d.dy - d.dx;	// dragging up or right grows
	if (d.right) {
		node->ratio = npClampf(node->ratio - 0.001f * k, 0.01f, 1.0f);
		return;
	}
	float step = 0.005f * k;
	if (d.X) node->scale.x -= step;
	if (d.Y) node->scale.y -= step;
	if (d.Z) node->scale.z -= step;
}

// A parent that lays its children out along its axis.
bool npAlongParent(const NPnode* parent)
{
	return parent->topo == kNPtopoPin || parent->topo == kNPtopoRod || parent->topo == kNPtopoDefault;
}

void npComboDrag(NPnode* node, const NPdragStep& d)
{
	const NPnode* parent = node->parent;
	bool link = node->type == kNPnodeLink;
	if (!link && (!parent || parent->type == kNPnodeGrid)) {
		npFreeMove(node, d);
		return;
	}
	bool slide = link || parent->topo == kNPtopoPin || parent->topo == kNPtopoRod
		|| (parent->topo == kNPtopoDefault && parent->geometry == kNPgeoPin);
	if (d.right) {
		npResize(node, d);
		return;
	}
	if (slide) node->translate.x = npClampf(node->translate.x - d.w * d.R, -180.0f, 180.0f);
	else npSurfaceMove(node, d);
}

void npMoveDrag(NPnode* node, const NPdragStep& d)
{
	const NPnode* parent = node->parent;
	if (!parent || parent->type == kNPnodeGrid) {
		npFreeMove(node, d);
		return;
	}
	if (npAlongParent(parent)) {
		if (!d.right) node->translate.x -= d.w * d.R;
		return;
	}
	if (d.right) node->translate.z += 35.0f * (d.u - d.w + d.o);
	else npSurfaceMove(node, d);
}

}  // namespace

void npToolDrag(NPdata* data, NPnode* node)
{
	data = npData(data);
	const NPmouse* mouse = &data->io.mouse;
	if (mouse->cam_mode == kNPcamModeNone) return;
	// camera, grid and HUD drags never move pins
	if (data->map.nodeRootIndex < kNPnodeRootUser) return;
	if (node->type != kNPnodePin && node->type != kNPnodeLink) return;
	int tool = mouse->tool;
	if (tool != kNPtoolCreate && tool != kNPtoolCombo && tool != kNPtoolMove && tool != kNPtoolRotate
		&& tool != kNPtoolSize)
		return;
	NPdragStep d = npDragStep(data);
	switch (tool) {
	case kNPtoolCreate:
	case kNPtoolCombo: npComboDrag(node, d); break;
	case kNPtoolMove: npMoveDrag(node, d); break;
	case kNPtoolRotate: npRotateDrag(node, d); break;
	case kNPtoolSize: npSizeDrag(node, d); break;
	default: break;
	}
}
