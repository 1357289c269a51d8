// Compile-time limits and version of one build.
// The main build and the wide build compile the same sources; they differ only in these
// values, which the build overrides with -D (see CMakeLists.txt). Every table sized by the
// node limit (roots, id tables, link queues) follows kNPnodeMax.
#pragma once

#ifndef NP_NODE_MAX
#define NP_NODE_MAX 1048576
#endif
#ifndef NP_NODE_CHILD_MAX
#define NP_NODE_CHILD_MAX 512
#endif
#ifndef NP_VERSION_MAJOR
#define NP_VERSION_MAJOR 0
#endif
#ifndef NP_VERSION_MINOR
#define NP_VERSION_MINOR 204
#endif
#ifndef NP_VERSION_PATCH
#define NP_VERSION_PATCH 4
#endif

// An image is measured from its header before it is decoded and refused above this many
// pixels: 8192 x 8192 at four bytes a pixel is 256 MB, and the decode and any scaling to
// the GL's limit double that. A small file can claim far more (a 48 KB PNG of 20000 x 20000).
#ifndef NP_IMAGE_PIXEL_MAX
#define NP_IMAGE_PIXEL_MAX 67108864
#endif

#if NP_IMAGE_PIXEL_MAX < 1048576 || NP_IMAGE_PIXEL_MAX > 1073741824
#error "NP_IMAGE_PIXEL_MAX out of range"
#endif
#if NP_NODE_MAX < 64 || NP_NODE_MAX > 16777216
#error "NP_NODE_MAX out of range: the picking colour holds 24 bits of id"
#endif
#if NP_NODE_CHILD_MAX < 8 || NP_NODE_CHILD_MAX > 65536
#error "NP_NODE_CHILD_MAX out of range"
#endif

#define kNPappName "Zorq"
// Where record ids are appended to open a node's page; the "-u" flag replaces it.
#define kNPbrowserURLdefault "https://zorq.dev/docs/id.html?id="

constexpr long long kNPimagePixelMax = NP_IMAGE_PIXEL_MAX;
constexpr int kNPversionMajor = NP_VERSION_MAJOR;
constexpr int kNPversionMinor = NP_VERSION_MINOR;
constexpr int kNPversionPatch = NP_VERSION_PATCH;

// Ids run from 1 to kNPnodeMax - 1; entry 0 of the id tables is never used.
constexpr int kNPnodeMax = NP_NODE_MAX;
constexpr int kNPnodeRootMax = NP_NODE_MAX;
constexpr int kNPnodeChildMax = NP_NODE_CHILD_MAX;

// Fixed roots of every scene; user trees start at kNPnodeRootUser.
constexpr int kNPnodeRootNull = 0;
constexpr int kNPnodeRootCamera = 1;
constexpr int kNPnodeRootGrid = 2;
constexpr int kNPnodeRootHUD = 3;
constexpr int kNPnodeRootUser = 4;

constexpr int kNPhudItemCount = 26;
constexpr int kNPuserMax = 256;
constexpr int kNPmaxPath = 4096;
constexpr int kNPurlMax = 4096;
