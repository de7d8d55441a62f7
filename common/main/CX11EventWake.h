#pragma once
#include "KsqxJuce.h"

struct _XDisplay;

// Has the framework handle every X event as soon as Xlib has it. The
// framework reads X events only when the display's socket becomes readable,
// but other calls on the message thread (any round trip, a closing window's
// XSync, the paint check at each vertical blank) read the socket too, into
// Xlib's queue, where an event would wait for the next one to arrive. Each
// event Xlib queues posts a message, which hands whatever is still queued
// to the framework's own X callback (docs/juce7-notes.md). Linux only;
// without an X display it does nothing.
class CX11EventWake : private juce::AsyncUpdater
{
public:
    CX11EventWake();
    ~CX11EventWake() override;

    // Called by Xlib's converters for each event queued.
    static void eventQueued();

private:
    void handleAsyncUpdate() override;

    _XDisplay* m_display = nullptr;
    juce::DynamicLibrary m_xlib;

    JUCE_DECLARE_NON_COPYABLE(CX11EventWake)
};
