// The log's later lines and the neighbour watcher, on one thread: the only one
// that composes a line or writes the file once start-up is done. It sleeps in
// one wait until a mark wakes it, looks at the neighbours at the host's first
// radar frame and once more a few seconds later, and ends when the log waits
// for nothing more. In its first seconds it also looks for an older copy of
// Veldrane, which the loader may load after this one.
#include "copies/copies.h"
#include "core/log.h"
#include "core/log_file.h"
#include "core/overlay_state.h"
#include "log_and_watch/log_and_watch.h"

namespace {

constexpr DWORD SecondLookDelay = 5000;
// Loaders load every plug-in as the game starts, one after another, and the
// game sets up its HUD (and reads its dictionary's path) seconds later.
constexpr DWORD OlderCopyLookStep = 50;
constexpr int OlderCopyLooks = 200;
// A radar that never reaches our hook has been taken by another plug-in; the
// watcher then looks without waiting for ever.
constexpr DWORD FirstFrameLimit = 120000;

constinit int OlderCopyLooksMade = 0;

// Until a new mark or `limit` ms: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED
// when the plug-in is going away.
DWORD WaitForMark(DWORD limit) {
    DWORD woke = WAIT_TIMEOUT;
    if (LogWake == nullptr) {
        Sleep(limit < 1000 ? limit : 1000);  // no event could be made: look again now and then
    } else {
        woke = WaitForSingleObject(LogWake, limit);
    }
    return ShutdownFlag == 0 && (woke == WAIT_OBJECT_0 || woke == WAIT_TIMEOUT) ? woke : WAIT_FAILED;
}

enum class Waited { Frame, Limit, OlderCopy, Shutdown };

// The status hook's first entry is the host's first radar frame: a widescreen
// plug-in patches on it, after our attach. `limit`: ms without a mark.
Waited WaitForFirstFrame(DWORD limit) {
    DWORD quiet = 0;
    while (!MarkSet(HookEntered[StatusDrawMark]) && quiet < limit) {
        if (OlderCopyLooksMade < OlderCopyLooks) {
            ++OlderCopyLooksMade;
            if (AnswerLaterOlderCopy()) return Waited::OlderCopy;
        }
        const DWORD step = OlderCopyLooksMade < OlderCopyLooks ? OlderCopyLookStep
                           : limit == INFINITE                 ? INFINITE
                                                               : limit - quiet;
        const DWORD woke = WaitForMark(step);
        if (woke == WAIT_FAILED) return Waited::Shutdown;
        if (woke == WAIT_TIMEOUT && limit != INFINITE) quiet += LogWake == nullptr && step > 1000 ? 1000 : step;
        WriteMarkedLines();
    }
    if (AnswerLaterOlderCopy()) return Waited::OlderCopy;
    return MarkSet(HookEntered[StatusDrawMark]) ? Waited::Frame : Waited::Limit;
}

// The watcher's two looks; false when the plug-in is going away.
bool LookTwice(bool first) {
    LookAtNeighbours(first);
    // Marks of these seconds wait: they are bytes, and none is lost.
    Sleep(SecondLookDelay);
    if (ShutdownFlag != 0) return false;
    WriteMarkedLines();
    LookAtNeighbours(false);
    return true;
}

}  // namespace

extern "C" DWORD WINAPI LogAndWatchThread(LPVOID) {
    SayWhyTheLogIsSkipped();
    WriteMarkedLines();
    Waited waited = WaitForFirstFrame(FirstFrameLimit);
    if (waited == Waited::Limit) {
        LogLine().Text("no radar frame has reached Veldrane's hook in ").Decimal(FirstFrameLimit / 1000)
            .Text(" s: the watcher looks now, and again at the first one").End();
        if (!LookTwice(true)) return 0;
        // A player may stay in the menus that long; a widescreen plug-in patches at the first frame.
        waited = WaitForFirstFrame(INFINITE);
        if (waited == Waited::Frame && !LookTwice(false)) return 0;
    } else if (waited == Waited::Frame && !LookTwice(true)) {
        return 0;
    }
    if (waited == Waited::OlderCopy) FlushLog();
    if (waited != Waited::Frame) return 0;
    while (WriteMarkedLines()) {
        if (WaitForMark(INFINITE) == WAIT_FAILED) return 0;
    }
    return 0;
}
