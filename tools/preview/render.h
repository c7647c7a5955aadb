// Renders what the plug-in asked the simulated host to draw into an RGBA image,
// so a frame can be judged by eye.
//
// The image stands for the game's screen: one image pixel is one screen pixel,
// and its size gives the screen factors (width / 640, height / 448) the game
// applies to a text's outline offsets.
//
// Text is an approximation of the game's font with DejaVu Sans Bold. Vertically,
// a text's y is the top of the game's 20-unit glyph cell: capitals span units
// 3 to 17, so their height in pixels is 14 * font.scaleY (scaleY already holds
// the screen factor). Horizontally the game draws its glyph textures twice as
// wide as tall at equal scales, so glyphs are stretched by 2 * scaleX / scaleY,
// and, as in the game, each character advances by an extra `edge` units. The
// outline, in dropColour under the fill, reaches as far as the game's eight
// copies offset by edge * the screen factors: the fill's coverage grown by an
// ellipse of those radii, without the holes the copies leave around thin
// strokes. "~x~" tokens print nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/host.h"

namespace preview {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // R,G,B,A per pixel, rows top to bottom
    // Drawing changes only the pixels in [clipLeft, clipRight) x [clipTop,
    // clipBottom), each as the whole image's drawing would: a part of a
    // screen drawn again is the same as the whole drawn again.
    int clipLeft = 0, clipTop = 0, clipRight = 1 << 30, clipBottom = 1 << 30;
};

// A soft grey gradient with a faint grid every 64 pixels, so placement is easy to judge.
Image Blank(int width, int height);

using TextureLookup = std::function<const sim::TexturePixels*(uint32_t)>;

// Draws the record's sprites (stretched over their rectangles with bilinear
// sampling, clamped at the borders, flipped when a rectangle is, alpha-blended)
// and texts, in the order the host was asked for them (record.calls; when it
// holds no DrawSprite/PrintString calls, all sprites, then all texts).
// A handle the lookup does not know draws a magenta box.
void DrawRecord(Image& image, const sim::DrawRecord& record, const std::string& fontFile,
                const TextureLookup& lookup = sim::TextureForHandle);

// Where DrawRecord paints a text of the record, its fill and outline, on a
// screen of width x height: false when it paints nothing there (or only a
// placeholder for a missing font or an impossible scale).
struct PixelBox {
    float left, top, right, bottom;
};
bool TextBox(const sim::TextDraw& text, const std::string& fontFile, int width, int height, PixelBox& box);

// A strip along the top-left edge with the four ring-quarter textures the
// plug-in chose (health first, health second, armour first, armour second), each
// `cell` pixels square over a checkerboard, captioned below. Handle 0 (none
// chosen) leaves its cell empty and captions it so.
void DrawRingStrip(Image& image, const uint32_t handles[4], const std::string& fontFile, int cell = 64,
                   const TextureLookup& lookup = sim::TextureForHandle);

// A small caption line at the top-left corner (frame name, time).
void DrawCaption(Image& image, const std::string& text, const std::string& fontFile);

// The game's picture with a dark band of kAnnotationBand pixels added below it, holding the
// caption and the ring strip: nothing the preview adds covers what the game shows.
constexpr int kAnnotationBand = 152;
Image Annotated(const Image& game, const std::string& caption, const uint32_t ringQuarters[4],
                const std::string& fontFile, const TextureLookup& lookup = sim::TextureForHandle);

// Contact sheet layout: thumbnails at most `thumbWidth` wide and as tall (height
// kept in proportion; every row as tall as the tallest, every column as wide as
// `thumbWidth`), a caption band under each, `kSheetPadding` pixels around and
// between cells. Columns: min(columns, number of frames), and no more than fit
// in kSheetMaxWidth. Rows stop at kSheetMaxHeight: frames beyond what fits are
// left out, and so are `leftOut` more the caller kept back; a line under the
// last row says how many.
constexpr int kSheetPadding = 8;
constexpr int kSheetCaptionHeight = 20;
constexpr int kSheetMaxWidth = 4096;
constexpr int kSheetMaxHeight = 8192;
Image ContactSheet(const std::vector<std::pair<std::string, Image>>& frames, int columns, int thumbWidth,
                   const std::string& fontFile, int leftOut = 0);

// How many frames of `frameWidth` x `frameHeight` a contact sheet shows, so
// that a caller need keep no more.
int SheetCapacity(int frameWidth, int frameHeight, int columns, int thumbWidth);

// The frame scaled (area-averaged) to at most `boxWidth` x `boxHeight`, in proportion.
Image Thumbnail(const Image& frame, int boxWidth, int boxHeight);

bool SavePng(const std::string& path, const Image& image, std::string& error);

}  // namespace preview
