/*
 * Edits the host's machine code in place: it points float operands at the plug-in's own cells,
 * overwrites single bytes and pointers, and lays down five-byte jumps and calls. A patch copies
 * the old bytes into a SiteRecord, opens the site with MakeWritable, stores the new bytes and lets
 * the record read them back for the log and WrittenSites. The FromIni variants read a key first
 * and skip the write when it gives no usable value. The float patches share FloatSlotCounter, so
 * the order of calls decides which cell a site gets.
 */
#include "patch/patch.h"

#include "core/log.h"
#include "core/overlay_state.h"
#include "core/platform.h"
#include "patch/ini_values.h"

// Constant-initialised, as are the float cells below, so both are ready before the constructor of
// any static object runs.
constinit WrittenSite WrittenSites[WrittenSiteCapacity] = {};
constinit int WrittenSiteCount = 0;

extern "C" {
constinit float FloatSlotTable[FloatSlotCount] = {};
constinit int32_t FloatSlotCounter = 0;
}

namespace {

// Hands out the next cell with its value, or null when the table is full; a
// full table is a programming error, refused before anything is written.
float* TakeFloatSlot(float value) {
    if (FloatSlotCounter < 0 || FloatSlotCounter >= FloatSlotCount) return nullptr;
    // The counter is not advanced here but in PointOperandAt, so a cell taken must be put to use
    // before the next one is asked for.
    float* cell = &FloatSlotTable[FloatSlotCounter];
    *cell = value;
    return cell;
}

// The bytes of a site as start-up found them, for the log's before-and-after line.
class SiteRecord {
public:
    // Must be built before the site is written, and count must not exceed the 5 bytes of before_.
    SiteRecord(uint32_t site, uint32_t count) : site_(site), count_(count) {
        const auto* bytes = reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(site));
        for (uint32_t i = 0; i < count; ++i) before_[i] = bytes[i];
    }
    // Logs the write and keeps what was written for later comparison.
    void Log(const volatile float* cell = nullptr) const {
        // Once all 96 entries are in use, further writes still happen and are logged, but are no
        // longer kept for comparison.
        if (WrittenSiteCount < WrittenSiteCapacity) {
            WrittenSite& kept = WrittenSites[WrittenSiteCount++];
            kept.site = site_;
            kept.count = static_cast<uint8_t>(count_);
            // Read back from the site rather than taken from the caller, so the entry holds what
            // the code contains after the write.
            for (uint32_t i = 0; i < count_; ++i) kept.bytes[i] = reinterpret_cast<const volatile uint8_t*>(site_)[i];
            kept.cell = cell;
            kept.cellValue = cell != nullptr ? *cell : 0.0f;
        }
        LogLine line;
        line.Text("code ").Hex(site_, 6).Text(": ");
        for (uint32_t i = 0; i < count_; ++i) line.Hex(before_[i], 2).Text(i + 1 < count_ ? " " : "");
        line.Text(" -> ").Bytes(site_, count_).End();
    }

private:
    uint32_t site_, count_;
    uint8_t before_[5];
};

// A row whose value is not used keeps its cell all the same, so that every row
// keeps its cell whatever the file holds.
void SetFloatSlotAside() {
    // Stops at FloatSlotCount, so rows beyond a full table leave the counter in range.
    if (FloatSlotCounter >= 0 && FloatSlotCounter < FloatSlotCount) ++FloatSlotCounter;
}

// The cell already holds its value when the operand starts to point at it, so host code running
// meanwhile loads a finished number. Advancing the counter by one relies on the cell being the one
// at FloatSlotCounter.
void PointOperandAt(uint32_t site, float* cell) {
    const SiteRecord record(site, 4);
    MakeWritable(site, 4);
    WriteOperand(site, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell)));
    ++FloatSlotCounter;
    record.Log(cell);
}

// A JMP or CALL at a hook site that leads out of the host's own module is
// another plug-in's hook: worth a line, since the two will fight over the place.
void LogForeignBranch(uint32_t site) {
    const auto* bytes = reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(site));
    if (bytes[0] != 0xE8 && bytes[0] != 0xE9) return;
    uint32_t displacement = 0;
    // The displacement is little-endian, so its highest byte goes in first. Unsigned wrap-around
    // takes care of backward branches: E9 FB FF FF FF gives 0xFFFFFFFB, that is -5, and the target
    // is the site itself.
    for (int i = 4; i >= 1; --i) displacement = (displacement << 8) | bytes[i];
    const uint32_t target = site + 5 + displacement;
    const HMODULE module = ModuleAt(target);
    // A branch that stays inside the site's module is not foreign; a target in no module at all is
    // still reported.
    if (module != nullptr && module == ModuleAt(site)) return;
    char name[MAX_PATH + 1];
    name[0] = '\0';
    if (module != nullptr && GetModuleFileNameA(module, name, MAX_PATH) == 0) name[0] = '\0';
    name[MAX_PATH] = '\0';
    LogLine line;
    line.Text("code ").Hex(site, 6).Text(bytes[0] == 0xE9 ? ": already jumps to " : ": already calls ").Hex(target, 8);
    if (name[0] != '\0') {
        line.Text(" in ").Text(name);
    } else {
        line.Text(module != nullptr ? " in an unnamed module" : " in no module");
    }
    line.Text(": another plug-in hooks this place; Veldrane's hook is written over it").End();
}

}  // namespace

HMODULE ModuleAt(uint32_t address) {
    HMODULE module = nullptr;
    // With these flags the second argument is an address rather than a name, and the reference
    // count stays as it was: the handle must not be freed and does not keep the module loaded.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(address)), &module)) {
        return nullptr;
    }
    return module;
}

// Walks region by region, since one VirtualQuery answer covers just a run of pages with equal
// attributes. For address 0x401FF0 and 0x20 bytes, a region ending at 0x402000 covers the first
// 0x10, so a second query follows. Zero bytes give true without a query.
bool PagesReadable(uint32_t address, uint32_t bytes) {
    for (uint32_t at = address; at - address < bytes;) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(at)), &info, sizeof info) != sizeof info) {
            return false;
        }
        constexpr DWORD ReadAccess = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                     PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        // State is tested first because Protect is undefined for pages that are not committed.
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) != 0 || (info.Protect & ReadAccess) == 0) return false;
        const uint32_t end = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.BaseAddress)) + info.RegionSize;
        // The end wraps to zero for a region that reaches the top of the 32-bit space; without
        // this test the walk could go on from address 0.
        if (end <= at) return false;
        at = end;
    }
    return true;
}

bool ModuleNameAt(uint32_t address, char* name, uint32_t size) {
    name[0] = '\0';
    const HMODULE module = ModuleAt(address);
    if (module == nullptr) return false;
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A length of MAX_PATH means a cut-off path, whose last part could be a wrong name. The module
    // exists all the same, hence true with an empty name.
    if (length == 0 || length >= MAX_PATH) return true;
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
    }
    uint32_t i = 0;
    // A long name is cut to size - 1 characters to leave room for the terminator, so size must be
    // at least 1.
    for (; start + i < length && i + 1 < size; ++i) name[i] = path[start + i];
    name[i] = '\0';
    return true;
}

namespace {

void WriteRelative(uint32_t site, uint8_t opcode, const void* target) {
    // This check and the record both need the old bytes, so they come before the first store.
    LogForeignBranch(site);
    const SiteRecord record(site, 5);
    MakeWritable(site, 5);
    *reinterpret_cast<volatile uint8_t*>(site) = opcode;
    // Counted from the end of the 5-byte instruction: for site 0x58A000 and target 0x10001000 it
    // is 0x10001000 - 0x58A005 = 0x0FA76FFB. A target below the site wraps to the right negative
    // value.
    const uint32_t displacement = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)) - (site + 5);
    WriteOperand(site + 1, displacement);
    record.Log();
}

}  // namespace

void MakeWritable(uint32_t site, uint32_t bytes) {
    // VirtualProtect fails without a place for the old protection; OldProtect is overwritten by
    // each call and not read here.
    VirtualProtect(reinterpret_cast<LPVOID>(static_cast<uintptr_t>(site)), bytes, PAGE_EXECUTE_READWRITE,
                   &OldProtect);
}

void WriteOperand(uint32_t site, uint32_t value) {
    // One store: workers rewrite operands while the host may run that code.
    *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(site)) = value;
}

bool MoveWithinRange(float value, float offset, float* moved) {
    // Through memory, so that the x87 rounds the sum to a single before it is tested.
    volatile float sum = value + offset;
    *moved = sum;
    // For 3e38 + 1e38 the sum rounds to infinity, and infinity minus itself is a NaN, which equals
    // nothing. The caller's variable holds that infinity even when the result is false.
    return *moved - *moved == 0.0f;  // false for an infinity (or a NaN)
}

bool ReadFloatKey(const char* key, float offset, float* used) {
    float value = 0.0f;
    // This overload does not log, so the line is put together here; each way out ends the line and
    // reports the key once.
    const IniSource source = ReadIniFloat(key, &value);
    LogLine line;
    line.Text(CurrentIniName()).Text(" ").Text(key);
    if (source != IniSource::File) {
        LogIniSource(line, source, "the game's own value stays");
        line.End();
        ReportIniKey(key, source);
        return false;
    }
    if (!MoveWithinRange(value, offset, used)) {
        // Moved beyond the range of a float: no value the host could draw with.
        line.Text(" (file ").Float(value).Text(", moved by ").Float(offset).Text(": out of range, the game's own value stays)");
        line.End();
        ReportKey(key, KeyOutcome::MovedOutOfRange);
        return false;
    }
    line.Text(" = ").Float(*used);
    if (offset != 0.0f) {
        line.Text(" (file ").Float(value).Text(", moved by ").Float(offset).Text(")");
    } else {
        LogIniSource(line, source, "");
    }
    line.End();
    ReportKey(key, KeyOutcome::Used);
    return true;
}

bool PatchFloatFromIni(uint32_t site, const char* key, float offset) {
    float used;
    if (!ReadFloatKey(key, offset, &used)) {
        SetFloatSlotAside();
        return false;
    }
    PatchFloatConst(site, used);
    return true;
}

void PatchFloatConst(uint32_t site, float value) {
    // With the table full, the site keeps the host's operand and no log line is written.
    if (float* cell = TakeFloatSlot(value)) PointOperandAt(site, cell);
}

bool ReadByteKey(const char* key, uint8_t* used) {
    int32_t value = 0;
    const IniSource source = ReadIniInteger(key, &value);
    const bool outOfRange = source == IniSource::File && (value < 0 || value > 255);
    LogLine line;
    line.Text(CurrentIniName()).Text(" ").Text(key);
    if (source != IniSource::File || outOfRange) {
        // Passed off as Unreadable so that the log quotes the text: 256 is shown that way with the
        // range as the reason, while the observer is told OutOfRange.
        LogIniSource(line, outOfRange ? IniSource::Unreadable : source,
                     outOfRange ? "not 0 to 255, the game's own value stays" : "the game's own value stays");
        line.End();
        if (outOfRange) {
            ReportKey(key, KeyOutcome::OutOfRange);
        } else {
            ReportIniKey(key, source);
        }
        return false;
    }
    line.Text(" = ").Decimal(value).Text(" (file)").End();
    ReportKey(key, KeyOutcome::Used);
    *used = static_cast<uint8_t>(value);
    return true;
}

bool PatchByteFromIni(uint32_t site, const char* key) {
    uint8_t value;
    if (!ReadByteKey(key, &value)) return false;
    PatchByte(site, value);
    return true;
}

void PatchByte(uint32_t site, uint8_t value) {
    const SiteRecord record(site, 1);
    MakeWritable(site, 1);
    *reinterpret_cast<volatile uint8_t*>(site) = value;
    record.Log();
}

void PatchPointer(uint32_t site, const void* target) {
    const SiteRecord record(site, 4);
    MakeWritable(site, 4);
    WriteOperand(site, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)));
    record.Log();
}

void WriteJump(uint32_t site, const void* target) { WriteRelative(site, 0xE9, target); }

void WriteCall(uint32_t site, const void* target) { WriteRelative(site, 0xE8, target); }
