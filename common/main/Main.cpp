// The program entry of both programs.
#include "KSPLLibApp.h"
#include "WinMidiExit.h"

#if defined(_WIN32)
// Not START_JUCE_APPLICATION, whose WinMain returns as soon as the framework's
// main() does: the MIDI driver's threads can be ended only once main() has
// closed every device.
static juce::JUCEApplicationBase* createKSPLLibApp() { return new KSPLLibApp(); }

int __stdcall WinMain(void*, void*, const char*, int)
{
    juce::JUCEApplicationBase::createInstance = &createKSPLLibApp;
    const int exitCode = juce::JUCEApplicationBase::main();
    // Everything is closed and written by now (MIDI devices, settings).
    WinMidiExit::endDriverThreads();
    return exitCode;
}
#else
START_JUCE_APPLICATION(KSPLLibApp)
#endif
