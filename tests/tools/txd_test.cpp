#include "txd.h"
#include "utf8_path.h"
#include "names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

// Records the largest single allocation so tests can show that a huge size field in the
// input is not trusted for sizing buffers.
namespace {
std::atomic<size_t> g_largestAllocation{0};
}

void* operator new(std::size_t size) {
    size_t seen = g_largestAllocation.load();
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC flags free() on memory from operator new once it inlines these; here it is the pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr uint32_t kStamp = 0x1803FFFF;

size_t LargestAllocationDuring(const std::function<void()>& f) {
    g_largestAllocation = 0;
    f();
    return g_largestAllocation.load();
}

// Pixels whose channels all differ, so a swapped or shifted channel shows.
txd::Texture MakeTexture(const std::string& name, uint16_t w, uint16_t h, uint8_t seed = 0) {
    txd::Texture t;
    t.name = name;
    t.width = w;
    t.height = h;
    for (size_t i = 0; i < size_t{4} * w * h; ++i)
        t.rgba.push_back(static_cast<uint8_t>(seed + i * 7 + 1));
    return t;
}

txd::Texture Opaque(txd::Texture t) {
    for (size_t i = 3; i < t.rgba.size(); i += 4) t.rgba[i] = 0xFF;
    return t;
}

// ---- hand-made files, written independently of txd::Write ----

struct Out {
    std::vector<uint8_t> b;
    Out& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Out& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Out& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Out& bytes(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Out& text(const std::string& s, size_t field) {
        for (size_t i = 0; i < field; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
};

std::vector<uint8_t> Chunk(uint32_t type, const std::vector<uint8_t>& body, uint32_t stamp) {
    Out o;
    o.u32(type).u32(static_cast<uint32_t>(body.size())).u32(stamp).bytes(body);
    return o.b;
}

std::vector<uint8_t> Bgra(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
    return out;
}

struct RawTexture {
    uint32_t platform = 9;
    uint32_t filter = 0x3302;
    std::string name;
    std::string mask;
    uint32_t rasterFormat = 0x0500;
    uint32_t d3dFormat = 21;
    uint16_t width = 0, height = 0;
    uint8_t depth = 32;
    int levelCount = -1;  // -1: levels.size()
    uint8_t rasterType = 4;
    uint8_t flags = 0;
    std::vector<std::vector<uint8_t>> levels;  // as stored
    std::vector<uint8_t> afterLevels;          // extra bytes inside the struct
    std::vector<uint8_t> extension;            // body of the texture's extension chunk
    bool hasExtension = true;
};

RawTexture Raw(const txd::Texture& t) {
    RawTexture r;
    r.name = t.name;
    r.width = t.width;
    r.height = t.height;
    r.levels = {Bgra(t.rgba)};
    for (size_t i = 3; i < t.rgba.size(); i += 4)
        if (t.rgba[i] != 0xFF) r.flags = 1;
    return r;
}

struct RawFile {
    std::vector<RawTexture> textures;
    uint32_t stamp = kStamp;
    int count = -1;  // -1: textures.size()
    std::vector<uint8_t> extension;
    std::vector<uint8_t> trailing;  // after the dictionary chunk
};

std::vector<uint8_t> Serialize(const RawFile& f) {
    Out dict;
    Out info;
    info.u16(f.count < 0 ? f.textures.size() : static_cast<uint32_t>(f.count)).u16(2);
    dict.bytes(Chunk(0x01, info.b, f.stamp));
    for (const RawTexture& t : f.textures) {
        Out s;
        s.u32(t.platform).u32(t.filter).text(t.name, 32).text(t.mask, 32);
        s.u32(t.rasterFormat).u32(t.d3dFormat).u16(t.width).u16(t.height);
        s.u8(t.depth).u8(t.levelCount < 0 ? t.levels.size() : static_cast<uint32_t>(t.levelCount));
        s.u8(t.rasterType).u8(t.flags);
        for (const auto& level : t.levels) s.u32(static_cast<uint32_t>(level.size())).bytes(level);
        s.bytes(t.afterLevels);
        Out native;
        native.bytes(Chunk(0x01, s.b, f.stamp));
        if (t.hasExtension) native.bytes(Chunk(0x03, t.extension, f.stamp));
        dict.bytes(Chunk(0x15, native.b, f.stamp));
    }
    dict.bytes(Chunk(0x03, f.extension, f.stamp));
    Out file;
    file.bytes(Chunk(0x16, dict.b, f.stamp)).bytes(f.trailing);
    return file.b;
}

std::vector<uint8_t> WriteOrDie(const txd::Dictionary& d) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(txd::Write(d, out, error)) << error;
    return out;
}

void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void ExpectSameTextures(const txd::Dictionary& actual, const txd::Dictionary& expected) {
    ASSERT_EQ(actual.textures.size(), expected.textures.size());
    for (size_t i = 0; i < actual.textures.size(); ++i) {
        SCOPED_TRACE("texture " + std::to_string(i));
        EXPECT_EQ(actual.textures[i].name, expected.textures[i].name);
        EXPECT_EQ(actual.textures[i].width, expected.textures[i].width);
        EXPECT_EQ(actual.textures[i].height, expected.textures[i].height);
        EXPECT_EQ(actual.textures[i].rgba, expected.textures[i].rgba);
    }
}

// Offsets in a written dictionary whose first texture is described here.
constexpr size_t kFirstNative = 28;
constexpr size_t kFirstStruct = 40;
constexpr size_t kFirstFields = 52;  // platform
constexpr size_t kFirstRasterFormat = kFirstFields + 72;
constexpr size_t kFirstD3dFormat = kFirstFields + 76;
constexpr size_t kFirstSize = kFirstFields + 80;
constexpr size_t kFirstFlags = kFirstFields + 87;
constexpr size_t kFirstLevelBytes = kFirstFields + 88;
constexpr size_t kFirstPixel = kFirstFields + 92;

// ---- writing ----

TEST(TxdWrite, MatchesTheHandBuiltLayout) {
    const txd::Dictionary d{
        {MakeTexture("ring", 2, 2), Opaque(MakeTexture("radar_disc", 4, 1, 50))}};
    RawFile expected;
    for (const auto& t : d.textures) expected.textures.push_back(Raw(t));
    EXPECT_EQ(WriteOrDie(d), Serialize(expected));
}

TEST(TxdWrite, StoresPixelsAsBgra) {
    txd::Texture t = MakeTexture("ring", 1, 2);
    t.rgba = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const auto bytes = WriteOrDie({{t}});
    ASSERT_EQ(bytes.size(), kFirstPixel + 8 + 2 * 12);  // two empty extension chunks follow
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kFirstPixel, bytes.begin() + kFirstPixel + 8),
              (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44, 0x77, 0x66, 0x55, 0x88}));
}

TEST(TxdWrite, SizeOfOneTextureIs168Plus4PerPixel) {
    const struct { uint16_t w, h; } cases[] = {{1, 1}, {2, 8}, {64, 32}, {256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(WriteOrDie({{MakeTexture("t", c.w, c.h)}}).size(), 168u + 4u * c.w * c.h);
    }
}

TEST(TxdWrite, AlphaFlagFollowsThePixels) {
    const struct {
        const char* what;
        int pixel;
        uint8_t alpha;
        uint8_t flags;
    } cases[] = {
        {"all opaque", -1, 0, 0},
        {"one pixel at 254", 3, 254, 1},
        {"one pixel transparent", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        txd::Texture t = Opaque(MakeTexture("t", 2, 2));
        if (c.pixel >= 0) t.rgba[c.pixel * 4 + 3] = c.alpha;
        EXPECT_EQ(WriteOrDie({{t}}).at(kFirstFlags), c.flags);
    }
}

TEST(TxdWrite, RefusesAnInvalidTextureNamingIt) {
    txd::Dictionary d{{MakeTexture("ok", 2, 2), MakeTexture("ring", 3, 2)}};
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(txd::Write(d, out, error));
    EXPECT_NE(error.find("texture 1 'ring'"), std::string::npos) << error;
    EXPECT_NE(error.find("power of two"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());

    d.textures[1] = MakeTexture("ok", 4, 4);
    EXPECT_FALSE(txd::Write(d, out, error));
    EXPECT_NE(error.find("texture 1 'ok': the name is used twice"), std::string::npos) << error;
}

TEST(TxdCheckTexture, AcceptsOnlyWritableTextures) {
    const std::string name31(31, 'n');
    const struct {
        const char* what;
        txd::Texture texture;
        const char* problem;  // "" when valid, else part of the message
    } cases[] = {
        {"1x1", MakeTexture("a", 1, 1), ""},
        {"non-square", MakeTexture("a", 2, 64), ""},
        {"31-character name", MakeTexture(name31, 4, 4), ""},
        {"empty name", MakeTexture("", 4, 4), "name is empty"},
        {"32-character name", MakeTexture(name31 + "x", 4, 4), "at most 31"},
        {"NUL inside the name", MakeTexture(std::string("a\0b", 3), 4, 4), "NUL"},
        {"zero width", MakeTexture("a", 0, 4), "empty"},
        {"zero height", MakeTexture("a", 4, 0), "empty"},
        {"width 3", MakeTexture("a", 3, 4), "power of two"},
        {"height 6", MakeTexture("a", 4, 6), "power of two"},
        {"width 65535", {"a", 65535, 1, {}}, "power of two"},
        {"2048 on each side", MakeTexture("a", 2048, 1), ""},
        {"4096 wide", {"a", 4096, 1, {}}, "at most 2048"},
        {"DXT1 with a transparent pixel",
         [] {
             txd::Texture t = MakeTexture("a", 4, 4);
             t.format = txd::Format::kDxt1;
             return t;
         }(),
         "not fully opaque"},
        {"DXT3 smaller than a block",
         [] {
             txd::Texture t = MakeTexture("a", 2, 4);
             t.format = txd::Format::kDxt3;
             return t;
         }(),
         "at least 4x4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = txd::CheckTexture(c.texture);
        if (*c.problem == '\0')
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }

    const struct {
        const char* what;
        int delta;
    } buffers[] = {{"one byte short", -1}, {"one pixel long", 4}};
    for (const auto& b : buffers) {
        SCOPED_TRACE(b.what);
        txd::Texture t = MakeTexture("a", 4, 2);
        t.rgba.resize(t.rgba.size() + b.delta);
        EXPECT_NE(txd::CheckTexture(t).find("pixel buffer"), std::string::npos)
            << txd::CheckTexture(t);
    }
}

// ---- block-compressed textures ----

// Smooth colour and alpha ramps: what DXT keeps well, so a decoding fault shows as a large error.
txd::Texture Ramp(const std::string& name, uint16_t w, uint16_t h, bool alpha) {
    txd::Texture t;
    t.name = name;
    t.width = w;
    t.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.rgba.insert(t.rgba.end(),
                          {static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>(y * 255 / (h - 1)),
                           static_cast<uint8_t>(200 - x * 100 / (w - 1)),
                           static_cast<uint8_t>(alpha ? (x + y) * 255 / (w + h - 2) : 255)});
    return t;
}

int LargestChannelError(const txd::Texture& a, const txd::Texture& b, int channel) {
    int worst = 0;
    for (size_t i = channel; i < a.rgba.size() && i < b.rgba.size(); i += 4)
        worst = std::max(worst, std::abs(int{a.rgba[i]} - int{b.rgba[i]}));
    return worst;
}

// The header of each written format, as the game's own dictionaries have it (raster format,
// D3D format, depth, flags: 1 alpha, 8 compressed) and the level's byte count.
TEST(TxdWrite, HeaderFieldsFollowTheFormat) {
    const struct {
        txd::Format format;
        bool alpha;
        uint32_t rasterFormat, d3dFormat;
        uint8_t depth, flags;
        uint32_t levelBytes;  // for 8x4
    } cases[] = {
        {txd::Format::kArgb8888, false, 0x0500, 21, 32, 0x00, 128},
        {txd::Format::kArgb8888, true, 0x0500, 21, 32, 0x01, 128},
        {txd::Format::kDxt1, false, 0x0200, 0x31545844, 16, 0x08, 16},
        {txd::Format::kDxt3, true, 0x0300, 0x33545844, 16, 0x09, 32},
        {txd::Format::kDxt3, false, 0x0300, 0x33545844, 16, 0x08, 32},
        {txd::Format::kDxt5, true, 0x0300, 0x35545844, 16, 0x09, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(txd::FormatName(c.format)) + (c.alpha ? " with alpha" : " opaque"));
        txd::Texture t = Ramp("ring", 8, 4, c.alpha);
        t.format = c.format;
        const auto bytes = WriteOrDie({{t}});
        auto u32 = [&](size_t at) {
            return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
                   uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
        };
        EXPECT_EQ(u32(kFirstFields), 9u);           // platform
        EXPECT_EQ(u32(kFirstFields + 4), 0x3302u);  // linear, clamp
        EXPECT_EQ(u32(kFirstRasterFormat), c.rasterFormat);
        EXPECT_EQ(u32(kFirstD3dFormat), c.d3dFormat);
        EXPECT_EQ(u32(kFirstSize), 0x00040008u);
        EXPECT_EQ(bytes.at(kFirstSize + 4), c.depth);
        EXPECT_EQ(bytes.at(kFirstSize + 5), 1);  // levels
        EXPECT_EQ(bytes.at(kFirstSize + 6), 4);  // raster type
        EXPECT_EQ(bytes.at(kFirstFlags), c.flags);
        EXPECT_EQ(u32(kFirstLevelBytes), c.levelBytes);
        EXPECT_EQ(bytes.size(), 168u + c.levelBytes);
        EXPECT_EQ(u32(kFirstStruct + 4), 92u + c.levelBytes);  // struct body
    }
}

TEST(TxdWrite, CompressedFormatForFollowsAlphaAndSize) {
    const struct {
        const char* what;
        txd::Texture texture;
        txd::Format expected;
    } cases[] = {
        {"opaque", Ramp("a", 8, 8, false), txd::Format::kDxt1},
        {"alpha ramp", Ramp("a", 8, 8, true), txd::Format::kDxt3},
        {"one pixel at 254",
         [] {
             txd::Texture t = Ramp("a", 4, 4, false);
             t.rgba[4 * 7 + 3] = 254;
             return t;
         }(),
         txd::Format::kDxt3},
        {"narrower than a block", Ramp("a", 2, 8, false), txd::Format::kArgb8888},
        {"lower than a block", Ramp("a", 8, 2, true), txd::Format::kArgb8888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(txd::CompressedFormatFor(c.texture), c.expected);
    }
}

// Blocks written by hand from the S3TC description, so the decoder is checked independently
// of the encoder.
TEST(TxdRead, DecodesHandMadeBlocks) {
    const uint8_t white = 0xFF;
    const struct {
        const char* what;
        uint32_t d3dFormat;
        std::vector<uint8_t> block;
        // Pixels 0, 1, 2, 3 of the first row, RGBA.
        std::vector<uint8_t> row;
    } cases[] = {
        {"DXT1 four colours: red, blue, 2/3 red, 1/3 red",
         0x31545844,
         {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0},
         {255, 0, 0, white, 0, 0, 255, white, 170, 0, 85, white, 85, 0, 170, white}},
        {"DXT1 three colours and transparent black",
         0x31545844,
         {0x1F, 0x00, 0x00, 0xF8, 0b11100100, 0, 0, 0},
         {0, 0, 255, white, 255, 0, 0, white, 127, 0, 127, white, 0, 0, 0, 0}},
        {"DXT3 explicit alpha 0, 1/15, 14/15, 1",
         0x33545844,
         {0x10, 0xFE, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0},
         {0, 255, 0, 0, 0, 255, 0, 17, 0, 255, 0, 238, 0, 255, 0, 255}},
        {"DXT5 eight alphas",
         0x35545844,
         {200, 60, 0b10001000, 0b00000110, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {255, 255, 255, 200, 255, 255, 255, 60, 255, 255, 255, 180, 255, 255, 255, 160}},
        {"DXT5 six alphas with 0 and 255",
         0x35545844,
         {60, 200, 0x3E, 0x04, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 60, 255, 255, 255, 88}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawFile f;
        RawTexture t;
        t.name = "b";
        t.width = 4;
        t.height = 4;
        t.rasterFormat = c.d3dFormat == 0x31545844 ? 0x0200 : 0x0300;
        t.d3dFormat = c.d3dFormat;
        t.depth = 16;
        t.flags = 8;
        t.levels = {c.block};
        f.textures.push_back(t);
        const auto bytes = Serialize(f);
        txd::Dictionary back;
        std::string error;
        ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), back, error)) << error;
        ASSERT_EQ(back.textures.at(0).rgba.size(), 64u);
        EXPECT_EQ(std::vector<uint8_t>(back.textures[0].rgba.begin(), back.textures[0].rgba.begin() + 16),
                  c.row);
    }
}

TEST(TxdRoundTrip, CompressedTexturesStayCloseToTheirSource) {
    const struct {
        txd::Format format;
        bool alpha;
        int colourError, alphaError;
    } cases[] = {
        {txd::Format::kDxt1, false, 20, 0},
        {txd::Format::kDxt3, true, 20, 9},
        {txd::Format::kDxt5, true, 20, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txd::FormatName(c.format));
        txd::Texture source = Ramp("ramp", 64, 32, c.alpha);
        source.format = c.format;
        const txd::Dictionary d{{source, MakeTexture("tiny", 2, 2)}};
        const auto bytes = WriteOrDie(d);
        txd::Dictionary back;
        std::string error;
        ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), back, error)) << error;
        ASSERT_EQ(back.textures.size(), 2u);
        const txd::Texture& t = back.textures[0];
        EXPECT_EQ(t.format, c.format);
        ASSERT_EQ(t.rgba.size(), source.rgba.size());
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_LE(LargestChannelError(t, source, channel), c.colourError) << "channel " << channel;
        EXPECT_LE(LargestChannelError(t, source, 3), c.alphaError);
        ExpectSameTextures({{back.textures[1]}}, {{d.textures[1]}});
    }
}

TEST(TxdRoundTrip, FlatBlocksAndTransparentPixelsSurviveCompression) {
    // One flat colour per 4x4 block, and in DXT3 a block half transparent: the visible half
    // keeps its colour however dark the hidden pixels were.
    txd::Texture t;
    t.name = "flat";
    t.width = 8;
    t.height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool left = x < 4;
            const bool hidden = !left && y < 2;
            t.rgba.insert(t.rgba.end(), {static_cast<uint8_t>(left ? 0x20 : hidden ? 0 : 0xF8),
                                         static_cast<uint8_t>(left ? 0x80 : hidden ? 0 : 0x40),
                                         static_cast<uint8_t>(left ? 0xE0 : hidden ? 0 : 0x10),
                                         static_cast<uint8_t>(hidden ? 0 : 255)});
        }
    t.format = txd::Format::kDxt3;
    const auto bytes = WriteOrDie({{t}});
    txd::Dictionary back;
    std::string error;
    ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), back, error)) << error;
    const txd::Texture& r = back.textures.at(0);
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        EXPECT_EQ(r.rgba[i * 4 + 3], t.rgba[i * 4 + 3]);
        if (t.rgba[i * 4 + 3] == 0) continue;
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(r.rgba[i * 4 + c] - t.rgba[i * 4 + c]), 4);
    }
}

// Re-skinning writes a dictionary that was read: what the modder did not touch must come back
// bit for bit, however many times it goes round, and only changed pixels are encoded again.
TEST(TxdRoundTrip, CompressedTexturesKeepTheirBlocksUntilTheirPixelsChange) {
    txd::Texture dxt1 = Ramp("opaque", 16, 8, false);
    dxt1.format = txd::Format::kDxt1;
    txd::Texture dxt3 = Ramp("soft", 16, 16, true);
    dxt3.format = txd::Format::kDxt3;
    txd::Texture dxt5 = Ramp("smooth", 8, 8, true);
    dxt5.format = txd::Format::kDxt5;
    const auto first = WriteOrDie({{dxt1, dxt3, dxt5}});
    txd::Dictionary read;
    std::string error;
    ASSERT_TRUE(txd::Read(first.data(), first.size(), read, error)) << error;

    const struct {
        const char* what;
        std::function<void(txd::Texture&)> change;  // applied to "soft"
        bool softKept;
    } cases[] = {
        {"nothing changed", [](txd::Texture&) {}, true},
        {"red turned around",
         [](txd::Texture& t) {
             for (size_t i = 0; i < t.rgba.size(); i += 4) t.rgba[i] = static_cast<uint8_t>(255 - t.rgba[i]);
         },
         false},
        {"one pixel made transparent", [](txd::Texture& t) { t.rgba[4 * 17 + 3] = 0; }, false},
        {"stored blocks cut short", [](txd::Texture& t) { t.stored.resize(t.stored.size() - 16); }, false},
        {"stored as another format", [](txd::Texture& t) { t.format = txd::Format::kDxt5; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        txd::Dictionary edited = read;
        c.change(edited.textures[1]);
        const auto again = WriteOrDie(edited);
        txd::Dictionary back;
        ASSERT_TRUE(txd::Read(again.data(), again.size(), back, error)) << error;
        ASSERT_EQ(back.textures.size(), 3u);
        EXPECT_EQ(back.textures[0].stored, read.textures[0].stored) << "an untouched texture changed";
        EXPECT_EQ(back.textures[2].stored, read.textures[2].stored) << "an untouched texture changed";
        if (c.softKept) {
            EXPECT_EQ(again, first);
        } else {
            // Encoded from the edited pixels, not copied from blocks that no longer match them.
            EXPECT_EQ(back.textures[1].format, edited.textures[1].format);
            const txd::Texture& got = back.textures[1];
            const txd::Texture& want = edited.textures[1];
            int colourError = 0, alphaError = 0;
            for (size_t i = 0; i < want.rgba.size(); i += 4) {
                alphaError = std::max(alphaError, std::abs(got.rgba[i + 3] - want.rgba[i + 3]));
                if (want.rgba[i + 3] == 0) continue;  // its colour is never seen
                for (int channel = 0; channel < 3; ++channel)
                    colourError = std::max(colourError, std::abs(got.rgba[i + channel] - want.rgba[i + channel]));
            }
            EXPECT_LE(colourError, 24);
            EXPECT_LE(alphaError, 9);
        }
    }
    // A second and third round trip of the unchanged dictionary change nothing either.
    std::vector<uint8_t> bytes = first;
    for (int round = 0; round < 2; ++round) {
        txd::Dictionary d;
        ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), d, error)) << error;
        bytes = WriteOrDie(d);
        EXPECT_EQ(bytes, first) << "round " << round + 2;
    }
}

// The game's own DXT1 textures may use the three-colour mode's transparent black. Kept blocks
// carry it; pixels that are no longer those blocks' cannot be encoded as DXT1 here.
TEST(TxdRoundTrip, KeptDxt1BlocksMayHoldOneBitAlpha) {
    RawFile f;
    RawTexture raw;
    raw.name = "cutout";
    raw.width = 4;
    raw.height = 4;
    raw.rasterFormat = 0x0200;
    raw.d3dFormat = 0x31545844;
    raw.depth = 16;
    raw.flags = 8;
    raw.levels = {{0x1F, 0x00, 0x00, 0xF8, 0b11100100, 0xFF, 0, 0x55}};
    f.textures.push_back(raw);
    const auto bytes = Serialize(f);
    txd::Dictionary read;
    std::string error;
    ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), read, error)) << error;
    ASSERT_EQ(read.textures.at(0).rgba[15], 0) << "the fixture should hold a transparent pixel";
    EXPECT_EQ(txd::CheckTexture(read.textures[0]), "");
    txd::Dictionary back;
    const auto again = WriteOrDie(read);
    ASSERT_TRUE(txd::Read(again.data(), again.size(), back, error)) << error;
    EXPECT_EQ(back.textures.at(0).stored, raw.levels[0]);

    read.textures[0].rgba[0] ^= 0x40;
    std::vector<uint8_t> out;
    EXPECT_FALSE(txd::Write(read, out, error));
    EXPECT_NE(error.find("holds no alpha"), std::string::npos) << error;
}

// One 32-bit field of `valid` set to a value that lies: each case must be refused with its
// message, and without an allocation that believes the field.
struct GarbledField {
    const char* what;
    size_t at;
    uint32_t value;
    const char* message;
};
template <size_t N>
void ExpectGarbledFieldsRefused(const std::vector<uint8_t>& valid, const GarbledField (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = valid;
        Patch32(bytes, c.at, c.value);
        txd::Dictionary back;
        std::string error;
        bool ok = true;
        const size_t largest = LargestAllocationDuring(
            [&] { ok = txd::Read(bytes.data(), bytes.size(), back, error); });
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_LT(largest, 4096u);
    }
}

TEST(TxdRead, CompressedSizeFieldsAreNotTrusted) {
    txd::Texture t = Ramp("ring", 8, 8, false);
    t.format = txd::Format::kDxt1;
    const auto valid = WriteOrDie({{t}});
    const GarbledField cases[] = {
        {"huge width and height", kFirstSize, 0x80008000, "level 0 holds 32 bytes, expected"},
        {"level byte count past the end", kFirstLevelBytes, 0x7FFFFFF0, "level 0 claims"},
    };
    ExpectGarbledFieldsRefused(valid, cases);
}

// ---- reading ----

TEST(TxdRoundTrip, ReadGivesBackWhatWasWrittenByteForByte) {
    const struct {
        const char* what;
        txd::Dictionary d;
    } cases[] = {
        {"empty", {}},
        {"one", {{MakeTexture("ring", 8, 8)}}},
        {"several sizes",
         {{MakeTexture("a", 1, 1), Opaque(MakeTexture("radar_disc", 32, 2, 9)),
           MakeTexture(std::string(31, 'z'), 2, 16, 200)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = WriteOrDie(c.d);
        txd::Dictionary back;
        std::string error;
        ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), back, error)) << error;
        ExpectSameTextures(back, c.d);
        EXPECT_EQ(WriteOrDie(back), bytes);
    }
}

TEST(TxdRead, AcceptsVariantsThatKeepThePixels) {
    const txd::Texture texture = MakeTexture("ring", 2, 2);
    const struct {
        const char* what;
        std::function<void(RawFile&)> change;
    } cases[] = {
        {"other build number", [](RawFile& f) { f.stamp = 0x18030000; }},
        {"RenderWare 3.4 stamp", [](RawFile& f) { f.stamp = 0x0C02FFFF; }},
        {"D3D format left 0, 8888 depth 32", [](RawFile& f) { f.textures[0].d3dFormat = 0; }},
        {"other filter, a mask name, no alpha flag",
         [](RawFile& f) {
             f.textures[0].filter = 0x1106;
             f.textures[0].mask = "ringa";
             f.textures[0].flags = 0;
         }},
        {"further mip levels",
         [](RawFile& f) {
             f.textures[0].rasterFormat = 0x8500;
             f.textures[0].levels.push_back({1, 2, 3, 4});
         }},
        {"extension chunks with content",
         [](RawFile& f) {
             f.textures[0].extension = std::vector<uint8_t>(20, 0xEE);
             f.extension = Chunk(0x253F2FE, std::vector<uint8_t>(9, 0xAB), kStamp);
         }},
        {"zero padding after the dictionary", [](RawFile& f) { f.trailing.assign(2048, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawFile f;
        f.textures.push_back(Raw(texture));
        c.change(f);
        const auto bytes = Serialize(f);
        txd::Dictionary back;
        std::string error;
        ASSERT_TRUE(txd::Read(bytes.data(), bytes.size(), back, error)) << error;
        ExpectSameTextures(back, {{texture}});
    }
}

TEST(TxdRead, RejectsUnsupportedContentWithAMessage) {
    const struct {
        const char* what;
        std::function<void(RawFile&)> change;
        const char* message;
    } cases[] = {
        {"Direct3D 8 platform", [](RawFile& f) { f.textures[0].platform = 8; },
         "texture 0 'ring': unsupported platform 8"},
        {"PS2 platform", [](RawFile& f) { f.textures[0].platform = 0x00325350; },
         "unsupported platform PS2"},
        {"DXT2 (premultiplied alpha)",
         [](RawFile& f) {
             RawTexture& t = f.textures[0];
             t.rasterFormat = 0x0300;
             t.d3dFormat = 0x32545844;
             t.depth = 16;
             t.flags = 9;
             t.levels = {std::vector<uint8_t>(16)};
         },
         "texture 0 'ring': unsupported raster format DXT2"},
        {"compressed flag on A8R8G8B8", [](RawFile& f) { f.textures[0].flags |= 8; },
         "unsupported raster format 0x500"},
        {"DXT1 level of the wrong size",
         [](RawFile& f) {
             RawTexture& t = f.textures[0];
             t.rasterFormat = 0x0200;
             t.d3dFormat = 0x31545844;
             t.levels = {std::vector<uint8_t>(16)};
         },
         "level 0 holds 16 bytes, expected 8 for 2x2 DXT1"},
        {"888 as R8G8B8, 3 bytes a pixel",
         [](RawFile& f) {
             f.textures[0].rasterFormat = 0x0600;
             f.textures[0].d3dFormat = 20;
             f.textures[0].depth = 24;
         },
         "unsupported raster format 0x600"},
        {"8-bit palette named, none stored",
         [](RawFile& f) {
             f.textures[0].rasterFormat = 0x2500;
             f.textures[0].d3dFormat = 41;
             f.textures[0].depth = 8;
         },
         "the palette of 1024 bytes lies past the texture's end"},
        {"8-bit palette of 1555",
         [](RawFile& f) {
             f.textures[0].rasterFormat = 0x2100;
             f.textures[0].d3dFormat = 41;
             f.textures[0].depth = 8;
         },
         "unsupported raster format 0x2100"},
        {"cube map", [](RawFile& f) { f.textures[0].flags |= 2; }, "cube map"},
        {"RenderWare 4 stamp", [](RawFile& f) { f.stamp = 0x5803FFFF; },
         "version stamp 0x5803FFFF"},
        {"zero stamp", [](RawFile& f) { f.stamp = 0; }, "version stamp 0x0"},
        {"no levels",
         [](RawFile& f) {
             f.textures[0].levelCount = 0;
             f.textures[0].levels.clear();
         },
         "no mip levels"},
        {"level count beyond the data", [](RawFile& f) { f.textures[0].levelCount = 2; },
         "level 1"},
        {"level 0 too small", [](RawFile& f) { f.textures[0].levels[0].resize(12); },
         "level 0 holds 12 bytes, expected 16"},
        {"level 0 too large", [](RawFile& f) { f.textures[0].levels[0].resize(20); },
         "level 0 holds 20 bytes, expected 16"},
        {"zero width", [](RawFile& f) { f.textures[0].width = 0; }, "empty size 0x2"},
        {"name without NUL", [](RawFile& f) { f.textures[0].name = std::string(32, 'r'); }, "NUL"},
        {"bytes after the pixels",
         [](RawFile& f) {
             f.textures[0].afterLevels = {0, 0, 0, 0};
         },
         "after the pixel data"},
        {"no texture extension", [](RawFile& f) { f.textures[0].hasExtension = false; },
         "extension"},
        {"count above the textures held", [](RawFile& f) { f.count = 2; },
         "says it holds 2 textures"},
        {"count below the textures held", [](RawFile& f) { f.count = 0; },
         "dictionary's extension"},
        {"garbage after the dictionary",
         [](RawFile& f) {
             f.trailing = {0, 7};
         },
         "after the dictionary's end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawFile f;
        f.textures.push_back(Raw(MakeTexture("ring", 2, 2)));
        c.change(f);
        const auto bytes = Serialize(f);
        txd::Dictionary back{{MakeTexture("stale", 1, 1)}};
        std::string error;
        EXPECT_FALSE(txd::Read(bytes.data(), bytes.size(), back, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(back.textures.empty());
    }
}

TEST(TxdRead, RejectsGarbledFieldsWithoutTrustingSizes) {
    const auto valid = WriteOrDie({{MakeTexture("ring", 4, 4)}});
    const GarbledField cases[] = {
        {"file chunk type", 0, 0x10, "not a texture dictionary"},
        {"dictionary struct type", 12, 0x02, "dictionary's struct"},
        {"texture chunk type", kFirstNative, 0x14, "texture native chunk"},
        {"texture struct type", kFirstStruct, 0x03, "texture's struct"},
        {"platform", kFirstFields, 5, "platform 5"},
        {"D3D format", kFirstD3dFormat, 0x34545844, "unsupported raster format DXT4"},
        {"D3D format DXT5 on A8R8G8B8 pixels", kFirstD3dFormat, 0x35545844,
         "level 0 holds 64 bytes, expected 16 for 4x4 DXT5"},
        {"raster format", kFirstRasterFormat, 0x0200, "unsupported raster format"},
        {"huge dictionary size", 4, 0xFFFFFFF0, "claims 4294967280 bytes"},
        {"huge texture size", kFirstNative + 4, 0xFFFFFFFF, "claims 4294967295 bytes"},
        {"huge struct size", kFirstStruct + 4, 0x7FFFFFFF, "claims"},
        {"struct shorter than its fields", kFirstStruct + 4, 40, "struct is 40 bytes, too short"},
        {"level byte count past the end", kFirstLevelBytes, 0x7FFFFFF0,
         "level 0 claims 2147483632 bytes"},
        {"huge width and height", kFirstSize, 0x80008000, "level 0 holds 64 bytes"},
    };
    ExpectGarbledFieldsRefused(valid, cases);
}

// An uncompressed and a compressed dictionary of two textures each.
std::vector<std::vector<uint8_t>> SmallDictionaries() {
    txd::Texture opaque = Ramp("ring", 4, 4, false), soft = Ramp("bar", 8, 4, true);
    opaque.format = txd::Format::kDxt1;
    soft.format = txd::Format::kDxt3;
    return {WriteOrDie({{MakeTexture("ring", 2, 2), MakeTexture("bar", 1, 4)}}), WriteOrDie({{opaque, soft}})};
}

TEST(TxdRead, RejectsEveryTruncation) {
    for (const auto& valid : SmallDictionaries()) {
        for (size_t length = 0; length < valid.size(); ++length) {
            SCOPED_TRACE("first " + std::to_string(length) + " of " + std::to_string(valid.size()) + " bytes");
            // An exact-size copy so a sanitizer sees any read past the end.
            std::vector<uint8_t> prefix(valid.begin(), valid.begin() + length);
            txd::Dictionary back;
            std::string error;
            EXPECT_FALSE(txd::Read(prefix.data(), prefix.size(), back, error));
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(TxdRead, SurvivesAnyValueInAnyHeaderByte) {
    for (const auto& valid : SmallDictionaries()) {
        for (size_t at = 0; at < kFirstPixel; ++at) {
            for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::vector<uint8_t> bytes = valid;
                bytes[at] = value;
                txd::Dictionary back;
                std::string error;
                if (!txd::Read(bytes.data(), bytes.size(), back, error)) {
                    EXPECT_FALSE(error.empty()) << "byte " << at << " = " << int{value};
                }
            }
        }
    }
}

// ---- names as file names, text as printed ----

TEST(TxdNames, FileNameProblemRefusesWhatWindowsCannotHold) {
    const struct {
        std::string name;
        const char* problem;  // "" when accepted, else part of the message
    } cases[] = {
        {"radar_disc", ""},
        {"a.b c", ""},
        {"console", ""},
        {"com10", ""},
        {"lpt0", ""},
        {"nul_ring", ""},
        {"\xC3\xA9t\xC3\xA9", ""},  // UTF-8
        {std::string(31, 'n'), ""},
        {"", "empty"},
        {std::string(32, 'n'), "at most 31"},
        {"CON", "device name"},
        {"con", "device name"},
        {"Aux.png", "device name"},
        {"nul .txt", "device name"},
        {"PRN.a.b", "device name"},
        {"COM1", "device name"},
        {"lpt9", "device name"},
        {"CONIN$", "device name"},
        {"conout$.png", "device name"},
        {"COM\xC2\xB9", "device name"},  // superscript digits, which Windows reads as digits
        {"lpt\xC2\xB2.txt", "device name"},
        {"LPT\xC2\xB3", "device name"},
        {"conin", ""},
        {"com\xE2\x81\xB4", ""},  // superscript four: no device
        {"name.", "dot or a blank"},
        {"name ", "dot or a blank"},
        {"..", "dot or a blank"},
        {"a<b", "'<'"},
        {"a>b", "'>'"},
        {"a:b", "':'"},
        {"a\"b", "'\"'"},
        {"a/b", "'/'"},
        {"a\\b", "'\\'"},
        {"a|b", "'|'"},
        {"a?b", "'?'"},
        {"a*b", "'*'"},
        {"a\x01", "control character"},
        {"a\nb", "control character"},
        {"a\x7F", "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txd::Printable(c.name));
        const std::string problem = txd::FileNameProblem(c.name);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// The tools' check of a path against what Windows opens: 259 characters in all,
// the file names to come counted, each character once as Windows counts them.
TEST(TxdPaths, APathLongerThanWindowsOpensIsNamedAsTooLong) {
    const std::string folder = "C:\\mods\\";  // 8 characters
    const struct {
        const char* what;
        std::string full;
        size_t more;
        std::string said;  // "" when the path fits
    } cases[] = {
        {"259 characters", folder + std::string(251, 'a'), 0, ""},
        {"260 characters", folder + std::string(252, 'a'), 0, "260 characters, and 259 is the most"},
        {"249 characters and a file name of 10", folder + std::string(241, 'a'), 10, ""},
        {"250 characters and a file name of 10", folder + std::string(242, 'a'), 10,
         "the files in it would have 260 characters"},
        // Two bytes of UTF-8, one character to Windows.
        {"259 characters of which 200 are o-umlaut", folder + std::string(51, 'a') + [] {
             std::string umlauts;
             for (int i = 0; i < 200; ++i) umlauts += "\xC3\xB6";
             return umlauts;
         }(), 0, ""},
        // Four bytes of UTF-8, two UTF-16 units.
        {"130 emoji after the folder", folder + [] {
             std::string emoji;
             for (int i = 0; i < 126; ++i) emoji += "\xF0\x9F\x98\x80";
             return emoji;
         }(), 0, "260 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = txd::WindowsPathTooLong("given", c.full, c.more);
        if (c.said.empty()) {
            EXPECT_EQ(problem, "") << "a path Windows opens was refused";
        } else {
            EXPECT_NE(problem.find("'given' is too long a path for Windows: "), std::string::npos) << problem;
            EXPECT_NE(problem.find(c.said), std::string::npos) << "the user is told: " << problem;
        }
    }
}

TEST(TxdNames, NameClashFindsSameNamesInAnyCase) {
    const struct {
        std::vector<std::string> names;
        const char* clash;  // "" when none
    } cases[] = {
        {{"ring", "ring_big", "Ring_small"}, ""},
        {{"ring", "disc", "ring"}, "textures 0 'ring' and 2 'ring' have the same name"},
        {{"Ring", "RING"}, "textures 0 'Ring' and 1 'RING' differ only in case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front());
        txd::Dictionary d;
        for (const auto& n : c.names) d.textures.push_back(MakeTexture(n, 1, 1));
        EXPECT_EQ(txd::NameClash(d), c.clash);
    }
}

TEST(TxdNames, PrintableEscapesControlsAndBrokenUtf8) {
    const struct {
        std::string text, printed;
    } cases[] = {
        {"plain text: C:\\x.txd", "plain text: C:\\x.txd"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1B[2J\x07\x7F", "\\x1B[2J\\x07\\x7F"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        {"\xC2\x9B" "31m", "\\xC2\\x9B31m"},  // C1 control introducer, UTF-8 encoded
        {"\xFF\xC3", "\\xFF\\xC3"},            // not UTF-8, and cut short
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},   // a UTF-16 surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(txd::Printable(c.text), c.printed);
    }
}

// ---- files and look-up ----

TEST(TxdFile, WritesAndReadsBack) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("txd_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "hud.txd").string();
    const txd::Dictionary d{{MakeTexture("ring", 4, 2)}};
    std::string error;
    ASSERT_TRUE(txd::WriteFile(path, d, error)) << error;
    txd::Dictionary back;
    ASSERT_TRUE(txd::ReadFile(path, back, error)) << error;
    ExpectSameTextures(back, d);

    std::filesystem::resize_file(path, 100);
    EXPECT_FALSE(txd::ReadFile(path, back, error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;

    const std::string missing = (dir / "missing.txd").string();
    EXPECT_FALSE(txd::ReadFile(missing, back, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

TEST(TxdFind, MatchesTheWholeNameExactly) {
    const txd::Dictionary d{{MakeTexture("ring", 1, 1), MakeTexture("ring_big", 1, 1)}};
    ASSERT_NE(txd::Find(d, "ring_big"), nullptr);
    EXPECT_EQ(txd::Find(d, "ring_big")->name, "ring_big");
    EXPECT_EQ(txd::Find(d, "ring"), &d.textures[0]);
    EXPECT_EQ(txd::Find(d, "Ring"), nullptr);
    EXPECT_EQ(txd::Find(d, "rin"), nullptr);
}

}  // namespace
