// The command-line switches that turn level of detail off, or its sprites alone: every node at full detail, none
// culled, as large scenes were drawn before the renderer learned to skip what cannot show.
#pragma once

struct NPdata;

// The late step of --full-detail in the table of long options: the flag pass runs it in the
// first frame's update, before that frame is drawn, so no frame is drawn with level of detail.
void npFullDetailOption(NPdata* data, char** params);
// The late step of --no-sprites: small shapes are drawn from their lists and points, as in a
// context without shaders, from the first frame on.
void npNoSpritesOption(NPdata* data, char** params);
