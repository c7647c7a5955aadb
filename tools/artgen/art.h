// Builders of the plug-in's default art, one dictionary each, in the names' order of
// texture_names.h.
#pragma once

#include <string>
#include <vector>

#include "font.h"
#include "paint.h"
#include "txd.h"

namespace artgen {

// Texture sizes in pixels. Each matches the aspect of the box the plug-in draws it in, except
// the slides, which are drawn squeezed into a power-of-two size (see about_art.cpp).
struct PixelSize {
    int width, height;
};
inline constexpr PixelSize kRingQuarterSize{64, 64};
inline constexpr PixelSize kWantedSize{128, 16};
inline constexpr PixelSize kRingSize{256, 256};
inline constexpr PixelSize kPhoneSize{128, 256};
inline constexpr PixelSize kWeaponSize{128, 64};
// Wide enough to give about one texel per screen pixel across a slide at 1920x1080. Opaque,
// so the dictionary can store them without alpha.
inline constexpr PixelSize kAboutSize{1024, 512};
// Width over height of a slide on a 16:9 screen. The plug-in stretches a slide over 359 x 262.5
// layout units (its box with the host's sprite margin and size factor), and a layout unit is
// 1/640 of the screen's width and 1/448 of its height: 1077 x 633 pixels at 1920x1080.
inline constexpr float kAboutAspect = (359.0f / 640 * 16) / (262.5f / 448 * 9);

struct RingColours {
    Colour fillOuter, fillInner;  // a filled segment, across the band
    Colour empty;                 // inside a segment not filled
    Colour edge;                  // every segment's outline
};
extern const RingColours kHealthColours;
extern const RingColours kArmourColours;

txd::Dictionary MakeRingQuarters(const RingColours& colours);
txd::Dictionary MakeWanted();
txd::Dictionary MakeMisc(const Fonts& fonts);
txd::Dictionary MakeWeapons();
txd::Dictionary MakeAbout(const Fonts& fonts);

struct SheetEntry {
    std::string label;  // dictionary the textures come from
    const txd::Dictionary* dictionary;
};
// Every texture on a checkerboard, labelled "<label>/<name>".
txd::Texture MakeContactSheet(const std::vector<SheetEntry>& entries, const Fonts& fonts);

// Text helpers shared by the builders.
enum class Align { Left, Centre, Right };
// Fills `text` with its baseline at `origin`; `align` says which end of the text `origin` is.
void DrawText(Canvas& canvas, const Font& font, std::string_view text, Vec2 origin, float size, Colour colour,
              Align align = Align::Left);

}  // namespace artgen
