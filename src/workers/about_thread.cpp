// Shows the four about slides once, as soon as a player exists.
#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "workers/workers.h"

namespace {

struct Slide {
    DWORD shown;
    DWORD blankAfter;
};
constexpr Slide Slides[4] = {{8000, 1000}, {12000, 1000}, {8000, 1000}, {8000, 3000}};
constexpr DWORD LeadIn = 2000;

}  // namespace

extern "C" DWORD WINAPI AboutThread(LPVOID) {
    MarkThreadStarted(AboutMark);
    do {
        Sleep(500);
        AboutSlideVisible = 0;
    } while (host::PlayerRecord() == 0);
    Sleep(LeadIn);

    for (int k = 0; k < 4; ++k) {
        // The handle first, so the draw hook never finds the flag with a stale slide.
        CurrentAboutTexture = AboutTextures[k];
        AboutSlideVisible = 1;
        Sleep(Slides[k].shown);
        AboutSlideVisible = 0;
        Sleep(Slides[k].blankAfter);
    }

    // Whoever takes the handle out first owns it: detach may be doing the same.
    HANDLE self = __atomic_exchange_n(&AboutThreadHandle, static_cast<HANDLE>(nullptr), __ATOMIC_SEQ_CST);
    if (self != nullptr) CloseHandle(self);
    return 0;
}
