#pragma once
#include "KsqxJuce.h"
#include <map>
#include <memory>

// When a window's pending repaints are flushed from the fallback's timer: once
// its vertical-blank callbacks have been silent for kSilenceMs. A layered (not
// opaque) window, which every flush repaints in full, only when it is new,
// moved, resized, shown or hidden, and also once a second unless it takes no
// clicks (the framework's drop shadows): under Wine more kept the message
// thread too busy to take clicks (docs/juce7-notes.md, "Wine: no vertical
// blank, and layered windows are costly"). Pure logic, tested without a window.
class CRepaintSchedule
{
public:
    struct Look
    {
        bool layered = false;
        bool visible = true;
        juce::Rectangle<int> bounds;
        bool clickThrough = false;  // takes no mouse clicks
        bool operator==(const Look& o) const
        {
            return layered == o.layered && visible == o.visible && bounds == o.bounds && clickThrough == o.clickThrough;
        }
        bool operator!=(const Look& o) const { return !(*this == o); }
    };

    static constexpr juce::uint32 kSilenceMs = 250;
    static constexpr juce::uint32 kLayeredPeriodMs = 1000;

    explicit CRepaintSchedule(juce::uint32 nowMs) : m_since(nowMs) {}

    void onVBlank(juce::uint32 nowMs) { m_lastVBlank = nowMs; m_bVBlankSeen = true; }

    // Asked at each tick of the fallback's timer; true when this window's
    // repaints are to be flushed now.
    bool shouldFlush(const Look& look, juce::uint32 nowMs);

private:
    juce::uint32 m_since;
    juce::uint32 m_lastVBlank = 0;
    bool m_bVBlankSeen = false;
    bool m_bFlushed = false;
    juce::uint32 m_lastFlush = 0;
    Look m_flushedLook;
};

// The Windows program's windows repaint on the display's vertical blank, and
// where none comes (under Wine) they would stop repainting: this watches every
// window and flushes a silent one from a timer, as CRepaintSchedule says.
// Where the callbacks come it does nothing.
class CRepaintFallback : private juce::Timer
{
public:
    CRepaintFallback();
    ~CRepaintFallback() override;

private:
    static constexpr int kFlushPeriodMs = 20;

    struct Watch;
    void timerCallback() override;

    std::map<juce::ComponentPeer*, std::unique_ptr<Watch>> m_watches;
};
