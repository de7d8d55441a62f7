#pragma once
#include "KsqxJuce.h"
#include <functional>
#include <vector>

class CMidiSetupComponent;

// Stands in for what the device link reaches outside itself (see
// CMidiSetupComponent.h): the test binaries link LinkStandIn.cpp in place of
// the programs' CMidiSetupComponent_Edges.cpp. A stand-in is in use from its
// construction to its destruction (the one made last, while several live): a
// link built meanwhile lists its devices, and the links' ports, sends and
// reports go to it. Without one a link finds no devices, and its reports
// reach its command target only. The hooks are called on the message thread
// (threadRuleBroken on the thread that broke the rule).
struct LinkStandIn
{
    LinkStandIn();
    // Records what the link sends on an output of its own: gives the links
    // built meanwhile one output device, which openMIDIPort opens.
    explicit LinkStandIn(std::vector<std::vector<juce::uint8>>& wire);
    ~LinkStandIn();
    LinkStandIn(const LinkStandIn&) = delete;
    LinkStandIn& operator=(const LinkStandIn&) = delete;

    // The devices a link lists when it is built; unset: none.
    std::function<juce::Array<juce::MidiDeviceInfo>(bool inputs)> devices;
    // Whether a device takes only one open input at a time (as WinMM's).
    bool oneInputPerDevice = false;
    // Opening returns what the input's deliveries to the link name (only
    // compared, never dereferenced), null when it does not open; unset: no
    // input opens. Closing is given that source, and no delivery of it may run
    // or start once it returns.
    std::function<juce::MidiInput*(const juce::String& device, CMidiSetupComponent& link)> openInput;
    std::function<void(juce::MidiInput* source)> closeInput;
    // An output opening (true; returns whether it opens) or closing (false);
    // unset: every output opens.
    std::function<bool(const juce::String& device, bool open)> output;
    std::function<void(const juce::MidiMessage&)> send;
    // Each progress report (percent, false) and hand-over (100, true), beside
    // the link's command target.
    std::function<void(int percent, bool handOver)> report;
    // Called where the link is called off the message thread; unset: the
    // process ends with a message.
    std::function<void()> threadRuleBroken;

private:
    LinkStandIn* m_previous;
};
