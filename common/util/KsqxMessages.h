#pragma once
// The unit's system-exclusive messages as on the wire (byte 0 is the F0), and
// the program dump block. Plain C++, so that the end-to-end test's unit, a
// program of its own on libasound, is built on the same layout.

// Identity request, to all devices.
inline constexpr unsigned char ucDevInqRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// The unit's identity reply up to its family code; two member-code bytes,
// four revision bytes and the F7 follow.
inline constexpr unsigned char ucIdentityReplyHead[] = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x42, 0x10, 0x01};
constexpr int kIdentityReplySize = 15;

// Every other message begins with the unit's header and goes on with a
// function byte.
inline constexpr unsigned char ucUnitHeader[] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x10};
constexpr int kFunctionByte = 6;
constexpr unsigned char kFuncProgDumpRequest = 0x1C;   // ucProgDumpRequestHeader, program, F7
constexpr unsigned char kFuncProgDump = 0x4C;          // ucProgDumpHeader, program, packed data, F7
constexpr unsigned char kFuncCurProgDump = 0x40;       // ucCurProgDumpHeader, packed data, F7
constexpr unsigned char kFuncDataLoadCompleted = 0x23; // the unit's answer to a program dump

inline constexpr unsigned char ucProgDumpRequestHeader[] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x10, 0x1C, 0x20};
inline constexpr unsigned char ucProgDumpHeader[] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x10, 0x4C, 0x20};
inline constexpr unsigned char ucCurProgDumpHeader[] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x10, 0x40};
inline constexpr unsigned char ucDataLoadCompleted[] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x10, 0x23, 0xF7};

constexpr int kProgNoByte = 8;          // of a program dump and of its request
constexpr int kPackedProgDataSize = 37; // a program's 32 values, packed
constexpr int kProgDumpDataByte = 9;    // where a program dump's packed data begins
constexpr int kCurProgDumpDataByte = 7;
constexpr int kProgDumpRequestSize = 10;
constexpr int kProgDumpSize = 47;
constexpr int kCurProgDumpSize = 45;

// The program dump block: the dumps of programs 0 to 99 back to back, as the
// link's buffers, the table's record blocks and library files hold them.
constexpr int kUserProgCount = 100;
constexpr int kProgDumpBlockSize = kProgDumpSize * kUserProgCount; // 4700
