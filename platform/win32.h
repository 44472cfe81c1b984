// The stand-in for the Win32 calls the program makes (kernel, user, gdi and
// multimedia), with the Win32 names, types and values the callers rely on.
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef int BOOL;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t LONG;
typedef unsigned int UINT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Milliseconds since start-up, wrapping at 2^32 (tests can set the clock).
DWORD GetTickCount(void);
DWORD timeGetTime(void);
