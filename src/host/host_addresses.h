// Every address of gta_sa.exe 1.0 the plug-in uses, by name. The two accepted
// builds (14383616 and 5189632 bytes) share these addresses.
#pragma once

#include <stdint.h>

// Addresses that the hand-written hook stubs embed as text.
#define VELDRANE_STRINGIFY2(x) #x
#define VELDRANE_STRINGIFY(x) VELDRANE_STRINGIFY2(x)
#define HOST_STATUS_DRAW_CONTINUE 0x588050
#define HOST_AMMO_TEXT_CONTINUE 0x58EC30
#define HOST_AMMO_CAPTURE_CONTINUE 0x58948E
#define HOST_AMMO_FORMAT 0x866D9C
#define HOST_TEXT_BUFFER 0xB71670

namespace host {

// ---- Variables -------------------------------------------------------------
constexpr uint32_t PlayerRecordPointer = 0xB7CD98;  // 0 while there is no player; 400-byte records
constexpr uint32_t PlayerRecordStride = 400;
constexpr uint32_t PlayerInFocus = 0xB7CD74;        // byte: index of the player in focus
constexpr uint32_t MaxHealth = 0xB7CEE7;            // byte
constexpr uint32_t MaxArmour = 0xB7CEE8;            // byte
constexpr uint32_t PlayerState = 0xB7CE74;          // byte, only tested for zero
constexpr uint32_t Money = 0xB7CE50;                // int32
constexpr uint32_t ScreenWidth = 0xC17044;          // int32, pixels
constexpr uint32_t ScreenHeight = 0xC17048;         // int32, pixels
constexpr uint32_t HorizontalFactor = 0x859520;     // float, 1/640; other plug-ins may change it
constexpr uint32_t VerticalFactor = 0x859524;       // float, 1/448
constexpr uint32_t SpriteSizeFactor = 0x858B8C;     // float Q
constexpr uint32_t SpriteMargin = 0x858B90;         // float P
constexpr uint32_t ClockHours = 0xB70153;           // byte
constexpr uint32_t ClockMinutes = 0xB70152;         // byte
constexpr uint32_t HudHidden = 0xB7356F;            // byte: 1 while the HUD must not be drawn
constexpr uint32_t DrawClock = 0xBAA400;            // 32-bit value; texts only while it holds 1
constexpr uint32_t HudColours = 0xBAB22C;           // host colour table object
constexpr uint32_t HudColourWord1 = 0xBAB230;       // word 4 bytes into the colour table
constexpr uint32_t TextBuffer = HOST_TEXT_BUFFER;          // host buffer of the ammo text
constexpr uint32_t FullHudKey = 0xB72EE8;           // 32-bit key state word
constexpr uint32_t PhoneKey = 0xB72FD8;             // 32-bit key state word ('P')
constexpr uint32_t PadCircle = 0xB7347A;            // int16, 255 while pressed
constexpr uint32_t PadL2 = 0xB73462;
constexpr uint32_t PadR2 = 0xB73466;
constexpr uint32_t PadTriangle = 0xB73476;

// ---- Player record fields --------------------------------------------------
constexpr uint32_t HealthOffset = 0x540;       // float
constexpr uint32_t ArmourOffset = 0x548;       // float
constexpr uint32_t WantedChainOffset = 0x480;  // pointer -> pointer -> +0x2C wanted level
constexpr uint32_t WantedLevelOffset = 0x2C;   // uint32
constexpr uint32_t WeaponEntriesOffset = 0x5A0;
constexpr uint32_t WeaponEntryBytes = 28;      // type is the first field, int32
constexpr uint8_t WeaponSlotCount = 13;
constexpr uint32_t CurrentWeaponSlotOffset = 0x718;  // byte

// ---- Host format strings (only their addresses are passed) ----------------
constexpr uint32_t NumberFormat = 0x859508;   // "%d"
constexpr uint32_t ClockFormat = 0x859A6C;    // "%02d:%02d"
constexpr uint32_t AmmoFormat = HOST_AMMO_FORMAT;
constexpr uint32_t MoneyFormat = 0x866C8C;    // first character is the sign we maintain
constexpr uint32_t MoneyFormatDigit1 = 0x866C90;
constexpr uint32_t MoneyFormatDigit2 = 0x866C97;

// ---- Code sites -----------------------------------------------------------
constexpr uint32_t StatusDrawSite = 0x58AA2A;      // JMP -> status draw hook
constexpr uint32_t StatusDrawContinue = HOST_STATUS_DRAW_CONTINUE; // after ESP += 0x34
constexpr uint32_t AmmoTextSite = 0x58EC28;        // JMP -> ammo text hook
constexpr uint32_t AmmoTextContinue = HOST_AMMO_TEXT_CONTINUE;
constexpr uint32_t AmmoCaptureTwoSite = 0x58944D;  // JMP -> two-number capture
constexpr uint32_t AmmoCaptureOneSite = 0x58947B;  // JMP -> single-number capture
constexpr uint32_t AmmoCaptureContinue = HOST_AMMO_CAPTURE_CONTINUE;
constexpr uint32_t TextureLoadSite = 0x5BD765;     // CALL -> texture load hook
constexpr uint32_t HudTxdPathOperand = 0x5BA860;   // operand of the push of "MODELS\HUD.TXD"

// Ring quarters in the radar drawing code: sprite operands of the four draws.
constexpr uint32_t HealthQuarterFirst = 0x58A81F;
constexpr uint32_t HealthQuarterSecond = 0x58A973;
constexpr uint32_t ArmourQuarterFirst = 0x58AA21;
constexpr uint32_t ArmourQuarterSecond = 0x58A8C9;
constexpr uint32_t RingQuarterBytes = 0x58AA36;    // two bytes set to 0xFF

// Float operands that workers point at cells of their own.
constexpr uint32_t MoneyOperandX = 0x58F5FC;
constexpr uint32_t MoneyOperandY = 0x58F5DC;
constexpr uint32_t WeaponOperandX = 0x58F9E6;
constexpr uint32_t WeaponOperandY = 0x58FA12;
constexpr uint32_t FullHudOperandA1 = 0x58EC16;
constexpr uint32_t FullHudOperandA2 = 0x58EC04;
constexpr uint32_t FullHudOperandB1 = 0x58F927;
constexpr uint32_t FullHudOperandB2 = 0x58F913;

// The radar map's box: operands of its left, top, width and height, and of the
// factors the host multiplies them by (the shared 1/640 and 1/448 below).
constexpr uint32_t RadarMapLeft = 0x5834D4;
constexpr uint32_t RadarMapTop = 0x583500;
constexpr uint32_t RadarMapWidth = 0x5834C2;
constexpr uint32_t RadarMapHeight = 0x5834F6;
constexpr uint32_t RadarMapFactorX = 0x5834BC;
constexpr uint32_t RadarMapFactorY = 0x5834EE;

// Operands through which host code loads the shared factors, a few bytes before
// the layout sites that the plug-in or its workers write; a widescreen plug-in
// points them at factors of its own. Those below RadarCodeEnd draw the radar.
constexpr uint32_t FactorAcrossOperands[] = {
    0x5834BC, 0x58A443, 0x58A5DA, 0x58A6E0, 0x58A793, 0x58A830, 0x58A8E1, 0x58A984,  // radar, plane, altimeter, ring
    0x58EC0E, 0x58F5F6, 0x58F91E, 0x58EE80, 0x58EF52, 0x58F118, 0x58DD02,            // clock, money, icon, bars, wanted
};
constexpr uint32_t FactorUpDownOperands[] = {
    0x5834EE, 0x58A475, 0x58A602, 0x58A6A0, 0x58A706, 0x58A7BB, 0x58A85C, 0x58A90B, 0x58A9BF,
    0x58EBFB, 0x58F5D0, 0x58F90D, 0x58EE62, 0x58EF34, 0x58F0FA, 0x58DDF6,
};
constexpr uint32_t RadarCodeEnd = 0x58AA50;  // end of the host's radar drawing
constexpr float GameHorizontalFactor = 1.0f / 640.0f;
constexpr float GameVerticalFactor = 1.0f / 448.0f;

// ---- Accepted executables --------------------------------------------------
constexpr uint32_t ExecutableSizeUs = 14383616;       // 1.0 US
constexpr uint32_t ExecutableSizeCompact = 5189632;   // 1.0 US compact

#if defined(VELDRANE_COUNT_HOST_READS)
}  // namespace host
namespace sim {
void CountHostRead();
}
namespace host {
// Simulator build only: a host cell that counts every read, for the benchmarks.
// Writes are not reads and are not counted. The product build has the plain
// reference below and nothing of this.
template <typename T>
class CountedCell {
public:
    explicit CountedCell(uint32_t address) : cell_(reinterpret_cast<volatile T*>(static_cast<uintptr_t>(address))) {}
    operator T() const {
        sim::CountHostRead();
        return *cell_;
    }
    const CountedCell& operator=(T value) const {
        *cell_ = value;
        return *this;
    }
    // One cell into another copies the value, as with the plain references.
    const CountedCell& operator=(const CountedCell& other) const { return *this = static_cast<T>(other); }

private:
    volatile T* cell_;
};

template <typename T>
inline CountedCell<T> At(uint32_t address) {
    return CountedCell<T>(address);
}
#else
template <typename T>
inline volatile T& At(uint32_t address) {
    return *reinterpret_cast<volatile T*>(static_cast<uintptr_t>(address));
}
#endif

}  // namespace host

namespace host {

// The player record, or 0 while there is none.
inline uint32_t PlayerRecord() { return At<uint32_t>(PlayerRecordPointer); }

template <typename T>
inline T PlayerField(uint32_t record, uint32_t offset) {
    return At<T>(record + offset);
}

}  // namespace host
