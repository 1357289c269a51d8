// Keeps the GL driver loaded until the process ends.
#pragma once

// Run once a GL context exists (the driver is loaded then).
void npGlPinDriver();
