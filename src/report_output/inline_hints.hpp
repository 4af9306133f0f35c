// Inlining hints for the compilers that take them (GCC and Clang): a hot
// loop with every call in it inlined, and the rare paths kept out of such
// a loop. Elsewhere they are nothing, and the code means the same.
#pragma once

#if defined(__GNUC__)
#define KEYRAKE_INLINE_CALLS [[gnu::flatten]]
#define KEYRAKE_OUT_OF_LINE [[gnu::noinline]]
#else
#define KEYRAKE_INLINE_CALLS
#define KEYRAKE_OUT_OF_LINE
#endif
