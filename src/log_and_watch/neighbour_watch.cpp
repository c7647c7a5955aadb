// Looks at what other plug-ins changed in our places: once the host draws its
// first radar frame (a widescreen plug-in patches on the first frame, after our
// attach) and once more a few seconds later. Logs every difference, naming the
// module a new pointer leads into, and lets the black ring follow a radar that
// another plug-in has scaled. Writes nothing into host code, and reads another
// module's memory only where Windows says it can be read.
#include "core/log.h"
#include "core/log_file.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "log_and_watch/log_and_watch.h"
#include "patch/patch.h"

namespace {

constexpr int AcrossCount = sizeof(host::FactorAcrossOperands) / 4;
constexpr int FactorCount = AcrossCount + sizeof(host::FactorUpDownOperands) / 4;
constexpr uint32_t SecondLookDelay = 5000;

// What each place held when last looked at, so the second look logs only news.
constinit uint8_t SeenBytes[WrittenSiteCapacity][5] = {};
constinit float SeenCells[WrittenSiteCapacity] = {};
constinit uint32_t SeenFactors[FactorCount + 2] = {};  // operands, then the two shared factors' bits

struct Box {
    float left, top, width, height;  // layout units; top counts up from the screen's bottom
};
constinit Box RadarAtStart = {};
constinit Box RingAtStart = {};
constinit bool StartNoted = false;

uint32_t Bits(float value) { return __builtin_bit_cast(uint32_t, value); }

enum class Where { Own, Module, Unreadable, Outside };

// Our own cells, or 4 readable bytes of a loaded module; nothing else is read.
// `module` gets the holder's file name, cut to `size`.
Where Locate(uint32_t address, char* module, uint32_t size) {
    const auto first = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FloatSlotTable[0]));
    if (address - first <= sizeof FloatSlotTable - 4) {
        const char own[] = "Veldrane";
        uint32_t i = 0;
        for (; i + 1 < size && i + 1 < sizeof own; ++i) module[i] = own[i];
        module[i] = '\0';
        return Where::Own;
    }
    if (!ModuleNameAt(address, module, size)) return Where::Outside;
    return PagesReadable(address, 4) ? Where::Module : Where::Unreadable;
}

bool ReadThrough(uint32_t operand, float* value) {
    char module[2];
    const uint32_t target = host::At<uint32_t>(operand);
    const Where where = Locate(target, module, sizeof module);
    if (where != Where::Own && where != Where::Module) return false;
    *value = host::At<float>(target);
    return true;
}

// ", points into NAME", ", points into NAME, at a page that cannot be read" or
// ", points to ADDRESS, outside every module"; false for the latter two.
bool Into(LogLine& line, const char* verb, uint32_t target) {
    char module[64];
    line.Text(verb);
    const Where where = Locate(target, module, sizeof module);
    if (where == Where::Outside) {
        line.Text(" to ").Hex(target, 8).Text(", outside every module");
        return false;
    }
    line.Text(" into ").Text(module[0] != '\0' ? module : "an unnamed module");
    if (where != Where::Unreadable) return true;
    line.Text(" at ").Hex(target, 8).Text(", a page that cannot be read: Veldrane does not read it");
    return false;
}

int LookAtWrittenSites(bool first) {
    int changes = 0;
    for (int i = 0; i < WrittenSiteCount; ++i) {
        const WrittenSite& kept = WrittenSites[i];
        const auto* now = reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(kept.site));
        bool changed = false;
        for (int b = 0; b < kept.count; ++b) {
            if (now[b] != (first ? kept.bytes[b] : SeenBytes[i][b])) changed = true;
            SeenBytes[i][b] = now[b];
        }
        const float value = kept.cell != nullptr ? *kept.cell : 0.0f;
        const bool cellChanged = Bits(value) != Bits(first ? kept.cellValue : SeenCells[i]);
        SeenCells[i] = value;
        if (!changed && !cellChanged) continue;
        ++changes;
        LogLine line;
        line.Text("code ").Hex(kept.site, 6).Text(": ");
        if (changed) {
            line.Text("now ").Bytes(kept.site, kept.count);
            if (kept.count == 4) Into(line, ", points", host::At<uint32_t>(kept.site));
            if (kept.count == 5) Into(line, ", leads", kept.site + 5 + host::At<uint32_t>(kept.site + 1));
        } else {
            line.Text("Veldrane's value now ").Float(value).Text(" (was ").Float(kept.cellValue).Text(")");
        }
        line.Text(": another plug-in changed what Veldrane wrote").End();
    }
    return changes;
}

int LookAtFactors(bool first) {
    int changes = 0;
    for (int i = 0; i < FactorCount + 2; ++i) {
        const bool across = i < AcrossCount || i == FactorCount;
        const uint32_t shared = across ? host::HorizontalFactor : host::VerticalFactor;
        const float game = across ? host::GameHorizontalFactor : host::GameVerticalFactor;
        const bool operand = i < FactorCount;
        const uint32_t site = !operand ? shared
                              : across ? host::FactorAcrossOperands[i]
                                       : host::FactorUpDownOperands[i - AcrossCount];
        // An operand's target, or a shared factor's own bits.
        const uint32_t now = host::At<uint32_t>(site);
        const uint32_t seen = first ? (operand ? shared : Bits(game)) : SeenFactors[i];
        SeenFactors[i] = now;
        if (now == seen) continue;
        ++changes;
        LogLine line;
        float factor = host::At<float>(shared);
        if (operand) {
            line.Text("code ").Hex(site, 6);
            if (!Into(line, ": multiplier now points", now) || !ReadThrough(site, &factor)) {
                line.End();
                continue;
            }
            line.Text(": another plug-in scales ").Text(site < host::RadarCodeEnd ? "the radar" : "the HUD");
        } else {
            line.Text("host ").Hex(site, 6).Text(": shared factor changed: another plug-in scales all that uses it, Veldrane's sprites too,");
        }
        line.Text(across ? " across by " : " up and down by ").Float(factor / game).End();
    }
    return changes;
}

bool Plausible(float factor) { return factor >= 0.25f && factor <= 4.0f; }  // false for a NaN
bool Finite(float value) { return value - value == 0.0f; }

LogLine& LogRing(LogLine& line, const char* what, float scaleX, float scaleY, float moveX, float moveY) {
    return line.Text(what).Text(": radar scaled ").Float(scaleX).Text(" by ").Float(scaleY).Text(", moved ")
        .Float(moveX).Text(" ").Float(moveY);
}

void SetRing(float x, float y, float width, float height) {
    StoreRingValue(BlackRingX, x);
    StoreRingValue(BlackRingY, y);
    StoreRingValue(BlackRingWidth, width);
    StoreRingValue(BlackRingHeight, height);
}

// The host draws the radar map at left W * fx * left, width W * fx * width (and
// likewise up and down); our ring is drawn with the shared factors. Where the
// two differ from what start-up set, the ring's drawn edges are mapped by the
// same scale and offset that took the radar from where our layout put it.
void FollowRadar() {
    if (!StartNoted) return;
    float fx, fy, left, top, width, height;
    if (!ReadThrough(host::RadarMapFactorX, &fx) || !ReadThrough(host::RadarMapFactorY, &fy) ||
        !ReadThrough(host::RadarMapLeft, &left) || !ReadThrough(host::RadarMapTop, &top) ||
        !ReadThrough(host::RadarMapWidth, &width) || !ReadThrough(host::RadarMapHeight, &height)) {
        LogLine().Text("black ring left as it is: the radar's values are read from outside every module, or from a page that cannot be read").End();
        return;
    }
    const float sharedX = host::At<float>(host::HorizontalFactor), sharedY = host::At<float>(host::VerticalFactor);
    const Box& radar = RadarAtStart;
    const Box& ring = RingAtStart;
    if (Bits(fx) == Bits(sharedX) && Bits(fy) == Bits(sharedY) && Bits(left) == Bits(radar.left) &&
        Bits(top) == Bits(radar.top) && Bits(width) == Bits(radar.width) && Bits(height) == Bits(radar.height)) {
        SetRing(ring.left, ring.top, ring.width, ring.height);
        return;
    }
    // Through memory, so that every step is rounded to a single as the host rounds it.
    volatile float scaleX = (fx * width) / (sharedX * radar.width);
    volatile float scaleY = (fy * height) / (sharedY * radar.height);
    volatile float moveX = fx * left / sharedX - scaleX * radar.left;
    volatile float moveY = fy * top / sharedY - scaleY * radar.top;
    const float margin = host::At<float>(host::SpriteMargin), size = host::At<float>(host::SpriteSizeFactor);
    if (!Plausible(scaleX) || !Plausible(scaleY) || !Finite(moveX) || !Finite(moveY) || !Finite(margin) ||
        !(size > 0.0f) || !Finite(size)) {
        LogLine line;
        LogRing(line, "black ring left as it is", scaleX, scaleY, moveX, moveY).Text(": not a plausible reading").End();
        return;
    }
    // Drawn edges in layout units: left x - margin, right x + width * size;
    // top y + margin, bottom y - height * size (y counts up from the bottom).
    volatile float ringLeft = scaleX * (ring.left - margin) + moveX;
    volatile float ringRight = scaleX * (ring.left + ring.width * size) + moveX;
    volatile float ringTop = scaleY * (ring.top + margin) + moveY;
    volatile float ringBottom = scaleY * (ring.top - ring.height * size) + moveY;
    volatile float x = ringLeft + margin;
    volatile float y = ringTop - margin;
    SetRing(x, y, (ringRight - x) / size, (y - ringBottom) / size);
    LogLine line;
    LogRing(line, "black ring follows the radar", scaleX, scaleY, moveX, moveY).Text(": now ").Float(BlackRingX).Text(" ")
        .Float(BlackRingY).Text(" ").Float(BlackRingWidth).Text(" ").Float(BlackRingHeight).End();
}

}  // namespace

void LookAtNeighbours(bool first) {
    const int changes = LookAtWrittenSites(first) + LookAtFactors(first);
    if (changes == 0) LogLine().Text(first ? "other plug-ins changed nothing" : "other plug-ins changed nothing since").End();
    FollowRadar();
    FlushLog();
}

void NoteLayoutAtStart() {
    StartNoted = ReadThrough(host::RadarMapLeft, &RadarAtStart.left) && ReadThrough(host::RadarMapTop, &RadarAtStart.top) &&
                 ReadThrough(host::RadarMapWidth, &RadarAtStart.width) &&
                 ReadThrough(host::RadarMapHeight, &RadarAtStart.height) && RadarAtStart.width != 0.0f &&
                 RadarAtStart.height != 0.0f;
    RingAtStart = {BlackRingX, BlackRingY, BlackRingWidth, BlackRingHeight};
}
