// The product has no C runtime: the few routines the compiler may emit calls
// to are provided here. Only the DLL build compiles this file.
#include <stddef.h>

extern "C" {

void* memset(void* destination, int value, size_t count) {
    auto* d = static_cast<volatile unsigned char*>(destination);
    while (count--) *d++ = static_cast<unsigned char>(value);
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
    auto* d = static_cast<volatile unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    while (count--) *d++ = *s++;
    return destination;
}

}  // extern "C"
