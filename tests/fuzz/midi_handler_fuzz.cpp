// Feeds arbitrary bytes, as MIDI messages, to the device link's input handler
// in each of its states: idle, waiting for the identity reply, at any program
// of a reception, at any program of a transmission; either as they come, or
// all while the ports change. The handler keeps what it takes for the
// message thread, which handles it at its next turn (here at once after each
// message, or once the ports are open).
//
// Input: byte 0 picks the state (bits 0 and 1) and whether the messages come
// while the ports change (bit 2), byte 1 the program the reception or
// transmission has reached; then messages, each a length byte and that many
// bytes (the last one cut to what is left).
//
// What must hold: no crash and no access outside a buffer (the sanitizers);
// nothing is handled before the ports are open again; the receive buffer
// changes only when a reception completes, and then holds
// 100 well-formed program dumps in program order; a transmission sends
// exactly the next program's record of the block it was given for each
// acknowledgement, also when it is then driven to its end; the
// link becomes connected only by a message that begins with the unit's
// identity reply (F0 7E 00 06 02 42 10 01; the handler takes any such message
// of 8 bytes or more), and a whole reply (those 8 bytes, six more, F7)
// always leaves it connected; progress only rises and stays within 1 to 100.
#include "CMidiSetupComponent.h"
#include "LinkStandIn.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace juce
{
// One turn of the framework's message loop, without waiting.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Bytes = std::vector<juce::uint8>;

juce::ScopedJuceInitialiser_GUI* gJuce = nullptr;
unsigned char gBlock[kProgDumpBlockSize]; // 100 valid program dumps
unsigned char gTxBlock[kProgDumpBlockSize];
const Bytes kDataLoadCompleted(std::begin(ucDataLoadCompleted), std::end(ucDataLoadCompleted));

Bytes dumpOf(const unsigned char* block, int progNo)
{
    return Bytes(block + progNo * kProgDumpSize, block + (progNo + 1) * kProgDumpSize);
}

void fillBlock(unsigned char* block, int seed)
{
    for (int p = 0; p < kUserProgCount; ++p)
    {
        unsigned char* r = block + p * kProgDumpSize;
        std::memcpy(r, ucProgDumpHeader, sizeof(ucProgDumpHeader));
        r[kProgNoByte] = (unsigned char) p;
        for (int i = kProgDumpDataByte; i < kProgDumpSize - 1; ++i)
            r[i] = (unsigned char) ((p * 31 + i * 7 + seed) & 0x7F);
        r[kProgDumpSize - 1] = 0xF7;
    }
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool beginsAsIdentityReply(const Bytes& m)
{
    return m.size() >= sizeof(ucIdentityReplyHead)
           && std::memcmp(m.data(), ucIdentityReplyHead, sizeof(ucIdentityReplyHead)) == 0;
}

void arrive(CMidiSetupComponent& link, const Bytes& m)
{
    link.handleIncomingMidiMessage(nullptr, juce::MidiMessage(m.data(), (int) m.size()));
}

void handleArrived()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

void deliver(CMidiSetupComponent& link, const Bytes& m, int times = 1)
{
    for (int i = 0; i < times; ++i)
        arrive(link, m);
    handleArrived();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gJuce = new juce::ScopedJuceInitialiser_GUI();
    fillBlock(gBlock, 0);
    fillBlock(gTxBlock, 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int state = data[0] % 4;
    const bool whilePortsChange = (data[0] & 4) != 0;
    const int reached = data[1] % kUserProgCount;

    std::vector<Bytes> sent, messages;
    std::vector<int> progress;
    int handOvers = 0;
    bool handledEarly = false;
    LinkStandIn standIn(sent);
    standIn.report = [&](int percent, bool handOver) {
        if (handOver)
            ++handOvers;
        else
            progress.push_back(percent);
    };
    CMidiSetupComponent link;
    // While the ports change, the messages come in as the output opens;
    // until then the link has none.
    standIn.output = [&](const juce::String&, bool open) {
        if (!open || !whilePortsChange)
            return true;
        const size_t sentAtStart = sent.size(), progressAtStart = progress.size();
        const bool connectedAtStart = link.isConnected();
        for (const auto& m : messages)
            arrive(link, m);
        handledEarly = sent.size() != sentAtStart || progress.size() != progressAtStart || handOvers != 0
                       || link.isConnected() != connectedAtStart;
        return true;
    };
    if (!whilePortsChange)
        link.openMIDIPort();

    // Bring the link into its state with messages a real unit sends.
    if (state == 1)
        link.sendDevInqRequest();
    else
    {
        Bytes reply(std::begin(ucIdentityReplyHead), std::end(ucIdentityReplyHead));
        reply.insert(reply.end(), {0x27, 0x00, 0x01, 0x00, 0x03, 0x00, 0xF7});
        deliver(link, reply);
    }
    if (state == 2)
    {
        link.startRxAllProg();
        for (int p = 0; p < reached; ++p)
            arrive(link, dumpOf(gBlock, p));
        handleArrived();
    }
    else if (state == 3)
    {
        link.startTxAllProg(gTxBlock);
        deliver(link, kDataLoadCompleted, reached);
        check((int) progress.size() == reached);
    }
    unsigned char rxBefore[kProgDumpBlockSize];
    std::memcpy(rxBefore, link.getRxProgData(), sizeof(rxBefore));
    const bool connectedBefore = link.isConnected();
    const size_t sentBefore = sent.size();
    progress.clear();

    // The fuzzed messages.
    bool replyStart = false, wholeReply = false;
    size_t pos = 2;
    while (pos < size)
    {
        size_t len = data[pos++];
        if (len > size - pos)
            len = size - pos;
        if (len == 0)
            continue;
        const Bytes m(data + pos, data + pos + len);
        pos += len;
        replyStart = replyStart || beginsAsIdentityReply(m);
        wholeReply = wholeReply || (beginsAsIdentityReply(m) && m.size() == kIdentityReplySize && m.back() == 0xF7);
        messages.push_back(m);
    }
    if (whilePortsChange)
    {
        link.openMIDIPort();
        check(!handledEarly);
        handleArrived();
    }
    else
        for (const auto& m : messages)
            deliver(link, m);

    // The receive buffer: as before, or one complete reception.
    check(handOvers <= 1);
    if (handOvers == 0)
        check(std::memcmp(rxBefore, link.getRxProgData(), sizeof(rxBefore)) == 0);
    else
    {
        check(state == 2);
        for (int p = 0; p < kUserProgCount; ++p)
        {
            const unsigned char* r = link.getRxProgData() + p * kProgDumpSize;
            check(std::memcmp(r, gBlock, kFunctionByte + 1) == 0 && r[kProgNoByte] == p
                  && r[kProgDumpSize - 1] == 0xF7);
            if (p < reached)
                check(std::memcmp(r, gBlock + p * kProgDumpSize, kProgDumpSize) == 0);
        }
    }

    if (!connectedBefore && link.isConnected())
        check(replyStart);
    if (wholeReply)
        check(link.isConnected());

    for (size_t i = 0; i < progress.size(); ++i)
        check(progress[i] >= 1 && progress[i] <= 100 && (i == 0 || progress[i] > progress[i - 1]));

    // A transmission sends the next record for each acknowledgement, and
    // nothing else, to its end; the other states send only dump requests.
    if (state == 3)
    {
        const int taken = reached + (int) progress.size();
        check(taken <= kUserProgCount);
        check(sent.size() - sentBefore == (size_t) (std::min(taken, kUserProgCount - 1) - std::min(reached, kUserProgCount - 1)));
        deliver(link, kDataLoadCompleted, kUserProgCount - taken);
        check(sent.size() - sentBefore == (size_t) (kUserProgCount - 1 - reached));
        for (size_t i = sentBefore; i < sent.size(); ++i)
            check(sent[i] == dumpOf(gTxBlock, reached + 1 + (int) (i - sentBefore)));
    }
    else
    {
        for (size_t i = sentBefore; i < sent.size(); ++i)
            check(sent[i].size() == kProgDumpRequestSize && sent[i][kFunctionByte] == kFuncProgDumpRequest
                  && sent[i][kProgNoByte] <= kUserProgCount - 1);
    }
    return 0;
}
