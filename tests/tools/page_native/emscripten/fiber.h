// The page's fibres built natively for the tests: each on a stack of its own
// through ucontext, as Emscripten's fibres are in the page. Asyncify's unwind
// buffers have no part here.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <ucontext.h>

typedef void (*em_arg_callback_func)(void*);

typedef struct emscripten_fiber_t {
    ucontext_t context;
    em_arg_callback_func entry;
    void* argument;
} emscripten_fiber_t;

// makecontext passes ints: the fibre's address in two halves.
static inline void veldrane_fiber_start(unsigned low, unsigned high) {
    const uintptr_t address = (uintptr_t)low | (sizeof(uintptr_t) > 4 ? (uintptr_t)((uint64_t)high << 32) : 0);
    emscripten_fiber_t* fiber = (emscripten_fiber_t*)address;
    fiber->entry(fiber->argument);
}

static inline void emscripten_fiber_init(emscripten_fiber_t* fiber, em_arg_callback_func entry, void* argument,
                                         void* stack, size_t stackSize, void*, size_t) {
    fiber->entry = entry;
    fiber->argument = argument;
    getcontext(&fiber->context);
    fiber->context.uc_stack.ss_sp = stack;
    fiber->context.uc_stack.ss_size = stackSize;
    fiber->context.uc_link = nullptr;
    const uint64_t address = (uint64_t)(uintptr_t)fiber;
    makecontext(&fiber->context, (void (*)())veldrane_fiber_start, 2, (unsigned)address, (unsigned)(address >> 32));
}

static inline void emscripten_fiber_init_from_current_context(emscripten_fiber_t* fiber, void*, size_t) {
    fiber->entry = nullptr;
    fiber->argument = nullptr;
}

static inline void emscripten_fiber_swap(emscripten_fiber_t* from, emscripten_fiber_t* to) {
    swapcontext(&from->context, &to->context);
}
