#pragma once
#include "KsqxJuce.h"
#include "KsqxMessages.h"
#include <memory>
#include <vector>

class ActionManager;

#if JUCE_WINDOWS
 #include "CWinMidiInput.h"
// The framework's WinMM input loses messages (see CWinMidiInput.h): the
// Windows program opens its inputs through its own.
using CSystemMidiInput = CWinMidiInput;
#else
using CSystemMidiInput = juce::MidiInput;
#endif

// The device link (the system-exclusive exchange with the unit) and the MIDI
// setup panel that chooses and opens its ports.
//
// Threads: handleIncomingMidiMessage runs on whatever thread the backend
// delivers on (ALSA's or CoreMIDI's input thread, WinMM's driver callback);
// all else here, and all the link calls, runs on the message thread, which
// assertMessageThread checks. The handler only copies what the exchange acts
// on into m_aArrived, under m_arrivedLock (held for a copy or a swap), and
// posts an update that takes the copies on the message thread in arrival
// order. It never waits for the message thread, whose port operations wait
// for a delivery in progress on every backend (docs/juce7-notes.md): that
// would hang both. Nor does it send: WinMM allows its callback no
// multimedia call.
class CMidiSetupComponent : public juce::Component,
                            public juce::MidiInputCallback,
                            public juce::Button::Listener,
                            public juce::ComboBox::Listener
{
public:
    CMidiSetupComponent();
    ~CMidiSetupComponent() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* combo) override;

    void openMIDIPort();
    void sendDevInqRequest();
    void sendProgDumpRequest(int progNo);
    void sendProgDumpOut(int progNo, unsigned char* record);
    void sendCurrentProg(unsigned char* buffer);

    // Receive: asks for program 0, takes each program in turn and asks for
    // the next, and hands the 100 over at the end.
    void startRxAllProg();
    // Transmit: sends program 0 of the block (a copy of it), and the next one
    // at each data load completed message.
    void startTxAllProg(const unsigned char* block);

    // Whether the unit has answered an identity request since construction.
    bool isConnected() const { return m_bConnected; }
    // The programs of the last reception that completed (a program dump block).
    const unsigned char* getRxProgData() const { return m_ucRxProgData; }

    // The preselected position in a device list: the last name containing
    // "Kestrum QX", else the first; -1 for an empty list.
    static int preselectIndex(const juce::StringArray& names);

    juce::StringArray m_sMidiInDevices;
    juce::StringArray m_sMidiOutDevices;
    ActionManager* m_pActionManager;
    juce::TextButton* m_pOKButton;
    juce::ComboBox* m_pMidiInDeviceCombo;
    juce::ComboBox* m_pMidiOutDeviceCombo;

private:
    //==========================================================================
    // The exchange (CMidiSetupComponent_Exchange.cpp)

    enum class Kind
    {
        Other,
        IdentityReply,
        ProgDump,
        DataLoadCompleted
    };
    static Kind kindOf(const juce::uint8* data, int size);
    void takeArrived();
    void takeProgDump(const juce::uint8* dump);
    void takeDataLoadCompleted();
    void startTransfer();
    void askForProg(int progNo, bool* answerAwaited);
    void sendProg(int progNo, unsigned char* record, bool* answerAwaited);
    void sendSysEx(const unsigned char* bytesBetweenF0AndF7, int count, bool* answerAwaited = nullptr);
    struct Send;
    void putOnWire(const Send& send);

    bool m_bConnected;
    // A reception runs from startRxAllProg until program 99 arrived. It takes
    // only the program it expects next and gathers the programs here, so the
    // receive buffer changes only when all 100 have arrived.
    int m_iRxProgNo; // the program expected next; -1 while none runs
    unsigned char m_ucRxGatherData[kProgDumpBlockSize];
    unsigned char m_ucRxProgData[kProgDumpBlockSize];
    bool m_bTxAllProg;
    int m_iTxProgNo; // the program sent last
    unsigned char m_ucTxProgData[kProgDumpBlockSize];
    // A transfer's message is on the wire of the ports open now and its
    // answer not yet taken (see openMIDIPort).
    bool m_bRxAnswerAwaited;
    bool m_bTxAnswerAwaited;

    // What the handler keeps for the message thread: copies of the messages
    // the exchange acts on, in arrival order, at most kArrivedBytesMax.
    struct Arrived
    {
        Kind kind;
        juce::MidiMessage message;
    };
    juce::CriticalSection m_arrivedLock;
    std::vector<Arrived> m_aArrived;
    int m_iArrivedBytes;
    bool m_bIdentityReplyArrived; // one is in m_aArrived
    // While a new input is open beside the old one, only the old one's
    // deliveries are kept (both may reach the unit); null keeps all.
    juce::MidiInput* m_pOnlySource;

    //==========================================================================
    // The ports (CMidiSetupComponent.cpp)

    void fillDeviceList(juce::ComboBox& combo, bool inputs);
    bool answerAwaited() const;
    void changePortsWhenQuiet();
    void changePorts();
    void setOnlySource(juce::MidiInput* source);
    void openInput(const juce::String& device);
    void closeInput(std::unique_ptr<CSystemMidiInput> port, juce::MidiInput* source);
    void openOutput(const juce::String& device);
    void closeOutput();
    bool hasOutput() const { return m_sMidiOutputId.isNotEmpty(); }

    // The devices behind the list entries, so that a port is opened by the
    // identifier of the entry shown.
    juce::Array<juce::MidiDeviceInfo> m_aMidiInDeviceInfos;
    juce::Array<juce::MidiDeviceInfo> m_aMidiOutDeviceInfos;
    // The open ports and their devices (empty while none is open), and what
    // the open input's deliveries name.
    std::unique_ptr<CSystemMidiInput> m_pMidiInput;
    std::unique_ptr<juce::MidiOutput> m_pMidiOutput;
    juce::String m_sMidiInputId;
    juce::String m_sMidiOutputId;
    juce::MidiInput* m_pInputSource;

    // MIDI Setup's OK replaces the ports only while no answer is awaited
    // (see openMIDIPort); until then what the link sends is held here.
    struct Send
    {
        juce::MidiMessage message;
        bool* answerAwaited; // set once it is on the wire; null: none
    };
    bool m_bPortChangePending;
    std::vector<Send> m_aHeldSends;

    // Calls back on the message thread: the arrived messages, and the port
    // change's timer.
    struct Dispatch : juce::AsyncUpdater, juce::Timer
    {
        explicit Dispatch(CMidiSetupComponent& link) : m_link(link) {}
        ~Dispatch() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { m_link.takeArrived(); }
        void timerCallback() override { m_link.changePorts(); }
        CMidiSetupComponent& m_link;
    };
    Dispatch m_dispatch{*this};

    //==========================================================================
    // What the link reaches outside itself: the system's ports and the
    // command target. The programs link CMidiSetupComponent_Edges.cpp; the
    // test binaries link a stand-in of their own instead.

    static juce::Array<juce::MidiDeviceInfo> availableDevices(bool inputs);
    static bool oneInputPerDevice();
    // Opens and starts the input; returns what its deliveries name (only
    // compared), null when it did not open.
    juce::MidiInput* openInputPort(const juce::String& device);
    // Stops and closes it; no delivery of it runs or starts afterwards.
    void closeInputPort(std::unique_ptr<CSystemMidiInput> port, juce::MidiInput* source);
    bool openOutputPort(const juce::String& device);
    void closeOutputPort();
    void sendToOutput(const juce::MidiMessage& message);
    void reportProgress(int percent);
    void reportHandOver();
    static void assertMessageThread();

    JUCE_DECLARE_NON_COPYABLE(CMidiSetupComponent)
};
