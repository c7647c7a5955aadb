// The two drawing steps of the hooks, in layout units. Screen factors are read
// afresh at every use: other plug-ins may change them while the game runs.
#include "core/overlay_state.h"
#include "hooks/hooks.h"
#include "hooks/hook_scratch.h"
#include "host/host_addresses.h"
#include "host/host_routines.h"

namespace {
float ScaleX() { return static_cast<float>(host::At<int32_t>(host::ScreenWidth)) * host::At<float>(host::HorizontalFactor); }
float ScaleY() { return static_cast<float>(host::At<int32_t>(host::ScreenHeight)) * host::At<float>(host::VerticalFactor); }
}  // namespace

void DrawLayoutSprite(DrawScratch* scratch, uint32_t handle, float x, float y, float width, float height) {
    // A handle of 0 is a texture not loaded (or not chosen) yet; the host would
    // draw nothing useful with it.
    if (handle == 0) return;
    const float sx = ScaleX();
    const float sy = ScaleY();
    const float screenHeight = static_cast<float>(host::At<int32_t>(host::ScreenHeight));
    const float margin = host::At<float>(host::SpriteMargin);
    const float size = host::At<float>(host::SpriteSizeFactor);
    // Layout Y counts up from the bottom edge; the screen's grows downward.
    scratch->rect.left = x * sx - margin * sx;
    scratch->rect.bottom = screenHeight - y * sy + height * sy * size;
    scratch->rect.right = x * sx + width * sx * size;
    scratch->rect.top = screenHeight - y * sy - margin * sy;
    const host::Rgba* colour = host::MakeRgba(&scratch->colour, 255, 255, 255, 255);
    host::DrawSprite(handle, &scratch->rect, colour);
}

void DrawHudText(DrawScratch* scratch, const HudText& text, int32_t firstValue, int32_t secondValue, float rightMargin,
                 float topDistance) {
    const float sx = ScaleX();
    const float sy = ScaleY();
    host::SetFontBackground(0, 0);
    host::SetFontScale(text.kx * sx, text.ky * sy);
    host::SetFontProportional(0);
    host::SetFontStyle(3);
    host::SetFontOrientation(2);
    host::SetFontRightJustifyWrap(0);
    host::SetFontEdge(2);
    const host::Rgba* second = host::MakeRgba(&scratch->colour, text.second.r, text.second.g, text.second.b, text.second.a);
    host::SetFontDropColour(*reinterpret_cast<const uint32_t*>(second));
    host::FormatText(scratch->formatted, text.format, firstValue, secondValue);
    host::AsciiToGxt(scratch->formatted, scratch->converted);
    const host::Rgba* colour = host::GetHudColour(&scratch->hudColour, 4);
    host::SetFontColour(*reinterpret_cast<const uint32_t*>(colour));
    // Unlike a sprite's, a text's vertical position counts down from the top.
    const float screenWidth = static_cast<float>(host::At<int32_t>(host::ScreenWidth));
    host::PrintString(screenWidth - rightMargin * sx, topDistance * sy, scratch->converted);
    host::SetFontEdge(0);
}
