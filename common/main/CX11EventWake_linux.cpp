// The framework's X headers, and the way it reaches Xlib (X11Symbols).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "CX11EventWake.h"
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <atomic>

namespace
{
// Xlib turns each event it reads into an XEvent with the converter kept for
// its code, just before queueing it: wrapping every converter tells of every
// event queued, whoever's call read it. Codes 0 and 1 are errors and replies.
using WireToEvent = Bool (*)(Display*, XEvent*, void*);
using SetWireToEvent = WireToEvent (*)(Display*, int, WireToEvent);
constexpr int kFirstEventCode = 2, kEventCodes = 128;
WireToEvent g_converters[kEventCodes];
std::atomic<CX11EventWake*> g_wake{nullptr};

Bool convertAndWake(Display* display, XEvent* event, void* wire)
{
    const int code = *static_cast<const unsigned char*>(wire) & 0x7f; // 0x80: sent by a client
    const Bool queued = g_converters[code](display, event, wire);
    CX11EventWake::eventQueued();
    return queued;
}

SetWireToEvent findSetter(juce::DynamicLibrary& xlib)
{
    // The framework's own libX11 (the same one, already loaded).
    if (!xlib.open("libX11.so.6"))
        return nullptr;
    return reinterpret_cast<SetWireToEvent>(xlib.getFunction("XESetWireToEvent"));
}
} // namespace

CX11EventWake::CX11EventWake()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto setConverter = findSetter(m_xlib);
    if (display == nullptr || setConverter == nullptr)
        return;
    m_display = display;
    g_wake = this;

    // Locked, so that no event is converted before its converter is kept.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    for (int code = kFirstEventCode; code < kEventCodes; ++code)
        g_converters[code] = setConverter(display, code, convertAndWake);
}

CX11EventWake::~CX11EventWake()
{
    if (m_display == nullptr)
        return;
    if (const auto setConverter = findSetter(m_xlib))
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        for (int code = kFirstEventCode; code < kEventCodes; ++code)
        {
            // One that an extension has set since stays (it may call ours,
            // which then only converts).
            const auto current = setConverter(m_display, code, g_converters[code]);
            if (current != convertAndWake)
                setConverter(m_display, code, current);
        }
    }
    g_wake = nullptr;
    cancelPendingUpdate();
}

// Inside Xlib, which is locked: only a message is posted (once until it is
// handled). The program calls Xlib on the message thread only, where this
// object is also made and deleted.
void CX11EventWake::eventQueued()
{
    if (auto* wake = g_wake.load())
        wake->triggerAsyncUpdate();
}

// Handled once the call that queued the event has returned. The framework's
// callback reads the queue until it is empty; a message that finds it empty
// (the framework read it first) does nothing and posts nothing, so the
// program is woken only by events from the server.
void CX11EventWake::handleAsyncUpdate()
{
    auto* x = juce::X11Symbols::getInstance();
    if (x->xEventsQueued(m_display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(m_display));
}
