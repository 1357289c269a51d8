// The per-frame update that the display callback runs before it draws.
#pragma once

struct NPdata;

void npFrameUpdate(NPdata* data);
// The command-line flags are applied at the end of the first frame of the process; this
// makes the next frame the first one again (for tests that start several data records).
void npFrameFirstReset();
