/*
 * Turns a hand-over (a start folder and a command line) into bytes and back. It also makes a text
 * form, a marker character followed by hex digits, for channels that carry only text. Decoding
 * checks the magic, the two big-endian lengths, the total size, that both fields are valid UTF-8
 * without NULs, and that the folder is absolute. Only then does it touch the output arguments, so
 * on failure they are left as they were.
 */
#include "CInstanceLink.h"
#include <cstring>

namespace
{
const char kMagic[4] = {'K', 'Q', 'X', 'L'};
const juce::juce_wchar kTextMark = 0x01;

// Big-endian, so a length of 300 is written as the bytes 00 00 01 2C. Values above 32 bits lose
// their high bits.
void appendLength(juce::MemoryBlock& m, size_t n)
{
    const unsigned char b[4] = {(unsigned char) (n >> 24), (unsigned char) (n >> 16), (unsigned char) (n >> 8),
                                (unsigned char) n};
    m.append(b, 4);
}

size_t lengthAt(const unsigned char* p)
{
    return ((size_t) p[0] << 24) | ((size_t) p[1] << 16) | ((size_t) p[2] << 8) | (size_t) p[3];
}

// A field's bytes as text: valid UTF-8 without a NUL, or nothing.
bool textOf(const unsigned char* p, size_t n, juce::String& out)
{
    // A NUL would end the text early once converted, so any field containing one is refused
    // outright.
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0)
            return false;
    const auto* chars = reinterpret_cast<const char*>(p);
    if (!juce::CharPointer_UTF8::isValidString(chars, (int) n))
        return false;
    out = juce::String::fromUTF8(chars, (int) n);
    return true;
}
} // namespace

juce::MemoryBlock CInstanceLink::encodeMessage(const juce::File& startFolder, const juce::String& commandLine)
{
    const juce::String folder = startFolder.getFullPathName();
    const size_t folderBytes = folder.getNumBytesAsUTF8();
    const size_t lineBytes = commandLine.getNumBytesAsUTF8();
    juce::MemoryBlock m;
    m.append(kMagic, 4);
    appendLength(m, folderBytes);
    m.append(folder.toRawUTF8(), folderBytes);
    appendLength(m, lineBytes);
    m.append(commandLine.toRawUTF8(), lineBytes);
    return m;
}

bool CInstanceLink::decodeMessage(const void* data, size_t size, juce::File& startFolder, juce::String& commandLine)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // 12 bytes is the magic plus the two length fields, the smallest possible message, with both
    // fields empty.
    if (p == nullptr || size < 12 || size > kMaxMessageSize || std::memcmp(p, kMagic, 4) != 0)
        return false;
    const size_t folderBytes = lengthAt(p + 4);
    // Keeps the second length field, at 8 + folderBytes, within the buffer. Checking this way
    // avoids overflowing the addition.
    if (folderBytes > size - 12)
        return false;
    const size_t lineBytes = lengthAt(p + 8 + folderBytes);
    // The line must fill exactly the rest of the message, so trailing bytes or a second hand-over
    // packed into one message are refused.
    if (lineBytes != size - 12 - folderBytes)
        return false;
    juce::String folder, line;
    if (!textOf(p + 8, folderBytes, folder) || !textOf(p + 12 + folderBytes, lineBytes, line))
        return false;
    // A relative folder is refused, because names in the command line are resolved against it.
    if (!juce::File::isAbsolutePath(folder))
        return false;
    startFolder = juce::File(folder);
    commandLine = line;
    return true;
}

juce::String CInstanceLink::encodeText(const juce::File& startFolder, const juce::String& commandLine)
{
    const juce::MemoryBlock m = encodeMessage(startFolder, commandLine);
    // A group size of 0 writes the hex digits with no spaces, which is exactly what decodeText's
    // digit-only check expects.
    return juce::String::charToString(kTextMark) + juce::String::toHexString(m.getData(), (int) m.getSize(), 0);
}

bool CInstanceLink::decodeText(const juce::String& text, juce::File& startFolder, juce::String& commandLine)
{
    // Checked before reading: the hex reader skips what is not a digit.
    const juce::String hex = text.substring(1);
    // On an empty string text[0] gives 0, which is not the marker, so it is refused. The length
    // cap is twice kMaxMessageSize because each byte takes two digits.
    if (text[0] != kTextMark || hex.length() % 2 != 0 || (size_t) hex.length() > 2 * kMaxMessageSize
        || !hex.containsOnly("0123456789abcdefABCDEF"))
        return false;
    juce::MemoryBlock m;
    m.loadFromHexString(hex);
    return decodeMessage(m.getData(), m.getSize(), startFolder, commandLine);
}
