// TrueType text for the generated art, rasterised by stb_truetype into coverage masks.
// Sizes are em sizes in design units; text is UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paint.h"

struct stbtt_fontinfo;

namespace artgen {

class Font {
public:
    Font();
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    bool Load(const std::string& path, std::string& error);

    float Width(std::string_view text, float size) const;
    float CapHeight(float size) const;
    // Adds the glyphs, baseline starting at `origin`, into `mask` (union with what is there).
    void Draw(Mask& mask, std::string_view text, Vec2 origin, float size) const;

private:
    std::vector<unsigned char> data_;
    std::unique_ptr<stbtt_fontinfo> info_;
    float emScale_ = 0;    // font units to em
    float capHeight_ = 0;  // in em
};

struct Fonts {
    Font regular, bold;
};

inline constexpr const char* kRegularFontFile = "DejaVuSans.ttf";
inline constexpr const char* kBoldFontFile = "DejaVuSans-Bold.ttf";

bool LoadFonts(const std::string& dir, Fonts& out, std::string& error);

}  // namespace artgen
