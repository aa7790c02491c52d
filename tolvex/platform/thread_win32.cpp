// Threads on Windows: the kernel's threads, slim reader/writer locks and condition variables.
#include <windows.h>
// after windows.h
#include <process.h>

#include <new>

#include "platform/thread.h"

namespace tolvex::platform {

namespace {
struct start {
    void (*fn)(void*);
    void* context;
};
// Started through the C runtime, whose per-thread state the file functions use.
unsigned __stdcall run(void* s) {
    const start begun = *static_cast<start*>(s);
    delete static_cast<start*>(s);
    begun.fn(begun.context);
    return 0;
}
} // namespace

mutex::mutex() : native_(new SRWLOCK) { InitializeSRWLock(static_cast<SRWLOCK*>(native_)); }
mutex::~mutex() { delete static_cast<SRWLOCK*>(native_); }
void mutex::lock() { AcquireSRWLockExclusive(static_cast<SRWLOCK*>(native_)); }
void mutex::unlock() { ReleaseSRWLockExclusive(static_cast<SRWLOCK*>(native_)); }

condition::condition() : native_(new CONDITION_VARIABLE) {
    InitializeConditionVariable(static_cast<CONDITION_VARIABLE*>(native_));
}
condition::~condition() { delete static_cast<CONDITION_VARIABLE*>(native_); }
void condition::wait(mutex& m) {
    SleepConditionVariableSRW(static_cast<CONDITION_VARIABLE*>(native_), static_cast<SRWLOCK*>(m.native_), INFINITE, 0);
}
void condition::wait_for(mutex& m, unsigned milliseconds) {
    SleepConditionVariableSRW(static_cast<CONDITION_VARIABLE*>(native_), static_cast<SRWLOCK*>(m.native_), milliseconds, 0);
}
void condition::wake_all() { WakeAllConditionVariable(static_cast<CONDITION_VARIABLE*>(native_)); }

thread_id start_thread(void (*fn)(void* context), void* context) {
    auto* s = new (std::nothrow) start{fn, context};
    if (!s) return nullptr;
    const uintptr_t thread = _beginthreadex(nullptr, 0, run, s, 0, nullptr);
    if (thread == 0) {
        delete s;
        return nullptr;
    }
    return reinterpret_cast<thread_id>(thread);
}

void join_thread(thread_id thread) {
    if (!thread) return;
    WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread));
}

void pause_for(unsigned milliseconds) { Sleep(milliseconds); }

unsigned long long steady_milliseconds() { return GetTickCount64(); }

} // namespace tolvex::platform
