// Stores of OSC arguments into settings: each argument is converted to the setting's own
// type (numbers to integers, floats or bytes, strings to a string buffer cut to its size),
// and one that cannot be converted is reported and left out.
#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include "osc/osc.h"
#include "core/data.h"
#include "data/map.h"

// Sorts the data types of settings into a few storage slots and writes OSC arguments through them.
// npOscStore walks the type tags, reads numbers through npOscArgNumber and hands them to
// npOscStoreNumber for rounding and range checks, while strings are copied in its own loop. An
// argument that fails is reported by npOscRefuse and the loop goes on, so a message can be stored
// in part.
enum NPoscSlot { kNPoscSlotNone, kNPoscSlotInt, kNPoscSlotFloat, kNPoscSlotByte, kNPoscSlotBool, kNPoscSlotString };

bool npOscArgNumber(const NPoscArg* arg, double* value)
{
	switch (arg->tag) {
	case 'f': case 'i': case 'd': case 'h': break;
	default: return false;
	}
	// Negated so that NaN, which fails every comparison, is refused along with infinities and
	// values beyond float range.
	if (!(fabs(arg->number) <= FLT_MAX)) return false;
	*value = arg->number;
	return true;
}

static int npOscSlotOf(int dataType)
{
	switch (dataType) {
	case kNPint: case kNPintXY: case kNPintXYZ: case kNPGLint: return kNPoscSlotInt;
	case kNPfloat: case kNPfloatXY: case kNPfloatXYZ: case kNPfloatXYZA: case kNPfloatXYZS:
	case kNPfloatRGB: case kNPfloatRGBA: case kNPGLfloat: return kNPoscSlotFloat;
	case kNPubyte: case kNPubyteRGB: case kNPubyteRGBA: case kNPGLubyte: return kNPoscSlotByte;
	case kNPbool: case kNPboolXYZ: case kNPboolXYZS: case kNPGLboolean: return kNPoscSlotBool;
	case kNPstring: return kNPoscSlotString;
	default: return kNPoscSlotNone;
	}
}

static const char* npOscSlotName(int slot)
{
	switch (slot) {
	case kNPoscSlotInt: return "an integer";
	case kNPoscSlotFloat: return "a float";
	case kNPoscSlotByte: return "a byte";
	case kNPoscSlotBool: return "a flag";
	case kNPoscSlotString: return "a string";
	default: return "no value";
	}
}

static int npOscSlotBytes(int slot)
{
	return slot == kNPoscSlotInt || slot == kNPoscSlotFloat ? 4 : 1;
}

static void npOscRefuse(NPdata* data, const NPmapItem* item, int index, char tag, int slot)
{
	const char* address = item->oscAddress ? item->oscAddress : "";
	// The index counts from 0 and is reported from 1. The tag is cast because isprint is undefined
	// for negative char values.
	npPostMsgf(data, kNPmsgErr, "err 3239 - OSC %.100s: argument %d ('%c') cannot be stored in %.60s, %s",
		address, index + 1, isprint((unsigned char)tag) ? tag : '?', item->element ? item->element : "",
		npOscSlotName(slot));
}

static bool npOscStoreNumber(void* target, int slot, int component, double value)
{
	switch (slot) {
	case kNPoscSlotInt: {
		double rounded = nearbyint(value);
		// The range is tested on the double, since converting an out-of-range double to an integer
		// is undefined.
		if (rounded < (double)INT32_MIN || rounded > (double)INT32_MAX) return false;
		((int32_t*)target)[component] = (int32_t)rounded;
		return true;
	}
	case kNPoscSlotFloat:
		((float*)target)[component] = (float)value;
		return true;
	case kNPoscSlotByte: {
		double rounded = nearbyint(value);
		// Tested after rounding: 255.4 becomes 255 and is stored, 255.5 becomes 256 and is
		// refused.
		if (rounded < 0.0 || rounded > 255.0) return false;
		((uint8_t*)target)[component] = (uint8_t)rounded;
		return true;
	}
	case kNPoscSlotBool:
		((uint8_t*)target)[component] = value != 0.0 ? 1 : 0;
		return true;
	default:
		return false;
	}
}

// Returns how many arguments were stored, not how many components changed: surplus arguments
// overwrite the last component and each still counts.
int npOscStore(NPdata* data, NPmapItem* item, const char* typeTags, const NPoscArg* args)
{
	data = npData(data);
	if (!item || !item->elementPtr || !typeTags) return 0;	// the null rows take nothing
	int slot = npOscSlotOf(item->dataType);
	int n = (int)strnlen(typeTags, kNPoscArgMax);
	// argument i goes to component i; a setting of one component keeps the last argument
	int components = npTypeComponents(item->dataType);
	// Keeps writes inside the setting: three 4-byte components with an elementSize of 8 are cut to
	// 2. An elementSize of 0 or less leaves the type's own count.
	if (slot != kNPoscSlotString && item->elementSize > 0 && components * npOscSlotBytes(slot) > item->elementSize)
		components = item->elementSize / npOscSlotBytes(slot);
	int stored = 0;
	for (int i = 0; i < n; i++) {
		const NPoscArg* arg = &args[i];
		if (slot == kNPoscSlotString) {
			bool text = (arg->tag == 's' || arg->tag == 'S') && arg->text;
			if (!text || item->elementSize < 1) {
				npOscRefuse(data, item, i, arg->tag, slot);
				continue;
			}
			// One byte is kept for the terminator, so an elementSize of 16 takes 15 characters.
			// The check above keeps the subtraction from going negative. With several strings the
			// last one stays.
			size_t length = strnlen(arg->text, (size_t)item->elementSize - 1);
			char* target = (char*)item->elementPtr;
			memcpy(target, arg->text, length);
			target[length] = '\0';
			stored++;
			continue;
		}
		double value = 0.0;
		int component = i < components ? i : components - 1;
		// The component is -1 when not even one fits, and this test must come before the store.
		if (component < 0 || !npOscArgNumber(arg, &value)
				|| !npOscStoreNumber(item->elementPtr, slot, component, value)) {
			npOscRefuse(data, item, i, arg->tag, slot);
			continue;
		}
		stored++;
	}
	return stored;
}
