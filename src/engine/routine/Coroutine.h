// The coroutine library types under one name for both toolchains: the desktop's libstdc++ has
// C++20's <coroutine>; the browser build's libc++ 13 (Debian 12's emscripten) has only the
// Coroutines TS header, whose types clang 14 accepts for the same language feature.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace engine::coro
#endif
