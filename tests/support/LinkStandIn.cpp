// The device link's edges in the test binaries: each goes to the stand-in in
// use (see LinkStandIn.h).
#include "LinkStandIn.h"
#include "ActionManager.h"
#include "CMidiSetupComponent.h"
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{
LinkStandIn* gCurrent = nullptr;
}

LinkStandIn::LinkStandIn() : m_previous(std::exchange(gCurrent, this)) {}
LinkStandIn::~LinkStandIn() { gCurrent = m_previous; }
LinkStandIn::LinkStandIn(std::vector<std::vector<juce::uint8>>& wire) : LinkStandIn()
{
    devices = [](bool inputs) {
        return inputs ? juce::Array<juce::MidiDeviceInfo>() : juce::Array{juce::MidiDeviceInfo("Recorder", "recorder")};
    };
    send = [&wire](const juce::MidiMessage& m) { wire.emplace_back(m.getRawData(), m.getRawData() + m.getRawDataSize()); };
}

juce::Array<juce::MidiDeviceInfo> CMidiSetupComponent::availableDevices(bool inputs)
{
    return gCurrent != nullptr && gCurrent->devices ? gCurrent->devices(inputs) : juce::Array<juce::MidiDeviceInfo>();
}

bool CMidiSetupComponent::oneInputPerDevice() { return gCurrent != nullptr && gCurrent->oneInputPerDevice; }

juce::MidiInput* CMidiSetupComponent::openInputPort(const juce::String& device)
{
    return gCurrent != nullptr && gCurrent->openInput ? gCurrent->openInput(device, *this) : nullptr;
}

void CMidiSetupComponent::closeInputPort(std::unique_ptr<CSystemMidiInput>, juce::MidiInput* source)
{
    if (gCurrent != nullptr && gCurrent->closeInput)
        gCurrent->closeInput(source);
}

bool CMidiSetupComponent::openOutputPort(const juce::String& device)
{
    return gCurrent != nullptr && (!gCurrent->output || gCurrent->output(device, true));
}

void CMidiSetupComponent::closeOutputPort()
{
    // The link's own output identifier is passed, because closing names no device.
    if (gCurrent != nullptr && gCurrent->output)
        gCurrent->output(m_sMidiOutputId, false);
}

void CMidiSetupComponent::sendToOutput(const juce::MidiMessage& message)
{
    if (gCurrent != nullptr && gCurrent->send)
        gCurrent->send(message);
}

void CMidiSetupComponent::reportProgress(int percent)
{
    if (m_pActionManager != nullptr)
        m_pActionManager->updateProgress(percent);
    if (gCurrent != nullptr && gCurrent->report)
        gCurrent->report(percent, false);
}

void CMidiSetupComponent::reportHandOver()
{
    if (m_pActionManager != nullptr)
        m_pActionManager->setReqID_RxFinish();
    if (gCurrent != nullptr && gCurrent->report)
        gCurrent->report(100, true);
}

// Checked in every test, whatever the build's assertions.
void CMidiSetupComponent::assertMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    // When the hook is set it replaces the abort. This call then returns, and the link carries on
    // off the message thread.
    if (gCurrent != nullptr && gCurrent->threadRuleBroken)
        return gCurrent->threadRuleBroken();
    std::fprintf(stderr, "the device link was called off the message thread\n");
    std::abort();
}
