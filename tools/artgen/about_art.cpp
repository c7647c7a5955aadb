// The start-up slides: a dark panel with white text.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "art.h"
#include "texture_names.h"

namespace artgen {

namespace {

// Designed in square units at the slide's on-screen aspect; the frame squeezes them into the
// texture, and the stretch onto the screen undoes that.
constexpr float kDesignH = 258;
constexpr float kDesignW = kDesignH * kAboutAspect;
constexpr float kMargin = 26;

const Colour kWhite = Rgb(255, 255, 255);
const Colour kBody = Rgb(226, 230, 238);
const Colour kCode = Rgb(255, 214, 110);
const Colour kRed = Rgb(236, 62, 56);
const Colour kBlue = Rgb(120, 196, 250);
const Colour kHint = Rgb(168, 176, 192);

// One piece of a line: plain text, or a setting shown on a chip.
struct Run {
    std::string_view text;
    bool code = false;
};

class Slide {
public:
    Slide(const Fonts& fonts, int index)
        : fonts_(fonts),
          canvas_(
              Frame{kAboutSize.width, kAboutSize.height, kAboutSize.width / kDesignW, kAboutSize.height / kDesignH}) {
        // Opaque to the edge: the whole texture is the panel.
        canvas_.Clear(Rgb(8, 10, 15));
        const Shape panel = RoundRect({kDesignW / 2, kDesignH / 2}, {kDesignW / 2 + 1, kDesignH / 2 + 1}, 0);
        canvas_.Fill(panel, VerticalGradient(0, Rgb(30, 36, 50), kDesignH, Rgb(10, 12, 18)));
        const Shape border = RoundRect({kDesignW / 2, kDesignH / 2}, {kDesignW / 2 - 5, kDesignH / 2 - 5}, 8);
        canvas_.Fill(Subtract(border, Grow(border, -1.2f)), Rgb(255, 255, 255, 56));
        // Page dots, bottom right.
        const int pages = static_cast<int>(kAboutNames.size());
        for (int i = 0; i < pages; ++i) {
            const Vec2 c{kDesignW - kMargin - 4 - (pages - 1 - i) * 16, kDesignH - 18};
            canvas_.Fill(Circle(c, 3.6f), i == index ? kWhite : Rgb(255, 255, 255, 70));
        }
        // Bottom left, on every slide: the slides take the middle of the screen for some 40 s,
        // and a player who does not want them should not have to sit through four to learn how.
        float x = kMargin;
        const float baseline = kDesignH - 14.5f, size = 10.5f;
        for (const Run& r : {Run{"Hide these:"}, Run{"ShowAboutAtStart=0", true}, Run{"in"},
                             Run{"Veldrane\\Main.ini", true}}) {
            DrawText(canvas_, Font_(r), r.text, {x, baseline}, size, r.code ? kCode : kHint);
            x += Font_(r).Width(r.text, size) + fonts_.regular.Width(" ", size);
        }
    }

    // A heading at the top left, underlined in the ring's two colours.
    void Heading(std::string_view text) {
        DrawText(canvas_, fonts_.bold, text, {kMargin, 46}, 25, kWhite);
        Stripe(kMargin, 58, kDesignW - kMargin);
    }

    void Stripe(float x0, float y, float x1) {
        const float mid = (x0 + x1) / 2;
        canvas_.Fill(Capsule({x0 + 1.5f, y}, {mid - 2, y}, 1.5f), kRed);
        canvas_.Fill(Capsule({mid + 2, y}, {x1 - 1.5f, y}, 1.5f), kBlue);
    }

    // Word-wrapped text from (x, baseline) to the right margin; returns the next baseline.
    float Paragraph(std::string_view text, float x, float baseline, float size, float lineStep) {
        // Lines of even length: the narrowest width that needs no more lines than the full one,
        // so the last line is not a lone word.
        const float room = kDesignW - kMargin - x;
        std::vector<std::string> lines = Wrap(text, size, room);
        for (float width = room - 4; width > room / 3; width -= 4) {
            std::vector<std::string> narrower = Wrap(text, size, width);
            if (narrower.size() > lines.size()) break;
            lines = std::move(narrower);
        }
        for (const std::string& line : lines) {
            DrawText(canvas_, fonts_.regular, line, {x, baseline}, size, kBody);
            baseline += lineStep;
        }
        return baseline;
    }

    // One line each, all at one size: the largest at which the longest fits.
    void Bullets(std::initializer_list<std::string_view> items, float baseline, float step) {
        const float x = kMargin + 16, room = kDesignW - kMargin - x;
        float size = 16;
        for (std::string_view item : items) size = std::min(size, 16.f * room / fonts_.regular.Width(item, 16));
        for (std::string_view item : items) {
            canvas_.Fill(Circle({kMargin + 4, baseline - size * 0.3f}, 3), kRed);
            DrawText(canvas_, fonts_.regular, item, {x, baseline}, size, kBody);
            baseline += step;
        }
    }

    // One line of runs, centred; settings get a chip behind them.
    void Line(const std::vector<Run>& runs, float baseline, float size) {
        const float space = fonts_.regular.Width(" ", size), pad = 5;
        float width = 0;
        for (const Run& r : runs) width += Font_(r).Width(r.text, size) + (r.code ? 2 * pad : 0) + space;
        width -= space;
        float x = (kDesignW - width) / 2;
        for (const Run& r : runs) {
            const float w = Font_(r).Width(r.text, size);
            if (r.code) {
                const float capH = fonts_.bold.CapHeight(size);
                canvas_.Fill(RoundRect({x + w / 2 + pad, baseline - capH / 2}, {w / 2 + pad, capH / 2 + 6}, 5),
                             Rgb(255, 255, 255, 34));
                x += pad;
            }
            DrawText(canvas_, Font_(r), r.text, {x, baseline}, size, r.code ? kCode : kBody);
            x += w + (r.code ? pad : 0) + space;
        }
    }

    Canvas& canvas() { return canvas_; }

private:
    const Font& Font_(const Run& r) const { return r.code ? fonts_.bold : fonts_.regular; }

    std::vector<std::string> Wrap(std::string_view text, float size, float width) const {
        std::vector<std::string> lines;
        std::string line;
        for (size_t start = 0; start <= text.size();) {
            const size_t space = std::min(text.find(' ', start), text.size());
            const std::string_view word = text.substr(start, space - start);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (!line.empty() && fonts_.regular.Width(candidate, size) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            start = space + 1;
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }

    const Fonts& fonts_;
    Canvas canvas_;
};

txd::Texture Welcome(const Fonts& fonts, const std::string& name) {
    Slide s(fonts, 0);
    const float room = kDesignW - 2 * kMargin;
    const float size = std::min(44.f, 44.f * room / fonts.bold.Width("Veldrane HUD", 44));
    DrawText(s.canvas(), fonts.bold, "Veldrane HUD", {kDesignW / 2, 104}, size, kWhite, Align::Centre);
    s.Stripe(70, 122, kDesignW - 70);
    DrawText(s.canvas(), fonts.regular, "A new heads-up display", {kDesignW / 2, 156}, 19, kBody, Align::Centre);
    DrawText(s.canvas(), fonts.regular, "for GTA San Andreas", {kDesignW / 2, 180}, 19, kBody, Align::Centre);
    return s.canvas().ToTexture(name);
}

txd::Texture Features(const Fonts& fonts, const std::string& name) {
    Slide s(fonts, 1);
    s.Heading("What it shows");
    s.Bullets({"Health left, armour right round the radar", "A red flash on the ring when you are hit", "Wanted stars",
               "The weapon in hand, with its ammo", "Money as it comes and goes", "A phone with the clock: press P"},
              90, 24);
    return s.canvas().ToTexture(name);
}

txd::Texture Layout(const Fonts& fonts, const std::string& name) {
    Slide s(fonts, 2);
    s.Heading("Your layout");
    s.Paragraph("Move, resize and recolour the radar and its rings in", kMargin, 90, 16, 20);
    s.Line({{"Veldrane\\Radar.ini", true}}, 146, 17);
    s.Paragraph("Move it all with two numbers:", kMargin, 186, 16, 20);
    s.Line({{"Radar.Move.X=10", true}, {"Radar.Move.Y=-5", true}}, 216, 15);
    return s.canvas().ToTexture(name);
}

txd::Texture Hide(const Fonts& fonts, const std::string& name) {
    Slide s(fonts, 3);
    s.Heading("Start-up slides");
    DrawText(s.canvas(), fonts.bold, "To hide these slides:", {kDesignW / 2, 110}, 19, kWhite, Align::Centre);
    s.Line({{"set"}, {"ShowAboutAtStart=0", true}}, 150, 17);
    s.Line({{"in"}, {"Veldrane\\Main.ini", true}}, 186, 17);
    return s.canvas().ToTexture(name);
}

}  // namespace

txd::Dictionary MakeAbout(const Fonts& fonts) {
    txd::Dictionary d;
    d.textures.push_back(Welcome(fonts, std::string(kAboutNames[0])));
    d.textures.push_back(Features(fonts, std::string(kAboutNames[1])));
    d.textures.push_back(Layout(fonts, std::string(kAboutNames[2])));
    d.textures.push_back(Hide(fonts, std::string(kAboutNames[3])));
    return d;
}

}  // namespace artgen
