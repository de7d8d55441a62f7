#include "EmulatedUnit.h"
#include "CMidiSetupComponent.h"
#include "KsqxMessages.h"
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// Millisecond clock for the input thread's scheduled end.
std::int64_t nowMs() { return (std::int64_t) juce::Time::getMillisecondCounterHiRes(); }
// Steady-clock nanoseconds for timing turns and handler calls.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Needs more bytes than the function byte's position plus one, the unit header at the front, the
// given function code and an F7 at the end.
bool hasUnitHeader(const EmulatedUnit::Bytes& m, juce::uint8 function)
{
    return m.size() > (size_t) kFunctionByte + 1 && std::equal(std::begin(ucUnitHeader), std::end(ucUnitHeader), m.begin())
           && m[kFunctionByte] == function && m.back() == 0xF7;
}

// A message that asks the unit for an answer, and one of those answers.
bool isQuestion(const EmulatedUnit::Bytes& m)
{
    // A program dump counts as a question because the unit acknowledges it with data load
    // completed.
    return hasUnitHeader(m, kFuncProgDumpRequest) || hasUnitHeader(m, kFuncProgDump);
}
// Each delivered answer lowers the outstanding count in run().
bool isAnswer(const EmulatedUnit::Bytes& m)
{
    return hasUnitHeader(m, kFuncProgDump) || hasUnitHeader(m, kFuncDataLoadCompleted);
}

} // namespace

// The same seed always yields the same 100 programs; every dump fault starts as None.
EmulatedUnit::EmulatedUnit(juce::uint32 programSeed, Backend backend)
    : m_identityReply(standardIdentityReply()), m_dumpFaults(kUserProgCount, DumpFault::None), m_backend(backend)
{
    // Packed data bytes are 7-bit, as on the wire.
    juce::Random random((juce::int64) programSeed);
    for (int p = 0; p < kUserProgCount; ++p)
    {
        juce::uint8 packed[kPackedProgDataSize];
        for (auto& b : packed)
            b = (juce::uint8) random.nextInt(128);
        const auto dump = programDumpMessage(p, packed);
        // m_programs holds the dumps back to back in program order, so program p begins at p *
        // kProgDumpSize.
        m_programs.insert(m_programs.end(), dump.begin(), dump.end());
    }

    // The other device is listed first, which fixes the positions choosePorts looks names up in.
    m_standIn.devices = [](bool) { return juce::Array{otherDevice(), unitDevice()}; };
    m_standIn.oneInputPerDevice = backend == Backend::WinMM;
    m_standIn.openInput = [this](const juce::String& id, CMidiSetupComponent& link) { return openInput(id, link); };
    m_standIn.closeInput = [this](juce::MidiInput* source) { closeInput(source); };
    m_standIn.output = [this](const juce::String& id, bool open) {
        setOutputOpen(id, open);
        return true;
    };
    m_standIn.send = [this](const juce::MidiMessage& m) { takeFromLink(m); };
    // The thread starts last, once every callback it can trigger is set.
    m_thread = std::thread([this] { run(); });
}

EmulatedUnit::~EmulatedUnit()
{
    {
        // m_stop is set under the mutex so run()'s wait predicate cannot miss it before the thread
        // is joined.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

juce::MidiDeviceInfo EmulatedUnit::unitDevice() { return {"Kestrum QX MIDI 1", "emulated-unit"}; }
juce::MidiDeviceInfo EmulatedUnit::otherDevice() { return {"USB MIDI Interface", "emulated-other"}; }

void EmulatedUnit::choosePorts(CMidiSetupComponent& link, const juce::MidiDeviceInfo& input,
                               const juce::MidiDeviceInfo& output)
{
    // The lists show the devices' names, in the order given at construction.
    auto choose = [](juce::ComboBox& combo, const juce::StringArray& names, const juce::MidiDeviceInfo& device) {
        // Combo ids are list index plus one; a name not in the list gives id 0. The notification
        // makes the link react as to a user's choice.
        combo.setSelectedId(names.indexOf(device.name) + 1, juce::sendNotification);
    };
    choose(*link.m_pMidiInDeviceCombo, link.m_sMidiInDevices, input);
    choose(*link.m_pMidiOutDeviceCombo, link.m_sMidiOutDevices, output);
}

//==============================================================================
// Knobs

void EmulatedUnit::setReplyDelay(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replyDelay = milliseconds;
}

void EmulatedUnit::setIdentityReply(const Bytes& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identityReply = reply;
}

EmulatedUnit::Bytes EmulatedUnit::standardIdentityReply()
{
    // Two member-code and four revision bytes of the unit's after the head.
    const juce::uint8 tail[] = {0x27, 0x00, 0x01, 0x00, 0x03, 0x00, 0xF7};
    // The inner copy returns the end of the head, where the seven tail bytes go.
    Bytes reply(kIdentityReplySize);
    std::copy(std::begin(tail), std::end(tail),
              std::copy(std::begin(ucIdentityReplyHead), std::end(ucIdentityReplyHead), reply.begin()));
    return reply;
}

void EmulatedUnit::goSilentAfter(int answered)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once m_answered reaches this count, further answers are held; -1 turns it off.
    m_silentAfter = answered;
}

void EmulatedUnit::holdAnswerFor(int progNo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each entry holds back the answer to one question for that program number, then is used up.
    m_holdFor.push_back(progNo);
}

void EmulatedUnit::answerAtNextPortChange()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The next port close releases whatever is held by then.
    m_answerAtPortChange = true;
}

void EmulatedUnit::setAlsoOnOtherDevice(bool alsoThere) { m_alsoOnOther = alsoThere; }

void EmulatedUnit::goAwayAndComeBack()
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    std::lock_guard<std::mutex> stateLock(m_mutex);
    // Ports on the unit's device stay listed but are marked dead, so deliver() and takeFromLink()
    // skip them; ports of the other device keep their state.
    for (auto* ports : {&m_inputs, &m_outputs})
        for (auto& port : *ports)
            port.alive = port.alive && port.device != unitDevice().identifier;
    // Switched off, it forgot what it was about to answer.
    m_held.clear();
    m_holdFor.clear();
    m_outstanding = 0;
}

void EmulatedUnit::loseHeldAnswers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Held answers had been counted as outstanding; the subtraction is clamped, so 3 outstanding
    // with 5 held gives 0.
    m_outstanding = std::max(0, m_outstanding - (int) m_held.size());
    m_held.clear();
}

void EmulatedUnit::answerLate()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Lifts the silence and the port-change release, then queues held answers as unit
        // messages, which run() delivers unchanged and without the reply delay.
        m_silentAfter = -1;
        m_answerAtPortChange = false;
        for (auto& m : m_held)
            m_queue.push_back({false, std::move(m)});
        m_held.clear();
    }
    m_wake.notify_all();
}

void EmulatedUnit::setDumpFault(int progNo, DumpFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fault shapes every later answer to a request for that program.
    m_dumpFaults[(size_t) progNo] = fault;
}

void EmulatedUnit::setNoiseBetween(bool noise)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noise = noise;
}

void EmulatedUnit::inject(const Bytes& message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Queued as not from the link, so it goes out as given, without answer() or delay.
        m_queue.push_back({false, message});
    }
    m_wake.notify_all();
}

void EmulatedUnit::startFlood(const std::vector<Bytes>& pattern)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // run() sends the pattern round robin whenever the queue is empty; m_floodNext restarts it
        // at its first message.
        m_flood = pattern;
        m_floodNext = 0;
    }
    m_wake.notify_all();
}

void EmulatedUnit::stopFlood()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flood.clear();
}

//==============================================================================
// State

EmulatedUnit::Bytes EmulatedUnit::programDump(int progNo) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The stored dump of one program, taken as a copy under the lock.
    const auto from = m_programs.begin() + progNo * kProgDumpSize;
    return Bytes(from, from + kProgDumpSize);
}

EmulatedUnit::Bytes EmulatedUnit::programBlock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_programs;
}

EmulatedUnit::Bytes EmulatedUnit::currentProgram() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentProgram;
}

std::vector<EmulatedUnit::Bytes> EmulatedUnit::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<int> EmulatedUnit::sentProgNos(unsigned char function) const
{
    std::vector<int> numbers;
    // Works on a copy from received(), so the lock is not held while filtering; messages too short
    // to hold a program number are skipped.
    for (const auto& m : received())
        if (m.size() > (size_t) kProgNoByte && m[kFunctionByte] == function)
            numbers.push_back(m[kProgNoByte]);
    return numbers;
}

int EmulatedUnit::unheardCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unheard;
}

int EmulatedUnit::mostOutstanding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mostOutstanding;
}

int EmulatedUnit::inputOpenings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputOpenings;
}

std::vector<juce::String> EmulatedUnit::openInputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputsSeen;
}

int EmulatedUnit::heldCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (int) m_held.size();
}

bool EmulatedUnit::idle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_busy stays set from popping an item until its answers are delivered, so an item in flight
    // still counts as work.
    return m_queue.empty() && !m_busy;
}

EmulatedUnit::Bytes EmulatedUnit::dataLoadCompleted()
{
    return Bytes(std::begin(ucDataLoadCompleted), std::end(ucDataLoadCompleted));
}

EmulatedUnit::Bytes EmulatedUnit::programDumpMessage(int progNo, const juce::uint8* packed37)
{
    // Starting from all F7 leaves the terminator in place once header, number and packed data are
    // copied over the rest.
    Bytes m(kProgDumpSize, 0xF7);
    std::copy(std::begin(ucProgDumpHeader), std::end(ucProgDumpHeader), m.begin());
    m[kProgNoByte] = (juce::uint8) progNo;
    std::copy(packed37, packed37 + kPackedProgDataSize, m.begin() + kProgDumpDataByte);
    return m;
}

EmulatedUnit::Bytes EmulatedUnit::toBytes(const juce::MidiMessage& message)
{
    return Bytes(message.getRawData(), message.getRawData() + message.getRawDataSize());
}

//==============================================================================
// The unit's work

// Called on whatever thread the link sends from; the answer comes later from
// the unit's own thread.
void EmulatedUnit::takeFromLink(const juce::MidiMessage& message)
{
    // Counts sends made from inside a delivery on the unit's own thread, that is, a handler
    // sending before it returns.
    if ((int) ::syscall(SYS_gettid) == m_threadId)
        ++m_sendsFromDeliveries;
    // exchange(0) reads and clears the time of the last answer, so only the first send after each
    // answer closes a turn.
    if (const auto since = m_answerDeliveredAtNs.exchange(0); since != 0)
    {
        m_turnNanoseconds += nowNs() - since;
        ++m_turns;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without a live output that reaches the unit, the message is counted as unheard and
        // dropped unrecorded.
        const bool heard = std::any_of(m_outputs.begin(), m_outputs.end(),
                                       [this](const Port& o) { return o.alive && reaches(o.device); });
        if (!heard)
        {
            ++m_unheard;
            return;
        }
        m_received.push_back(toBytes(message));
        if (isQuestion(m_received.back()))
            m_mostOutstanding = std::max(m_mostOutstanding, ++m_outstanding);
        m_queue.push_back({true, m_received.back()});
    }
    m_wake.notify_all();
}

void EmulatedUnit::beforePortOperation(bool output, bool closing)
{
    // Snapshot so the wait below can see a new delivery start.
    const int started = m_deliveriesStarted;
    bool flooding;
    bool answering = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        flooding = !m_flood.empty();
        // Releases held answers just once, and only on a close while something is held.
        if (closing && m_answerAtPortChange && !m_held.empty())
        {
            for (auto& m : m_held)
                m_queue.push_back({false, std::move(m)});
            m_held.clear();
            m_answerAtPortChange = false;
            answering = true;
        }
    }
    if (answering)
        m_wake.notify_all();
    // When a flood meets an output change, or answers were just released, waits up to 1000 ms
    // until a delivery starts, so the port operation below blocks on m_portMutex while a handler
    // is running.
    if (((flooding && output) || answering) && m_openInputCount > 0 && deliveringThreadAlive())
        for (int i = 0; i < 1000 && m_deliveriesStarted == started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

juce::MidiInput* EmulatedUnit::openInput(const juce::String& identifier, CMidiSetupComponent& link)
{
    beforePortOperation(false, false);
    std::lock_guard<std::mutex> lock(m_portMutex);
    // Counts an open of an input whose device already has one open.
    if (m_backend == Backend::WinMM
        && std::any_of(m_inputs.begin(), m_inputs.end(), [&](const Port& i) { return i.device == identifier; }))
        ++m_secondOpens;
    // A distinct token per open, used to find the port again in closeInput.
    auto* source = reinterpret_cast<juce::MidiInput*>(++m_nextSource << 4);
    m_inputs.push_back({identifier, true, source, &link});
    // Starting the thread again does nothing while the old one still runs.
    if (m_inputs.size() == 1 && !deliveringThreadAlive())
    {
        m_threadEnding = false;
        m_threadStarted = true;
    }
    inputsChanged();
    {
        std::lock_guard<std::mutex> stateLock(m_mutex);
        ++m_inputOpenings;
    }
    return source;
}

void EmulatedUnit::closeInput(juce::MidiInput* source)
{
    beforePortOperation(false, true);
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_inputs.erase(std::remove_if(m_inputs.begin(), m_inputs.end(), [&](const Port& i) { return i.source == source; }),
                   m_inputs.end());
    // On Alsa, closing the last input lets the thread keep delivering for kInputThreadExitMs, then
    // it ends.
    if (m_backend == Backend::Alsa && m_inputs.empty() && deliveringThreadAlive() && !m_threadEnding)
    {
        m_threadEndsAtMs = nowMs() + kInputThreadExitMs;
        m_threadEnding = true;
    }
    inputsChanged();
}

void EmulatedUnit::inputsChanged()
{
    // The count is kept for beforePortOperation and inputDeaf; the name list backs openInputs().
    m_openInputCount = (int) m_inputs.size();
    std::lock_guard<std::mutex> stateLock(m_mutex);
    m_inputsSeen.clear();
    for (const auto& i : m_inputs)
        m_inputsSeen.push_back(i.device);
}

void EmulatedUnit::setOutputOpen(const juce::String& identifier, bool open)
{
    beforePortOperation(true, !open);
    // Opening or deleting an output waits for the delivery in progress too.
    std::lock_guard<std::mutex> lock(m_portMutex);
    std::lock_guard<std::mutex> stateLock(m_mutex);
    // Closing removes only the first output with that identifier.
    if (open)
        m_outputs.push_back({identifier});
    else if (const auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                                          [&](const Port& o) { return o.device == identifier; });
             it != m_outputs.end())
        m_outputs.erase(it);
}

bool EmulatedUnit::reaches(const juce::String& identifier) const
{
    // With m_alsoOnOther, the other device also counts as a route to the unit.
    return identifier == unitDevice().identifier || (m_alsoOnOther && identifier == otherDevice().identifier);
}

bool EmulatedUnit::deliveringThreadAlive() const
{
    if (m_backend == Backend::WinMM)
        return true; // the driver's, which lives as long as the device
    // Alive from its start until an ending has been scheduled and its time has passed.
    return m_threadStarted && !(m_threadEnding && nowMs() >= m_threadEndsAtMs);
}

// Inputs are open but nothing delivers to them.
bool EmulatedUnit::inputDeaf() const { return m_openInputCount > 0 && !deliveringThreadAlive(); }

std::vector<EmulatedUnit::Bytes> EmulatedUnit::answer(const Bytes& m)
{
    std::vector<Bytes> answers;
    if (m == Bytes(std::begin(ucDevInqRequest), std::end(ucDevInqRequest)))
    {
        // Whatever reply is set now, which setIdentityReply can change.
        answers.push_back(m_identityReply);
    }
    else if (hasUnitHeader(m, kFuncProgDumpRequest) && m.size() == kProgDumpRequestSize && m[kProgNoByte] < kUserProgCount)
    {
        const int p = m[kProgNoByte];
        auto dump = Bytes(m_programs.begin() + p * kProgDumpSize, m_programs.begin() + (p + 1) * kProgDumpSize);
        // Truncated keeps 40 bytes and adds F7, 41 in all; OverLong puts a 0x00 before the F7;
        // Unterminated replaces the F7 with 0x00; Duplicated sends the dump twice.
        switch (m_dumpFaults[(size_t) p])
        {
        case DumpFault::None: answers.push_back(dump); break;
        case DumpFault::Truncated:
            dump.resize(40);
            dump.push_back(0xF7);
            answers.push_back(dump);
            break;
        case DumpFault::OverLong:
            dump.insert(dump.end() - 1, 0x00);
            answers.push_back(dump);
            break;
        case DumpFault::Unterminated:
            dump.back() = 0x00;
            answers.push_back(dump);
            break;
        case DumpFault::Duplicated:
            answers.push_back(dump);
            answers.push_back(dump);
            break;
        }
    }
    else if (hasUnitHeader(m, kFuncProgDump) && m.size() == kProgDumpSize && m[kProgNoByte] < kUserProgCount)
    {
        // Stores the dump in its program's slot and acknowledges it.
        std::copy(m.begin(), m.end(), m_programs.begin() + m[kProgNoByte] * kProgDumpSize);
        answers.push_back(dataLoadCompleted());
    }
    else if (hasUnitHeader(m, kFuncCurProgDump) && m.size() == kCurProgDumpSize)
    {
        // Keeps only the data bytes, without header and F7; no answer is sent.
        m_currentProgram.assign(m.begin() + kCurProgDumpDataByte, m.end() - 1);
    }
    // Unmatched messages get nothing and do not count toward m_answered.
    if (answers.empty())
        return answers;

    // Only questions can be held; the first matching entry is used up and the answers wait in
    // m_held.
    const auto holdFor =
        isQuestion(m) ? std::find(m_holdFor.begin(), m_holdFor.end(), (int) m[kProgNoByte]) : m_holdFor.end();
    if (holdFor != m_holdFor.end())
    {
        m_holdFor.erase(holdFor);
        m_held.insert(m_held.end(), answers.begin(), answers.end());
        return {};
    }
    if (m_silentAfter >= 0 && m_answered >= m_silentAfter)
    {
        m_held.insert(m_held.end(), answers.begin(), answers.end());
        return {};
    }
    // Counts answered messages, not answers; a duplicated dump counts once.
    ++m_answered;
    if (m_noise)
        answers.insert(answers.begin(), {{0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x64}, {0x80, 0x3C, 0x00}});
    return answers;
}

void EmulatedUnit::run()
{
    m_threadId = (int) ::syscall(SYS_gettid);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        // m_stop is checked first, so queued items are dropped at destruction.
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty() || !m_flood.empty(); });
        if (m_stop)
            return;
        // Queued items go before the flood.
        if (m_queue.empty())
        {
            const Bytes next = m_flood[m_floodNext++ % m_flood.size()];
            // Unlocked during delivery so a handler that sends at once can enter takeFromLink,
            // which locks m_mutex.
            lock.unlock();
            deliver(next);
            lock.lock();
            continue;
        }
        const Item item = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        const auto answers = item.fromLink ? answer(item.message) : std::vector<Bytes>{item.message};
        // Only answers to link messages wait; the delay comes before each answer in turn.
        const int delay = item.fromLink ? m_replyDelay : 0;
        lock.unlock();
        for (const auto& a : answers)
        {
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            const bool isAnAnswer = isAnswer(a);
            if (isAnAnswer)
            {
                lock.lock();
                // Lowered before delivery, so a request the handler sends in reply counts against
                // a count already reduced.
                m_outstanding = std::max(0, m_outstanding - 1);
                lock.unlock();
            }
            // Set just before delivering, so a turn spans from the answer's delivery to the link's
            // next send.
            if (isAnAnswer)
                m_answerDeliveredAtNs = nowNs();
            deliver(a);
            if (isAnAnswer)
                ++m_answersDelivered;
        }
        lock.lock();
        m_busy = false;
    }
}

// To every open input of a device the unit is on, one after the other; the
// inputs cannot change meanwhile, since every port operation waits here.
void EmulatedUnit::deliver(const Bytes& message)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    // With no delivering thread the message is lost, as by a deaf input.
    if (!deliveringThreadAlive())
        return;
    const juce::MidiMessage midi(message.data(), (int) message.size());
    for (const auto& input : m_inputs)
    {
        // With m_alsoOnOther, inputs on both devices receive the message.
        if (!input.alive || !reaches(input.device))
            continue;
        m_deliveryInProgress = true;
        // beforePortOperation watches this counter to see a delivery begin.
        ++m_deliveriesStarted;
        const auto start = std::chrono::steady_clock::now();
        input.link->handleIncomingMidiMessage(input.source, midi);
        // Time spent in the handler adds up across deliveries.
        m_handlerNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        m_deliveryInProgress = false;
        ++m_deliveriesReturned;
    }
}
