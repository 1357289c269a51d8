// The control command codes: the one vocabulary shared by keys, tools, the console and the
// OSC map. Key tables and OSC map files store these numbers, so a code never changes.
#pragma once

struct NPdata;

enum NPcmd {
	// file group
	kNPcmdOpenDialog = 1,
	kNPcmdLoadDialog = 2,
	kNPcmdSaveDialog = 3,	// 5 and 7 act the same
	kNPcmdSaveTimestamp = 4,
	kNPcmdSaveDialog5 = 5,
	kNPcmdChannel = 6,
	kNPcmdSaveDialog7 = 7,
	kNPcmdScreenshot = 8,
	kNPcmdScene1 = 9,
	kNPcmdScene2 = 10,
	kNPcmdScene3 = 11,
	kNPcmdSelectAllOld = 12,
	kNPcmdFileViz = 13,
	kNPcmdGitViz = 14,
	kNPcmdWebViz = 15,
	kNPcmdBrowse = 16,
	kNPcmdOpenNodeFile = 17,
	// 18 and 19 do nothing; they keep their numbers so a binding or a recorded command of 18
	// or 19 stays harmless and the codes after them keep theirs
	kNPcmdFileNone18 = 18,
	kNPcmdFileNone19 = 19,
	kNPcmdConsole = 20,
	kNPcmdDbMenu = 21,
	kNPcmdDbUpdate = 22,
	kNPcmdRecord = 23,	// starts or ends a movie of the window

	// view, node, selection, attribute and rate codes
	kNPcmdConsoleSize = 4242,
	kNPcmdTagMode = 4243,
	kNPcmdNew = 4244,
	kNPcmdDelete = 4245,
	kNPcmdNext = 4246,
	kNPcmdNextStop = 4247,	// the odd codes up to 4253 stop a camera turn
	kNPcmdPrev = 4248,
	kNPcmdPrevStop = 4249,
	kNPcmdChild = 4250,
	kNPcmdChildStop = 4251,
	kNPcmdParent = 4252,
	kNPcmdParentStop = 4253,
	kNPcmdCamera = 4254,
	kNPcmdGrid = 4255,
	kNPcmdPin = 4257,
	kNPcmdSelect = 4259,
	kNPcmdDeselect = 4260,
	kNPcmdSelectToggle = 4261,
	kNPcmdSelectAll = 4262,
	kNPcmdSelectNone = 4263,
	kNPcmdViewNoneFirst = 4265,	// 4265 .. 4268: no visible effect
	kNPcmdViewNoneLast = 4268,
	kNPcmdDemo1 = 4269,
	kNPcmdDemo2 = 4270,
	kNPcmdDemo3 = 4271,
	kNPcmdDemo4 = 4272,
	kNPcmdCameraAltFirst = 4273,	// 4273 .. 4276 act as kNPcmdCamera
	kNPcmdCameraAltLast = 4276,
	kNPcmdAxes = 4277,

	// translate rates: press sets the rate, release stops motion in its own direction
	kNPcmdTranslateXPlus = 4278,
	kNPcmdTranslateXPlusStop = 4279,
	kNPcmdTranslateXMinus = 4280,
	kNPcmdTranslateXMinusStop = 4281,
	kNPcmdTranslateYPlus = 4282,
	kNPcmdTranslateYPlusStop = 4283,
	kNPcmdTranslateYMinus = 4284,
	kNPcmdTranslateYMinusStop = 4285,
	kNPcmdTranslateZPlus = 4286,
	kNPcmdTranslateZPlusStop = 4287,
	kNPcmdTranslateZMinus = 4288,
	kNPcmdTranslateZMinusStop = 4289,
	// rotate rates
	kNPcmdRotateYMinus = 4290,
	kNPcmdRotateYMinusStop = 4291,
	kNPcmdRotateYPlus = 4292,
	kNPcmdRotateYPlusStop = 4293,
	kNPcmdRotateXPlus = 4294,
	kNPcmdRotateXPlusStop = 4295,
	kNPcmdRotateXMinus = 4296,
	kNPcmdRotateXMinusStop = 4297,
	kNPcmdRotateZMinus = 4298,
	kNPcmdRotateZMinusStop = 4299,
	kNPcmdRotateZPlus = 4300,
	kNPcmdRotateZPlusStop = 4301,
	kNPcmdScaleRate = 4302,
	kNPcmdScaleStop = 4303,

	kNPcmdViewNone4304 = 4304,	// no visible effect
	kNPcmdBackground = 4305,
	kNPcmdChannelPrev = 4307,
	kNPcmdChannelNext = 4308,
	kNPcmdPause = 4309,
	kNPcmdNormalize = 4310,
	kNPcmdShadeMode = 4311,
	kNPcmdAlphaMode = 4312,
	kNPcmdColorNext = 4313,
	kNPcmdColorPrev = 4314,
	kNPcmdAlphaUp = 4318,
	kNPcmdAlphaDown = 4319,
	kNPcmdTextureNext = 4324,
	kNPcmdTexturePrev = 4325,
	kNPcmdFreeze = 4326,
	kNPcmdHide = 4327,
	kNPcmdClearLimits = 4328,
	kNPcmdPointSize = 4331,
	kNPcmdLineWidth = 4332,
	kNPcmdSegments = 4333,
	kNPcmdShader = 4334,
	kNPcmdGeometryNext = 4335,
	kNPcmdGeometryPrev = 4336,
	kNPcmdTopoNext = 4337,
	kNPcmdTopoPrev = 4338,
	kNPcmdSetLow = 4340,
	kNPcmdSetLowOff = 4341,
	kNPcmdSetHigh = 4342,
	kNPcmdSetHighOff = 4343,
	kNPcmdFullscreen = 4344,
	kNPcmdRatio = 4345,
	kNPcmdToolNext = 4346,
	kNPcmdToolPrev = 4347,
	kNPcmdSubsample = 4348
};

// Runs one command on the main thread (keys, mouse, console, frame, and OSC messages
// applied between frames). Before post-init it only reports.
void npCtrlCommand(int command, NPdata* data);
