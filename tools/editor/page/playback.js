// Playback: the HUD as it moves. The home of the page's clock controls (play and
// pause, speed, the timeline and the time shown), scripts in the preview's own
// language, and recording a clip. The clock, the workers and the scripts' reading
// are the plug-in's and the preview's own, in C++ (tools/editor/timeline_api.cpp,
// fibre_clock.cpp); this file only drives them from the page's controls. Its
// controls are wired from start() in start.js, like the other parts'.
