// Calls into a plug-in's slots as a host built with MSVC makes them. On 32-bit x86 such a host keeps
// the stack only 4-byte aligned, so every call is made here with the stack pointer 4 bytes past a
// 16-byte boundary before the call: code that counts on our compiler's 16-byte alignment fails.
#include "host.h"

#if defined(__i386__) && defined(_WIN32)

// uint32_t misaligned_thiscall(slot_fn fn, void* self, int count, const uint32_t* arguments):
// the arguments pushed last to first, self in ECX; the callee pops the arguments.
__asm__(".text\n"
        ".globl _misaligned_thiscall\n"
        "_misaligned_thiscall:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl 16(%ebp), %ecx\n" // count
        "    movl 20(%ebp), %esi\n" // arguments
        "    andl $-16, %esp\n"
        // pad = (-4 - 4 * count) & 15: after the arguments the stack is 4 past a boundary
        "    leal 4(,%ecx,4), %eax\n"
        "    negl %eax\n"
        "    andl $15, %eax\n"
        "    subl %eax, %esp\n"
        "1:  testl %ecx, %ecx\n"
        "    jz 2f\n"
        "    pushl -4(%esi,%ecx,4)\n"
        "    decl %ecx\n"
        "    jmp 1b\n"
        "2:  movl 12(%ebp), %ecx\n" // self
        "    call *8(%ebp)\n"
        "    leal -8(%ebp), %esp\n"
        "    popl %edi\n"
        "    popl %esi\n"
        "    popl %ebp\n"
        "    ret\n");

uint32_t misaligned_thiscall(slot_fn fn, void* self, int count, const uint32_t* arguments);

#endif

void call_void_slot(void* object, int slot) {
#if defined(__i386__) && defined(_WIN32)
    misaligned_thiscall(TABLE(object)[slot], object, 0, NULL);
#else
    SLOT_AT(void_fn, object, slot)(object);
#endif
}

int call_startup_slot(void* window, int slot, int reserved, void* scene, int reserved_2) {
#if defined(__i386__) && defined(_WIN32)
    const uint32_t arguments[3] = {(uint32_t)reserved, (uint32_t)(uintptr_t)scene, (uint32_t)reserved_2};
    return (int)misaligned_thiscall(TABLE(window)[slot], window, 3, arguments);
#else
    return SLOT_AT(startup_fn, window, slot)(window, reserved, scene, reserved_2);
#endif
}
