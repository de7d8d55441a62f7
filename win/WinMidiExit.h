#pragma once
// The last thing the Windows program does before its process ends. Under Wine
// it ends the ALSA MIDI driver's notify thread, which would otherwise crash as
// the process kills it and turn the exit code into SIGSEGV (docs/juce7-notes.md,
// "Wine: the process ends with SIGSEGV after MIDI was used"); elsewhere, and
// where the driver was never loaded, it does nothing.
namespace WinMidiExit
{
// Call once, after every MIDI device is closed and nothing uses MIDI again.
void endDriverThreads();
} // namespace WinMidiExit
