// The system-exclusive exchange with the unit: what arrives, what the link
// does with each kind of message and what it sends next (threads: see the
// header).
#include "CMidiSetupComponent.h"
#include <cstring>
#include <utility>

namespace
{
// What the handler keeps for the message thread at most. Only the unit's
// messages fill it, and a transfer has one answer outstanding at a time.
constexpr int kArrivedBytesMax = 64 * 1024;

constexpr int kLastProgNo = kUserProgCount - 1;

bool startsWith(const juce::uint8* data, int size, const unsigned char* head, int count)
{
    return size >= count && std::memcmp(data, head, (size_t) count) == 0;
}
} // namespace

//==============================================================================
// On the delivering thread

void CMidiSetupComponent::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    const Kind kind = kindOf(message.getRawData(), size);
    if (kind == Kind::Other)
        return;
    {
        const juce::ScopedLock sl(m_arrivedLock);
        if ((m_pOnlySource != nullptr && source != m_pOnlySource) || m_iArrivedBytes + size > kArrivedBytesMax)
            return;
        // One identity reply waiting is as good as many.
        if (kind == Kind::IdentityReply && std::exchange(m_bIdentityReplyArrived, true))
            return;
        m_aArrived.push_back({kind, message});
        m_iArrivedBytes += size;
    }
    m_dispatch.triggerAsyncUpdate();
}

// data/size: the whole message as on the wire. A dump is taken only whole; a
// data load completed message is tested no further than its function, and
// an identity reply no further than its family code.
CMidiSetupComponent::Kind CMidiSetupComponent::kindOf(const juce::uint8* data, int size)
{
    if (startsWith(data, size, ucIdentityReplyHead, (int) sizeof(ucIdentityReplyHead)))
        return Kind::IdentityReply;
    if (!startsWith(data, size, ucUnitHeader, (int) sizeof(ucUnitHeader)) || size <= kFunctionByte)
        return Kind::Other;
    switch (data[kFunctionByte])
    {
    case kFuncProgDump:
        return size == kProgDumpSize && data[kProgDumpSize - 1] == 0xF7 ? Kind::ProgDump : Kind::Other;
    case kFuncDataLoadCompleted:
        return Kind::DataLoadCompleted;
    default:
        return Kind::Other;
    }
}

//==============================================================================
// On the message thread

void CMidiSetupComponent::takeArrived()
{
    std::vector<Arrived> arrived;
    {
        const juce::ScopedLock sl(m_arrivedLock);
        arrived.swap(m_aArrived);
        m_iArrivedBytes = 0;
        m_bIdentityReplyArrived = false;
    }
    for (const auto& a : arrived)
    {
        switch (a.kind)
        {
        case Kind::IdentityReply:
            m_bConnected = true;
            break;
        case Kind::ProgDump:
            takeProgDump(a.message.getRawData());
            break;
        case Kind::DataLoadCompleted:
            takeDataLoadCompleted();
            break;
        case Kind::Other:
            break;
        }
        // A port change that waited for this answer comes before the next one.
        changePortsWhenQuiet();
    }
}

// Only the program the running reception expects next is taken.
void CMidiSetupComponent::takeProgDump(const juce::uint8* dump)
{
    const int progNo = dump[kProgNoByte];
    if (progNo != m_iRxProgNo)
        return;
    m_bRxAnswerAwaited = false;
    std::memcpy(m_ucRxGatherData + kProgDumpSize * progNo, dump, (size_t) kProgDumpSize);
    reportProgress(progNo + 1);
    if (progNo < kLastProgNo)
    {
        m_iRxProgNo = progNo + 1;
        askForProg(m_iRxProgNo, &m_bRxAnswerAwaited);
        return;
    }
    m_iRxProgNo = -1;
    std::memcpy(m_ucRxProgData, m_ucRxGatherData, sizeof(m_ucRxProgData));
    reportHandOver();
}

void CMidiSetupComponent::takeDataLoadCompleted()
{
    if (!m_bTxAllProg)
        return;
    m_bTxAnswerAwaited = false;
    ++m_iTxProgNo;
    reportProgress(m_iTxProgNo);
    if (m_iTxProgNo <= kLastProgNo)
        sendProg(m_iTxProgNo, m_ucTxProgData + kProgDumpSize * m_iTxProgNo, &m_bTxAnswerAwaited);
    else
        m_bTxAllProg = false;
}

void CMidiSetupComponent::startRxAllProg()
{
    startTransfer();
    m_iRxProgNo = 0;
    askForProg(0, &m_bRxAnswerAwaited);
}

void CMidiSetupComponent::startTxAllProg(const unsigned char* block)
{
    startTransfer();
    std::memcpy(m_ucTxProgData, block, sizeof(m_ucTxProgData));
    m_bTxAllProg = true;
    m_iTxProgNo = 0;
    sendProg(0, m_ucTxProgData, &m_bTxAnswerAwaited);
}

// Each transfer starts afresh: nothing asked for before it is awaited any
// more (a late answer still continues its transfer), so a port change that
// waited goes ahead before the transfer's first message.
void CMidiSetupComponent::startTransfer()
{
    assertMessageThread();
    m_bRxAnswerAwaited = m_bTxAnswerAwaited = false;
    changePortsWhenQuiet();
}

//==============================================================================
// Sending

void CMidiSetupComponent::sendDevInqRequest() { sendSysEx(ucDevInqRequest + 1, (int) sizeof(ucDevInqRequest) - 2); }

void CMidiSetupComponent::sendProgDumpRequest(int progNo) { askForProg(progNo, nullptr); }

void CMidiSetupComponent::sendProgDumpOut(int progNo, unsigned char* record) { sendProg(progNo, record, nullptr); }

void CMidiSetupComponent::sendCurrentProg(unsigned char* buffer) { sendSysEx(buffer + 1, kCurProgDumpSize - 2); }

void CMidiSetupComponent::askForProg(int progNo, bool* answerAwaited)
{
    unsigned char request[kProgDumpRequestSize];
    std::memcpy(request, ucProgDumpRequestHeader, sizeof(ucProgDumpRequestHeader));
    request[kProgNoByte] = (unsigned char) (progNo & 0xFF);
    request[kProgDumpRequestSize - 1] = 0xF7;
    sendSysEx(request + 1, kProgDumpRequestSize - 2, answerAwaited);
}

// The program number goes into the caller's record, only when it is sent.
void CMidiSetupComponent::sendProg(int progNo, unsigned char* record, bool* answerAwaited)
{
    if (!hasOutput())
        return;
    record[kProgNoByte] = (unsigned char) (progNo & 0xFF);
    sendSysEx(record + 1, kProgDumpSize - 2, answerAwaited);
}

void CMidiSetupComponent::sendSysEx(const unsigned char* bytesBetweenF0AndF7, int count, bool* answerAwaited)
{
    assertMessageThread();
    if (!hasOutput())
        return;
    Send send{juce::MidiMessage::createSysExMessage(bytesBetweenF0AndF7, count), answerAwaited};
    if (m_bPortChangePending)
        m_aHeldSends.push_back(std::move(send));
    else
        putOnWire(send);
}

void CMidiSetupComponent::putOnWire(const Send& send)
{
    if (!hasOutput())
        return;
    sendToOutput(send.message);
    if (send.answerAwaited != nullptr)
        *send.answerAwaited = true;
}
