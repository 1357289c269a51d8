// OscZorqPacketListener: the OSC library's packet listener, taking each message apart on the
// listener thread into a plain record for the ring. It never touches the data record, so the
// frame is the only reader and writer of the settings and the scene.
// Built with exceptions: the library throws on malformed packets and arguments, and every
// throw ends in a catch below.
#include <new>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <osc/OscPacketListener.h>
#include <osc/OscReceivedElements.h>
#include <ip/IpEndpointName.h>
#include "osc/osc_listener.h"
#include "osc/osc_ring.h"
#include "osc/osc_packet_check.h"

// Each nested bundle takes at least 20 bytes of the packet, which bounds the depth.
constexpr int kNPoscBundleDepthMax = kNPoscPacketMax / 20 + 1;

struct NPoscBundleLevel {
	osc::ReceivedBundleElementIterator at = osc::ReceivedBundleElementIterator(nullptr);
	osc::ReceivedBundleElementIterator end = osc::ReceivedBundleElementIterator(nullptr);
};

class OscZorqPacketListener : public osc::OscPacketListener {
public:
	OscZorqPacketListener(NPoscRing* ring, int id, int port) : ring(ring), id(id), port(port) {}
	void ProcessPacket(const char* data, int size, const IpEndpointName& from) override;
	void ProcessMessage(const osc::ReceivedMessage& m, const IpEndpointName& from) override;
	void ProcessBundle(const osc::ReceivedBundle& b, const IpEndpointName& from) override;
	void BadPacket(const char* reason);
	void Unreadable(const char* contents, int size, const char* reason);

	NPoscRing* ring;
	int id;	// index in the listener table
	int port;
	// this listener's thread only: the record being filled, and the open bundles
	NPoscMessage staging;
	NPoscBundleLevel bundles[kNPoscBundleDepthMax];
};

static void npOscCopyAddress(NPoscMessage* message, const osc::ReceivedMessage& m)
{
	const char* address = m.AddressPatternIsUInt32() ? "" : m.AddressPattern();
	snprintf(message->address, sizeof(message->address), "%s", address);
}

static void npOscBundleCheck(const char* contents, size_t size)
{
	const char* reason = npOscBundleProblem(contents, size);
	if (reason) throw osc::MalformedBundleException(reason);
}

// A message the library may take apart: throws the library's own exception when not.
static void npOscMessageCheck(const char* contents, size_t size)
{
	const char* reason = npOscMessageProblem(contents, size);
	if (reason) throw osc::MalformedMessageException(reason);
}

void OscZorqPacketListener::ProcessPacket(const char* data, int size, const IpEndpointName& from)
{
	osc::ReceivedPacket packet(data, size);
	if (npOscIsBundle(packet.Contents(), (size_t)packet.Size())) {
		npOscBundleCheck(packet.Contents(), (size_t)packet.Size());
		ProcessBundle(osc::ReceivedBundle(packet), from);
		return;
	}
	npOscMessageCheck(packet.Contents(), (size_t)packet.Size());
	ProcessMessage(osc::ReceivedMessage(packet), from);
}

void OscZorqPacketListener::ProcessMessage(const osc::ReceivedMessage& m, const IpEndpointName& from)
{
	(void)from;
	NPoscMessage* message = &staging;
	npOscMessageClear(message, kNPoscRecordMessage, port);
	try {
		npOscCopyAddress(message, m);
		message->argTotal = (int)m.ArgumentCount();
		int k = 0;
		for (osc::ReceivedMessageArgumentIterator it = m.ArgumentsBegin();
				it != m.ArgumentsEnd() && k < kNPoscArgMax; ++it, ++k) {
			NPoscArg* arg = &message->args[k];
			arg->tag = it->TypeTag();
			arg->number = 0.0;
			arg->text = nullptr;
			// each argument is read by its own type, so a tag this program does not use
			// still steps over its bytes and the arguments after it stay in place
			switch (arg->tag) {
			case osc::FLOAT_TYPE_TAG: arg->number = it->AsFloat(); break;
			case osc::INT32_TYPE_TAG: arg->number = it->AsInt32(); break;
			case osc::DOUBLE_TYPE_TAG: arg->number = it->AsDouble(); break;
			case osc::INT64_TYPE_TAG: arg->number = (double)it->AsInt64(); break;
			case osc::STRING_TYPE_TAG:
			case osc::SYMBOL_TYPE_TAG: {
				const char* text = arg->tag == osc::STRING_TYPE_TAG ? it->AsString() : it->AsSymbol();
				arg->text = npOscMessageText(message, text, (int)strlen(text));
				if (!arg->text) throw osc::MalformedMessageException("strings longer than the packet");
				break;
			}
			default: break;
			}
			message->tags[k] = arg->tag;
		}
		message->tags[k] = '\0';
		message->argCount = k;
	} catch (const osc::Exception& e) {
		// the address, when it could be read, and the reason, reported by the frame
		npOscRingRefuse(ring, kNPoscRecordParseError, port, message->address, e.what());
		return;
	}
	npOscRingPush(ring, message);
}

// Messages of nested bundles in the order they stand in the packet, without recursion.
void OscZorqPacketListener::ProcessBundle(const osc::ReceivedBundle& b, const IpEndpointName& from)
{
	NPoscBundleLevel* stack = bundles;
	int depth = 0;
	stack[0].at = b.ElementsBegin();
	stack[0].end = b.ElementsEnd();
	while (depth >= 0) {
		NPoscBundleLevel* level = &stack[depth];
		if (level->at == level->end) {
			depth--;
			continue;
		}
		osc::ReceivedBundleElement element = *level->at;
		++level->at;
		// the outer bundle has checked where each element ends, so one that cannot be read
		// is reported and the elements after it still count
		try {
			if (npOscIsBundle(element.Contents(), (size_t)element.Size())) {
				npOscBundleCheck(element.Contents(), (size_t)element.Size());
				osc::ReceivedBundle inner(element);
				if (depth + 1 >= kNPoscBundleDepthMax) throw osc::MalformedBundleException("bundles nested too deep");
				depth++;
				stack[depth].at = inner.ElementsBegin();
				stack[depth].end = inner.ElementsEnd();
			} else {
				npOscMessageCheck(element.Contents(), (size_t)element.Size());
				ProcessMessage(osc::ReceivedMessage(element), from);
			}
		} catch (const osc::Exception& e) {
			Unreadable(element.Contents(), (int)element.Size(), e.what());
		}
	}
}

OscZorqPacketListener* npOscListenerNew(NPoscRing* ring, int id, int port)
{
	return new (std::nothrow) OscZorqPacketListener(ring, id, port);
}

void npOscListenerFree(OscZorqPacketListener* listener)
{
	delete listener;
}

void OscZorqPacketListener::BadPacket(const char* reason)
{
	npOscRingRefuse(ring, kNPoscRecordBadPacket, port, "", reason);
}

// A message that could not be taken apart is reported under its address when that much can
// be read; anything else is a packet that could not be decoded. Neither takes a place in the
// ring: a flood of them must not push out the messages that can be used.
void OscZorqPacketListener::Unreadable(const char* contents, int size, const char* reason)
{
	const char* end = size > 0 && contents[0] == '/' ? (const char*)memchr(contents, '\0', (size_t)size) : nullptr;
	if (!end) {
		BadPacket(reason);
		return;
	}
	npOscRingRefuse(ring, kNPoscRecordParseError, port, contents, reason);
}

void npOscListenerPacket(OscZorqPacketListener* listener, const char* packet, int size)
{
	if (size > kNPoscPacketMax) {
		char reason[80];
		snprintf(reason, sizeof(reason), "%d bytes, more than %d", size, kNPoscPacketMax);
		listener->BadPacket(reason);
		return;
	}
	try {
		listener->ProcessPacket(packet, size, IpEndpointName());
	} catch (const osc::Exception& e) {
		listener->Unreadable(packet, size, e.what());
	} catch (...) {
		listener->BadPacket("unreadable packet");
	}
}
