// Node defaults, the type data records, the palette, the tag offset and camera presets.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/node.h"
#include "core/data.h"

const NPubyteRGBA kNPpalette[kNPpaletteSize] = {
	{50, 101, 101, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255},
	{255, 255, 0, 255}, {152, 0, 255, 255}, {255, 168, 0, 255}, {0, 255, 255, 255},
	{255, 0, 255, 255}, {0, 153, 0, 255}, {185, 153, 102, 255}, {255, 180, 255, 255},
	{0, 152, 255, 255}, {185, 255, 0, 255}, {152, 0, 0, 255}, {127, 127, 127, 255},
	{127, 127, 255, 255}, {197, 82, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255},
};

void npNodeDefaults(NPnode* node)
{
	memset(node, 0, sizeof(NPnode));
	node->samples = 1;
	node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
	node->scale = {1.0f, 1.0f, 1.0f};
	node->line_width = 1.0f;
	node->ratio = 0.1f;
	node->color = kNPpalette[0];
	node->trigger_lo = {0, 0, 1};
	node->segments = {16, 16, 0};
	node->size = kNPnodeRowSize;
	node->world = {0.0f, 0.0f, 5.0f};
}

// The index wraps modulo the palette; a negative index counts back from the last entry.
void npSetIndexColor(int* colorIndex, NPubyteRGBA* color)
{
	int index = *colorIndex % kNPpaletteSize;
	if (index < 0) index += kNPpaletteSize;
	*colorIndex = index;
	color->r = kNPpalette[index].r;
	color->g = kNPpalette[index].g;
	color->b = kNPpalette[index].b;
}

void npSetPaletteColor(NPnode* node, int colorIndex)
{
	node->color_index = colorIndex;
	npSetIndexColor(&node->color_index, &node->color);
}

void npUpdateTagOffset(NPnode* node)
{
	NPfloatXYZ offset = {0.0f, 0.0f, 0.0f};
	if (node->type == kNPnodePin) {
		if (node->topo == kNPtopoRod) offset.z = 10.0f;
		else if (node->geometry == kNPgeoTorusWire || node->geometry == kNPgeoTorus) offset.y = 1.5f;
		else if (node->geometry == kNPgeoPin || node->geometry == kNPgeoPinWire) offset.z = 5.5f;
		else offset.z = 1.0f;
	}
	node->tag_offset = offset;
}

static void npCamDataDefaults(NPcamera* cam, int id)
{
	memset(cam, 0, sizeof(NPcamera));
	cam->id = id;
	cam->type = kNPnodeCamera;
	cam->format = 3;
	cam->aspect_ratio = 1.7777778f;
	cam->fps = 59.94f;
	cam->color_space = 1;
	cam->width = 1280;
	cam->height = 720;
	cam->fov = 35.0f;
	cam->clip_near = 0.2f;
	cam->clip_far = 2000.0f;
	cam->aperture = 1.0f;
	cam->exposure = 0.01f;
	for (int i = 0; i < 16; i += 5) cam->matrix[i] = cam->inverseMatrix[i] = 1.0f;
	cam->size = (int32_t)sizeof(NPcamera);
}

void npInitCamData(NPnode* node)
{
	NPcamera* cam = (NPcamera*)node->data;
	if (!cam) {
		cam = (NPcamera*)malloc(sizeof(NPcamera));
		if (!cam) {
			printf("err 4490 - malloc failed, out of memory\n");
			return;
		}
		node->data = cam;
	}
	npCamDataDefaults(cam, node->id);
	node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
	node->trigger_lo.z = 0;
}

void npSetCamPreset(NPnode* camera, int preset)
{
	npInitCamData(camera);
	static const float kTranslate[5][3] = {
		{-27.0f, -25.0f, 9.0f}, {-0.5f, 0.0f, 571.75f}, {0.0f, -90.0f, 7.0f},
		{85.0f, 0.0f, 7.0f}, {-27.0f, -25.0f, 9.0f}};
	static const float kRotate[5][3] = {
		{75.0f, 30.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {90.0f, 0.0f, 0.0f},
		{90.0f, -90.0f, 0.0f}, {75.0f, 15.0f, 0.0f}};
	int p = (preset >= 0 && preset <= 3) ? preset : 4;
	camera->translate = {kTranslate[p][0], kTranslate[p][1], kTranslate[p][2]};
	camera->rotate = {kRotate[p][0], kRotate[p][1], kRotate[p][2]};
}

bool npSetNodeElement(NPnode* node, int element, int value, NPdata* data)
{
	if (!node) return false;
	if (element != kNPnodeElementTextureID) {
		npPostMsg(data, "err 4486 - unknown node element", kNPmsgErr);
		return false;
	}
	node->texture_id = value;
	return true;
}
