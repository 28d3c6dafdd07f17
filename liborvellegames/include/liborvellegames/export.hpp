// SPDX-License-Identifier: GPL-3.0-or-later
// LIBORVELLEGAMES_API marks what the library exports: every other name of it
// stays inside the shared library (it is built with hidden visibility).
// A static build of the library defines LIBORVELLEGAMES_STATIC for its users
// (its CMake package and pkg-config file do): no import or export attributes.
// Calls of code built so still reach a DLL, through its import library. The
// library's own build defines LIBORVELLEGAMES_BUILDING.
#pragma once

#if defined(LIBORVELLEGAMES_STATIC)
#define LIBORVELLEGAMES_API
#elif defined(_WIN32)
#if defined(LIBORVELLEGAMES_BUILDING)
#define LIBORVELLEGAMES_API __declspec(dllexport)
#else
#define LIBORVELLEGAMES_API __declspec(dllimport)
#endif
#else
#define LIBORVELLEGAMES_API __attribute__((visibility("default")))
#endif
