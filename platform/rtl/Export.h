// VUZAZUZ_API marks the classes and functions that hosts of the shared library use: with
// VUZAZUZ_SHARED the library is built with hidden symbols, and only what carries the mark is
// exported. In a static library, and for hosts, the mark changes nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define VUZAZUZ_API __attribute__((visibility("default")))
#else
#define VUZAZUZ_API
#endif
