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

// From r's handler: calls the handler of every record ahead of r with EXCEPTION_UNWINDING and
// unlinks it (how MSVC-built frames run their destructors as an exception leaves them); r is then
// the first record. Only the stack pointer is trusted across RtlUnwind, as MSVC's own unwinder
// trusts it: ebp is kept on the stack, the other registers are given up.
inline void unwind_to(const record& r, EXCEPTION_RECORD* exception) {
    const void* frame = &r;
    decltype(&RtlUnwind) unwind = RtlUnwind;
    __asm__ volatile("pushl %%ebp\n\t"
                     "pushl $0\n\t"    // return value
                     "pushl %%edx\n\t" // exception
                     "pushl $1f\n\t"   // where to go on: right after the call
                     "pushl %%eax\n\t" // target frame
                     "call *%%ecx\n"
                     "1:\n\t"
                     "popl %%ebp"
                     : "+a"(frame), "+d"(exception), "+c"(unwind)
                     :
                     : "ebx", "esi", "edi", "memory", "cc");
}

} // namespace tolvex_sdk::chain
