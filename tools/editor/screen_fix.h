// The screen the player really has: the game as it is, or beside the
// widescreen fix, old or new, drawn through the preview's own stand-ins.
#pragma once

namespace editor {

enum class ScreenFix { None = 0, Old = 1, New = 2 };

void SetScreenFix(ScreenFix fix);
ScreenFix CurrentScreenFix();
// After the plug-in has read the layout into a fresh host image: what the
// chosen fix does to the host, then the plug-in's watcher looking at it, which
// lets the black ring follow the radar as it does in the game.
void ApplyScreenFix();

}  // namespace editor
