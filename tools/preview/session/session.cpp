#include "session.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "sim/host_state.h"

namespace session {
namespace {

Moment Capture(const std::string& label, sim::Frame (*drawFrame)()) {
    Moment m;
    m.label = label;
    m.timeMs = sim::NowMilliseconds();
    m.frame = drawFrame();
    const uint32_t quarters[4] = {0x58A81F, 0x58A973, 0x58AA21, 0x58A8C9};
    for (int i = 0; i < 4; ++i) m.ringQuarters[i] = sim::HostGet<uint32_t>(quarters[i]);
    m.weaponOperands[0] = sim::OperandFloat(0x58F9E6);
    m.weaponOperands[1] = sim::OperandFloat(0x58FA12);
    m.moneyOperands[0] = sim::OperandFloat(0x58F5FC);
    m.moneyOperands[1] = sim::OperandFloat(0x58F5DC);
    const uint32_t fullHud[4] = {0x58EC16, 0x58EC04, 0x58F927, 0x58F913};
    for (int i = 0; i < 4; ++i) m.fullHudOperands[i] = sim::OperandFloat(fullHud[i]);
    // The host multiplies the map's left, top, width and height by the factors it
    // loads through 0x5834BC and 0x5834EE, which another plug-in may redirect.
    auto through = [](uint32_t site) {
        float value;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
        return value;
    };
    const float width = static_cast<float>(sim::HostGet<int32_t>(0xC17044));
    const float height = static_cast<float>(sim::HostGet<int32_t>(0xC17048));
    const float fx = width * through(0x5834BC), fy = height * through(0x5834EE);
    m.radarBox[0] = through(0x5834D4) * fx;
    m.radarBox[1] = height - through(0x583500) * fy;
    m.radarBox[2] = m.radarBox[0] + through(0x5834C2) * fx;
    m.radarBox[3] = m.radarBox[1] + through(0x5834F6) * fy;
    return m;
}

// The host formats its ammo text from two numbers (clip and total) or one.
std::string HostFormatsAmmo(int32_t first, int32_t second, bool two) {
    sim::Registers registers = sim::DistinctRegisters();
    registers.eax = static_cast<uint32_t>(first);
    registers.ecx = static_cast<uint32_t>(second);
    registers.edx = 0;
    registers.esi = static_cast<uint32_t>(first);
    const uint32_t site = two ? 0x58944D : 0x58947B;
    const std::vector<uint32_t> stack =
        two ? std::vector<uint32_t>{static_cast<uint32_t>(first), static_cast<uint32_t>(second), 0}
            : std::vector<uint32_t>{0};
    return sim::EnterSite(site, registers, stack).failure;
}

// The simulated host as a script's stage: its virtual clock, its own ammo
// formatting, and a frame drawn and kept as a moment.
class SimStage : public Stage {
public:
    SimStage(Result& result, sim::Frame (*drawFrame)(), const std::function<std::string(const Moment&)>& onMoment)
        : result_(result), drawFrame_(drawFrame), onMoment_(onMoment) {}
    void RunFor(uint32_t milliseconds) override { sim::RunFor(milliseconds); }
    uint64_t NowMilliseconds() override { return sim::NowMilliseconds(); }
    std::string FormatAmmo(int32_t first, int32_t second, bool two) override { return HostFormatsAmmo(first, second, two); }
    std::string Frame(const Command& frame) override {
        Moment moment = Capture(frame.label, drawFrame_);
        if (!onMoment_) {
            result_.moments.push_back(std::move(moment));
            return "";
        }
        return onMoment_(moment);
    }

private:
    Result& result_;
    sim::Frame (*drawFrame_)();
    const std::function<std::string(const Moment&)>& onMoment_;
};

}  // namespace

const Moment* Result::Find(const std::string& label) const {
    for (const Moment& m : moments) {
        if (m.label == label) return &m;
    }
    return nullptr;
}

uint32_t Handle(const Result& result, const std::string& dictionaryAndName) {
    auto it = result.handles.find(dictionaryAndName);
    return it == result.handles.end() ? 0 : it->second;
}

std::string Play(const std::string& script, Result& result, sim::Frame (*drawFrame)(),
                 const std::function<std::string(const Moment&)>& onMoment, bool fromDefaults) {
    Playing playing;
    const std::string error = Read(script, fromDefaults, playing);
    if (!error.empty()) return error;
    SimStage stage(result, drawFrame, onMoment);
    return PlayOn(playing, stage);
}

namespace {

std::string TextureName(uint32_t handle) {
    const sim::TexturePixels* texture = sim::TextureForHandle(handle);
    if (texture == nullptr) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "handle 0x%X", handle);
        return buffer;
    }
    std::string dictionary = texture->dictionary;
    for (char& c : dictionary) c = c == '\\' ? '/' : c;
    return dictionary + ":" + texture->name;
}

// Rounded, so that the x87 precision of one runtime and another cannot part them.
std::string Rounded(float value) {
    if (std::isnan(value)) return "nan";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return std::strcmp(buffer, "-0.00") == 0 ? "0.00" : buffer;
}

}  // namespace

std::string Trace(const Moment& m) {
    std::ostringstream out;
    out << "frame " << m.label << "\n";
    for (const sim::SpriteDraw& s : m.frame.draws.sprites) {
        out << "  sprite " << TextureName(s.handle) << " " << Rounded(s.left) << " " << Rounded(s.bottom) << " "
            << Rounded(s.right) << " " << Rounded(s.top) << " rgba " << int{s.r} << " " << int{s.g} << " " << int{s.b}
            << " " << int{s.a} << "\n";
    }
    for (const sim::TextDraw& t : m.frame.draws.texts) {
        char colours[48];
        std::snprintf(colours, sizeof colours, "%08X/%08X", t.font.colour, t.font.dropColour);
        out << "  text \"" << t.text << "\" " << Rounded(t.x) << " " << Rounded(t.y) << " scale "
            << Rounded(t.font.scaleX) << " " << Rounded(t.font.scaleY) << " style " << t.font.style << " edge "
            << t.font.edge << " wrap " << t.font.wrapBits << " colour " << colours << "\n";
    }
    out << "  radar " << Rounded(m.radarBox[0]) << " " << Rounded(m.radarBox[1]) << " " << Rounded(m.radarBox[2]) << " "
        << Rounded(m.radarBox[3]) << "\n";
    out << "  ring";
    for (uint32_t quarter : m.ringQuarters) out << " " << TextureName(quarter);
    out << "\n  operands weapon " << Rounded(m.weaponOperands[0]) << " " << Rounded(m.weaponOperands[1]) << " money "
        << Rounded(m.moneyOperands[0]) << " " << Rounded(m.moneyOperands[1]) << " full-hud";
    for (float f : m.fullHudOperands) out << " " << Rounded(f);
    out << "\n";
    for (const std::string& failure : m.frame.failures) out << "  failure " << failure << "\n";
    return out.str();
}

}  // namespace session
