// What the device link reaches outside itself in the programs: the system's
// MIDI ports through the framework (on Windows the inputs through
// CWinMidiInput), and the command target. The programs link this file; the
// test binaries link a stand-in instead (tests/support/LinkStandIn.cpp).
#include "CMidiSetupComponent.h"
#include "ActionManager.h"

juce::Array<juce::MidiDeviceInfo> CMidiSetupComponent::availableDevices(bool inputs)
{
    return inputs ? juce::MidiInput::getAvailableDevices() : juce::MidiOutput::getAvailableDevices();
}

// A WinMM input device can be open only once at a time.
bool CMidiSetupComponent::oneInputPerDevice()
{
#if JUCE_WINDOWS
    return true;
#else
    return false;
#endif
}

juce::MidiInput* CMidiSetupComponent::openInputPort(const juce::String& device)
{
#if JUCE_WINDOWS
    m_pMidiInput = CWinMidiInput::openDevice(device, this); // opened and started
    return m_pMidiInput != nullptr ? m_pMidiInput->source() : nullptr;
#else
    m_pMidiInput = juce::MidiInput::openDevice(device, this);
    if (m_pMidiInput == nullptr)
        return nullptr;
    m_pMidiInput->start();
    return m_pMidiInput.get();
#endif
}

void CMidiSetupComponent::closeInputPort(std::unique_ptr<CSystemMidiInput> port, juce::MidiInput*)
{
#if !JUCE_WINDOWS
    if (port != nullptr)
        port->stop();
#endif
}

bool CMidiSetupComponent::openOutputPort(const juce::String& device)
{
    m_pMidiOutput = juce::MidiOutput::openDevice(device);
    return m_pMidiOutput != nullptr;
}

void CMidiSetupComponent::closeOutputPort() { m_pMidiOutput.reset(); }

void CMidiSetupComponent::sendToOutput(const juce::MidiMessage& message) { m_pMidiOutput->sendMessageNow(message); }

void CMidiSetupComponent::reportProgress(int percent)
{
    if (m_pActionManager != nullptr)
        m_pActionManager->updateProgress(percent);
}

void CMidiSetupComponent::reportHandOver()
{
    if (m_pActionManager != nullptr)
        m_pActionManager->setReqID_RxFinish();
}

void CMidiSetupComponent::assertMessageThread() { JUCE_ASSERT_MESSAGE_THREAD }
