#pragma once

#include <stdint.h>

#include "host/host_routines.h"

// Scratch memory of one draw hook: records and text buffers live for one call
// of a drawing step, in the plug-in's memory, never in the host's frame.
struct DrawScratch {
    host::Rect rect;
    host::Rgba colour;
    host::Rgba hudColour;
    char formatted[200];
    char converted[200];
};

struct HudText {
    float kx, ky;         // scale factors, multiplied by the screen factors
    host::Rgba second;    // the font's second colour
    uint32_t format;      // address of a host format string
};

void DrawLayoutSprite(DrawScratch* scratch, uint32_t handle, float x, float y, float width, float height);
void DrawHudText(DrawScratch* scratch, const HudText& text, int32_t firstValue, int32_t secondValue, float rightMargin,
                 float topDistance);
