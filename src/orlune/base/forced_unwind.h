// The exception the C library raises to unwind a thread that is being ended
// (pthread_exit, pthread_cancel; the Python interpreter ends a thread that
// wants the interpreter lock back after finalization began). A catch (...)
// that meets it must rethrow it, or the process aborts; so a catch (...)
// around code that can end a thread that way (a cancellation point, a call
// into the interpreter or into a library that makes one) is preceded by
//     catch (const ForcedUnwind&) { throw; }
#pragma once

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace orlune {

#if defined(__GLIBCXX__)
using ForcedUnwind = abi::__forced_unwind;
#else
// Elsewhere the unwinding of an ending thread is not a C++ exception.
struct ForcedUnwind {};
#endif

}  // namespace orlune
