// The thread's x86 exception chain (fs:[0]): records that live on their owners' stack frames.
#pragma once
#define WIN32_LEAN_AND_MEAN // keeps COM's IID_IUnknown out; the host's own is used
#include <windows.h>

namespace tolvex_sdk::chain {

inline constexpr DWORD unwinding_flags = 0x2 | 0x4; // EXCEPTION_UNWINDING, EXCEPTION_EXIT_UNWIND

struct record;
using handler = EXCEPTION_DISPOSITION(__cdecl*)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
struct record {
    record* previous;
    handler on_exception;
};

inline record* read() {
    record* p;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(p));
    return p;
}
inline void write(record* p) { __asm__ volatile("movl %0, %%fs:0" : : "r"(p) : "memory"); }

// r, on the caller's frame, becomes the first record of the chain; pop puts the chain back.
inline void push(record& r, handler on_exception) {
    r.previous = read();
    r.on_exception = on_exception;
    write(&r);
}
inline void pop(const record& r) { write(r.previous); }

} // namespace tolvex_sdk::chain
