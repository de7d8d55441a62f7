#include "CMidiSetupComponent.h"
#include "CPanelLook.h"
#include <utility>

namespace
{
// How long MIDI Setup's OK waits for an answer already asked for before it
// replaces the ports anyway (a unit that went away never answers).
constexpr int kQuietWaitMs = 2000;

const juce::Colour kTextColour = juce::Colours::black;
const juce::Justification kTextJustification(33); // centred vertically, left-aligned
} // namespace

CMidiSetupComponent::CMidiSetupComponent()
    : m_pActionManager(nullptr), m_pOKButton(nullptr), m_pMidiInDeviceCombo(nullptr),
      m_pMidiOutDeviceCombo(nullptr), m_bConnected(false), m_iRxProgNo(-1), m_ucRxGatherData(), m_ucRxProgData(),
      m_bTxAllProg(false), m_iTxProgNo(0), m_ucTxProgData(), m_bRxAnswerAwaited(false), m_bTxAnswerAwaited(false),
      m_iArrivedBytes(0), m_bIdentityReplyArrived(false), m_pOnlySource(nullptr), m_pInputSource(nullptr), m_bPortChangePending(false)
{
    m_pOKButton = CPanelLook::makeButton(*this, *this, "OK");

    auto makeDeviceList = [this](const juce::String& name) {
        auto* combo = new juce::ComboBox(name);
        addAndMakeVisible(combo);
        combo->setEditableText(false);
        combo->setJustificationType(kTextJustification);
        combo->setTextWhenNothingSelected(juce::String());
        combo->setTextWhenNoChoicesAvailable("(no choices)");
        combo->addListener(this);
        return combo;
    };
    m_pMidiInDeviceCombo = makeDeviceList("MidiInDevice");
    m_pMidiOutDeviceCombo = makeDeviceList("MidiOutDevice");

    setSize(320, 170);
    fillDeviceList(*m_pMidiInDeviceCombo, true);
    fillDeviceList(*m_pMidiOutDeviceCombo, false);
}

void CMidiSetupComponent::fillDeviceList(juce::ComboBox& combo, bool inputs)
{
    auto& infos = inputs ? m_aMidiInDeviceInfos : m_aMidiOutDeviceInfos;
    auto& names = inputs ? m_sMidiInDevices : m_sMidiOutDevices;
    infos = availableDevices(inputs);
    for (int i = 0; i < infos.size(); ++i)
    {
        names.add(infos[i].name);
        combo.addItem(infos[i].name, i + 1);
    }
    const int preselected = preselectIndex(names);
    if (preselected >= 0)
        combo.setSelectedId(preselected + 1, juce::sendNotification);
}

CMidiSetupComponent::~CMidiSetupComponent()
{
    // Once the input is closed nothing is delivered any more, so the
    // dispatcher (and with it any update still pending) can go.
    m_dispatch.stopTimer();
    closeInput(std::move(m_pMidiInput), m_pInputSource);
    closeOutput();
    m_dispatch.cancelPendingUpdate();

    delete m_pOKButton;
    m_pOKButton = nullptr;
    delete m_pMidiInDeviceCombo;
    m_pMidiInDeviceCombo = nullptr;
    delete m_pMidiOutDeviceCombo;
    m_pMidiOutDeviceCombo = nullptr;
}

int CMidiSetupComponent::preselectIndex(const juce::StringArray& names)
{
    int index = names.isEmpty() ? -1 : 0;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].contains("Kestrum QX"))
            index = i;
    return index;
}

//==============================================================================
// Panel

void CMidiSetupComponent::paint(juce::Graphics& g)
{
    CPanelLook::paintBackground(g, juce::Colour(0xffd8d8d8), 320, 170, {176.0f, 80.0f}, 5, {288.0f, 136.0f},
                                {264.0f, 112.0f});

    g.setColour(kTextColour);
    g.setFont(juce::Font("Arial", 13.0f, juce::Font::plain));
    g.drawText("MIDI In :", 24, 46, 56, 24, kTextJustification, true);

    g.setFont(juce::Font(13.0f, juce::Font::plain));
    g.drawText("MIDI Out:", 24, 80, 56, 24, kTextJustification, true);

    g.setFont(juce::Font("Arial", 15.0f, juce::Font::bold));
    g.drawText("MIDI Setup", 24, 14, 72, 24, kTextJustification, true);
}

bool CMidiSetupComponent::keyPressed(const juce::KeyPress&) { return false; }

void CMidiSetupComponent::resized()
{
    m_pOKButton->setBounds(114, 124, 96, 24);
    m_pMidiInDeviceCombo->setBounds(88, 48, 208, 20);
    m_pMidiOutDeviceCombo->setBounds(88, 82, 208, 20);
}

void CMidiSetupComponent::buttonClicked(juce::Button* button)
{
    if (button != m_pOKButton)
        return;
    juce::Desktop::getInstance().getAnimator().fadeOut(this, 100);
    openMIDIPort();
    sendDevInqRequest();
}

void CMidiSetupComponent::comboBoxChanged(juce::ComboBox*) {}

//==============================================================================
// Ports

// Every OK opens both ports afresh, also with the choice unchanged: that is
// how a user reconnects a unit that went away and came back (its connection
// on the old input is gone although its identifier is the same). So that
// nothing of a running transfer is lost or doubled meanwhile, the ports are
// replaced only while no answer is awaited: while one is, the change waits
// for it (at most kQuietWaitMs), and what the link sends meanwhile, the
// transfer's next message included, is held and then sent on the new output.
// An answer is awaited from the moment its message is on the wire until it
// is taken, the ports are replaced or a new transfer starts, so a transfer
// that stopped holds back neither a later OK nor a new transfer.
//
// The new input is opened and started before the old one is closed, so an
// input is open throughout: the ALSA client's one input thread, which
// closing the last input asks to end, never stops (an input started before
// it has ended would stay deaf for good). While both are open only the old
// one's deliveries are kept, since both may reach the unit. A WinMM device
// takes one input at a time, so there the input of an unchanged device is
// closed before it is opened again.
void CMidiSetupComponent::openMIDIPort()
{
    assertMessageThread();
    // A change under way takes the choice as it is when it opens the ports.
    if (m_bPortChangePending)
        return;
    m_bPortChangePending = true;
    if (answerAwaited())
        m_dispatch.startTimer(kQuietWaitMs);
    else
        changePorts();
}

bool CMidiSetupComponent::answerAwaited() const { return m_bRxAnswerAwaited || m_bTxAnswerAwaited; }

void CMidiSetupComponent::changePortsWhenQuiet()
{
    if (m_bPortChangePending && !answerAwaited())
        changePorts();
}

namespace
{
// A port is opened by the identifier of the entry shown, so a device list
// that changed since construction cannot open another device.
juce::String selectedDevice(const juce::ComboBox& combo, const juce::Array<juce::MidiDeviceInfo>& infos)
{
    const int pos = combo.getSelectedId() - 1;
    return juce::isPositiveAndBelow(pos, infos.size()) ? infos[pos].identifier : juce::String();
}
} // namespace

void CMidiSetupComponent::changePorts()
{
    m_dispatch.stopTimer();
    const juce::String inputId = selectedDevice(*m_pMidiInDeviceCombo, m_aMidiInDeviceInfos);
    auto oldPort = std::move(m_pMidiInput);
    const juce::String oldInputId = std::exchange(m_sMidiInputId, juce::String());
    juce::MidiInput* const oldSource = std::exchange(m_pInputSource, nullptr);
    if (oneInputPerDevice() && inputId == oldInputId)
    {
        closeInput(std::move(oldPort), oldSource);
        openInput(inputId);
    }
    else
    {
        setOnlySource(oldSource);
        openInput(inputId);
        closeInput(std::move(oldPort), oldSource);
        setOnlySource(nullptr);
    }
    closeOutput();
    openOutput(selectedDevice(*m_pMidiOutDeviceCombo, m_aMidiOutDeviceInfos));

    // Nothing asked for on the old ports is waited for again.
    m_bRxAnswerAwaited = m_bTxAnswerAwaited = false;
    m_bPortChangePending = false;
    std::vector<Send> held;
    held.swap(m_aHeldSends);
    for (const auto& send : held)
        putOnWire(send);
}

void CMidiSetupComponent::setOnlySource(juce::MidiInput* source)
{
    const juce::ScopedLock sl(m_arrivedLock);
    m_pOnlySource = source;
}

void CMidiSetupComponent::openInput(const juce::String& device)
{
    if (device.isEmpty())
        return;
    m_pInputSource = openInputPort(device);
    if (m_pInputSource != nullptr)
        m_sMidiInputId = device;
}

void CMidiSetupComponent::closeInput(std::unique_ptr<CSystemMidiInput> port, juce::MidiInput* source)
{
    if (source != nullptr)
        closeInputPort(std::move(port), source);
}

void CMidiSetupComponent::openOutput(const juce::String& device)
{
    if (device.isNotEmpty() && openOutputPort(device))
        m_sMidiOutputId = device;
}

void CMidiSetupComponent::closeOutput()
{
    if (hasOutput())
        closeOutputPort();
    m_sMidiOutputId = juce::String();
}
