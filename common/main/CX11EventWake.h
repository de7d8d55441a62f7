#pragma once
#include "KsqxJuce.h"

struct _XDisplay;

// Has the framework handle every X event as soon as Xlib has it. The
// framework reads X events only when the display's socket becomes readable,
// but other calls on the message thread (any round trip, a closing window's
// XSync, the paint check at each vertical blank) read the socket too, into
// Xlib's queue, where an event would wait for the next one to arrive. Each
// event Xlib queues wakes the message loop, which then hands whatever is
// still queued to the framework's own X callback (docs/juce7-notes.md).
// Linux only; without an X display it does nothing.
class CX11EventWake
{
public:
    CX11EventWake();
    ~CX11EventWake();

private:
    void handOverQueuedEvents();

    _XDisplay* m_display = nullptr;
    int m_wakeFd = -1;
    juce::DynamicLibrary m_xlib;

    JUCE_DECLARE_NON_COPYABLE(CX11EventWake)
};
