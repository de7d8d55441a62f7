#pragma once
#include "KsqxJuce.h"
#include <functional>
#include <vector>

// A second launch's hand-over to the running program: the folder it was
// started in (names in its command line are taken from there) and its command
// line. On Linux the framework's single-instance lock serves the whole
// machine and passes nothing on (docs/juce7-notes.md, "Single instance on
// Linux"), so there the link also keeps this user's own lock and a local
// socket (CInstanceLink_linux.cpp, built for Linux only).
class CInstanceLink : private juce::Timer
{
public:
    // The message: "KQXL", then the folder and the command line, each as a
    // four-byte big-endian length and that many bytes of UTF-8. Anything but
    // exactly one well-formed hand-over is refused.
    static juce::MemoryBlock encodeMessage(const juce::File& startFolder, const juce::String& commandLine);
    static bool decodeMessage(const void* data, size_t size, juce::File& startFolder, juce::String& commandLine);

    // The same message for a channel that carries only text (the Windows
    // program's broadcast): a control character, which no raw command line
    // starts with, then the bytes as hex digits.
    static juce::String encodeText(const juce::File& startFolder, const juce::String& commandLine);
    static bool decodeText(const juce::String& text, juce::File& startFolder, juce::String& commandLine);

    static constexpr size_t kMaxMessageSize = 65536; // a longer one is refused whole

    // Linux only from here.
    using Receiver = std::function<void(const juce::File& startFolder, const juce::String& commandLine)>;

    CInstanceLink() = default;
    ~CInstanceLink() override; // the lock is let go last

    // Takes this user's lock, with the socket bound at once (hand-overs wait
    // in its queue until startListening), or else hands the command line to
    // the instance that holds it. True: this launch runs, also where no lock
    // can be had. False: handed over, or the holder neither took it nor
    // ended within the wait.
    bool takeInstanceOrHandOver(const juce::String& commandLine, const juce::File& startFolder,
                                int waitMilliseconds = 3000);
    bool holdsInstance() const { return m_iLockFile >= 0; }

    // Takes hand-overs from a timer on the message thread, reading only what
    // has arrived (taking the lock first if this link does not hold it). A
    // link that cannot be had, or whose lock another holds, takes none.
    void startListening(Receiver receiver);
    void stopListening();
    bool isListening() const { return m_iListenSocket >= 0 && isTimerRunning(); }

    // In a folder only this user can reach ($XDG_RUNTIME_DIR, else one of
    // this user's own in the temporary folder, made when the lock is taken)
    // where the socket's path fits a socket address. Empty: there is none.
    static juce::String socketPath();
    static juce::String lockPath();

    static constexpr int kConnectionTimeoutMs = 1000; // a hand-over not whole by then is dropped

private:
    struct Connection
    {
        int socket;
        juce::uint32 acceptedAt;
        juce::MemoryBlock data; // what has arrived so far
    };

    enum class Lock
    {
        taken,
        heldByAnother, // the running instance has it
        unavailable    // no lock can be had here at all
    };

    void timerCallback() override;
    // The lock with the socket bound, or neither.
    Lock takeLock();
    Lock lockFile();
    void bindSocket();

    int m_iLockFile = -1;
    int m_iListenSocket = -1;
    juce::String m_sSocketPath; // the one this link made, removed when it stops
    std::vector<Connection> m_connections;
    Receiver m_receiver;
};
