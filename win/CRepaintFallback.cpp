/*
 * Gives each window a Watch holding its vertical-blank schedule, and every 20 ms asks each
 * schedule whether to flush that window's pending repaints. The timer first drops watches whose
 * window is gone or has another component, then walks the live windows. A window seen for the
 * first time only gets a Watch that tick.
 */
#include "CRepaintFallback.h"

// Listens to one window's vertical-blank callbacks.
struct CRepaintFallback::Watch : public juce::ComponentPeer::VBlankListener
{
    Watch(juce::ComponentPeer& p) : peer(p), component(&p.getComponent()), schedule(juce::Time::getMillisecondCounter())
    {
        peer.addVBlankListener(this);
    }
    ~Watch() override
    {
        // The window may already be destroyed, so the listener is removed only from a peer that
        // still exists.
        if (juce::ComponentPeer::isValidPeer(&peer))
            peer.removeVBlankListener(this);
    }
    void onVBlank() override { schedule.onVBlank(juce::Time::getMillisecondCounter()); }

    CRepaintSchedule::Look look() const
    {
        return {!component->isOpaque(), component->isVisible(), peer.getBounds(),
                (peer.getStyleFlags() & juce::ComponentPeer::windowIgnoresMouseClicks) != 0};
    }

    juce::ComponentPeer& peer;
    juce::Component* component;
    CRepaintSchedule schedule;
};

bool CRepaintSchedule::shouldFlush(const Look& look, juce::uint32 now)
{
    // Before any vertical blank, the silence counts from when the window was first seen.
    const juce::uint32 quietSince = m_bVBlankSeen ? m_lastVBlank : m_since;
    // Unsigned subtraction stays right across the counter's wrap: 250 ms of silence is not yet
    // enough, 260 ms is.
    if (now - quietSince <= kSilenceMs)
        return false;
    // A layered window unchanged since its last flush waits a second, or for good if it takes no
    // clicks.
    if (look.layered && m_bFlushed && look == m_flushedLook && (look.clickThrough || now - m_lastFlush < kLayeredPeriodMs))
        return false;
    m_bFlushed = true;
    m_lastFlush = now;
    m_flushedLook = look;
    return true;
}

CRepaintFallback::CRepaintFallback() { startTimer(kFlushPeriodMs); }

CRepaintFallback::~CRepaintFallback() { stopTimer(); }

void CRepaintFallback::timerCallback()
{
    // Forget windows that have gone (a new window at the same address is a
    // different one: it has another component).
    for (auto it = m_watches.begin(); it != m_watches.end();)
    {
        if (!juce::ComponentPeer::isValidPeer(it->first) || &it->first->getComponent() != it->second->component)
            it = m_watches.erase(it);
        else
            ++it;
    }

    const juce::uint32 now = juce::Time::getMillisecondCounter();
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer(i);
        if (peer == nullptr)
            continue;
        auto& watch = m_watches[peer];
        if (watch == nullptr)
        {
            watch = std::make_unique<Watch>(*peer);
            // Its schedule starts now, so it is first asked at the next tick.
            continue;
        }
        if (watch->schedule.shouldFlush(watch->look(), now))
            peer->performAnyPendingRepaintsNow();
    }
}
