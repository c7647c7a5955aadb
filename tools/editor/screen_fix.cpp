#include "screen_fix.h"

#include "copies/copies.h"
#include "core/log_file.h"
#include "log_and_watch/log_and_watch.h"
#include "widescreen_standin.h"

namespace editor {
namespace {
ScreenFix Fix = ScreenFix::None;
}  // namespace

void SetScreenFix(ScreenFix fix) { Fix = fix; }

ScreenFix CurrentScreenFix() { return Fix; }

void ApplyScreenFix() {
    NoteLayoutAtStart();
    if (Fix == ScreenFix::None) return;
    if (Fix == ScreenFix::Old) session::OldWidescreenFix();
    else session::NewWidescreenFix();
    // In the game the watcher looks at the first frame and again seconds later;
    // with nothing changing between, one look leaves the ring where both do.
    LookAtNeighbours(true);
}

}  // namespace editor

// The page keeps no log file (the log is off): the watcher's lines go nowhere,
// and the log's thread has no marked lines to write.
void FlushLog() {}
void SayWhyTheLogIsSkipped() {}
bool WriteMarkedLines() { return false; }
// The page holds one copy of the plug-in: none older is loaded after it.
bool AnswerLaterOlderCopy() { return false; }
