// Runs a function on a thread of its own with a stack of a chosen size and
// waits for it: std::thread has no way to ask for a stack size.
// large_stack_thread_posix.cpp starts it with pthread attributes (a Windows
// implementation would pass the size to _beginthreadex).
//
// Thread safety: any thread; `work` runs on the new thread while the caller
// waits, so it may use the caller's locals.
#pragma once

#include <cstddef>
#include <functional>

namespace zelvora::base {

// False when the thread could not be started (then `work` has not run).
// An exception `work` throws is passed to the caller.
bool runWithStack(std::size_t stackSize, const std::function<void()>& work);

}  // namespace zelvora::base
