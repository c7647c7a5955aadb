// The page's code built natively for the tests: nothing to keep from a linker
// that drops functions no one calls.
#pragma once
#define EMSCRIPTEN_KEEPALIVE
