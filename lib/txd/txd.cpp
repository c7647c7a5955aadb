#include "txd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>

#include "dxt.h"
#include "utf8_path.h"

namespace txd {
namespace {

constexpr uint32_t kChunkStruct = 0x01;
constexpr uint32_t kChunkExtension = 0x03;
constexpr uint32_t kChunkTextureNative = 0x15;
constexpr uint32_t kChunkDictionary = 0x16;

constexpr uint32_t kVersionStamp = 0x1803FFFF;  // RW 3.6.0.3, build 0xFFFF
constexpr uint16_t kDeviceD3D9 = 2;
constexpr uint32_t kPlatformD3D9 = 9;
constexpr uint32_t kFilterLinearClamp = 0x3302;
constexpr uint32_t kRasterFormat565 = 0x0200;
constexpr uint32_t kRasterFormat4444 = 0x0300;
constexpr uint32_t kRasterFormat8888 = 0x0500;
constexpr uint32_t kRasterPixelFormatMask = 0x0F00;
constexpr uint32_t kRasterPaletteMask = 0x6000;
constexpr uint32_t kD3dA8R8G8B8 = 21;
constexpr uint32_t kD3dDxt1 = 0x31545844;  // 'DXT1'
constexpr uint32_t kD3dDxt3 = 0x33545844;
constexpr uint32_t kD3dDxt5 = 0x35545844;
constexpr uint8_t kRasterTypeTexture = 4;
constexpr uint8_t kFlagAlpha = 0x01;
constexpr uint8_t kFlagCubeMap = 0x02;
constexpr uint8_t kFlagCompressed = 0x08;

constexpr size_t kChunkHeaderSize = 12;
constexpr size_t kNameFieldSize = 32;
constexpr size_t kNativeFixedSize = 88;  // struct body before the first level
constexpr uint64_t kMaxChunkSize = 0xFFFFFFFFu;

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t PixelBytes(uint32_t w, uint32_t h) { return uint64_t{4} * w * h; }

uint64_t LevelBytes(Format f, uint32_t w, uint32_t h) {
    return f == Format::kArgb8888 ? PixelBytes(w, h) : DxtLevelBytes(f, w, h);
}

bool HasAlpha(const Texture& t) {
    for (size_t i = 3; i < t.rgba.size(); i += 4)
        if (t.rgba[i] != 0xFF) return true;
    return false;
}

// ---- writing ----

void Put8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
void Put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutName(std::vector<uint8_t>& o, const std::string& name) {
    for (size_t i = 0; i < kNameFieldSize; ++i)
        o.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// Returns the body's start; EndChunk patches the size once the body is known.
size_t BeginChunk(std::vector<uint8_t>& o, uint32_t type) {
    Put32(o, type);
    Put32(o, 0);
    Put32(o, kVersionStamp);
    return o.size();
}
void EndChunk(std::vector<uint8_t>& o, size_t body) {
    const uint32_t size = static_cast<uint32_t>(o.size() - body);
    for (size_t i = 0; i < 4; ++i) o[body - 8 + i] = static_cast<uint8_t>(size >> (8 * i));
}

void WriteNative(std::vector<uint8_t>& o, const Texture& t) {
    const size_t native = BeginChunk(o, kChunkTextureNative);
    const size_t body = BeginChunk(o, kChunkStruct);
    const bool alpha = HasAlpha(t);
    uint32_t rasterFormat = kRasterFormat8888, d3dFormat = kD3dA8R8G8B8;
    uint8_t depth = 32, flags = alpha ? kFlagAlpha : 0;
    switch (t.format) {
        case Format::kArgb8888: break;
        case Format::kDxt1: rasterFormat = kRasterFormat565; d3dFormat = kD3dDxt1; break;
        case Format::kDxt3: rasterFormat = kRasterFormat4444; d3dFormat = kD3dDxt3; break;
        case Format::kDxt5: rasterFormat = kRasterFormat4444; d3dFormat = kD3dDxt5; break;
    }
    if (t.format != Format::kArgb8888) {
        depth = 16;
        flags |= kFlagCompressed;
    }
    Put32(o, kPlatformD3D9);
    Put32(o, kFilterLinearClamp);
    PutName(o, t.name);
    PutName(o, "");
    Put32(o, rasterFormat);
    Put32(o, d3dFormat);
    Put16(o, t.width);
    Put16(o, t.height);
    Put8(o, depth);
    Put8(o, 1);
    Put8(o, kRasterTypeTexture);
    Put8(o, flags);
    Put32(o, static_cast<uint32_t>(LevelBytes(t.format, t.width, t.height)));
    if (t.format == Format::kArgb8888) {
        for (size_t i = 0; i < t.rgba.size(); i += 4) {
            Put8(o, t.rgba[i + 2]);
            Put8(o, t.rgba[i + 1]);
            Put8(o, t.rgba[i]);
            Put8(o, t.rgba[i + 3]);
        }
    } else if (StoredMatches(t)) {
        o.insert(o.end(), t.stored.begin(), t.stored.end());
    } else {
        EncodeDxt(t.format, t.rgba.data(), t.width, t.height, o);
    }
    EndChunk(o, body);
    EndChunk(o, BeginChunk(o, kChunkExtension));
    EndChunk(o, native);
}

// ---- reading ----

// The uncompressed rasters the game's Direct3D 9 reader makes from the raster format alone:
// each with the Direct3D format that comes with it and the bits of one pixel as stored.
// Palettes hold 4-byte entries (R, G, B, A); 4-bit ones 32 of them, of which 16 are used.
enum class Layout : uint8_t { k1555, k565, k4444, kLum8, k8888, k888, k555, kPal8, kPal4 };

struct Plain {
    Layout layout;
    const char* name;
    uint32_t bits;            // per pixel, as stored
    uint32_t paletteEntries;  // 0 without a palette
    bool paletteAlpha;        // an 8888 palette; 888 entries are opaque
};

const Plain* PlainFormat(uint32_t rasterFormat, uint32_t d3dFormat, uint8_t depth) {
    static const struct {
        uint32_t pixelFormat, d3dFormat;
        Plain plain;
    } kPlain[] = {
        {0x0100, 25, {Layout::k1555, "1555", 16, 0, false}}, {0x0200, 23, {Layout::k565, "565", 16, 0, false}},
        {0x0300, 26, {Layout::k4444, "4444", 16, 0, false}}, {0x0400, 50, {Layout::kLum8, "LUM8", 8, 0, false}},
        {0x0500, 21, {Layout::k8888, "A8R8G8B8", 32, 0, false}}, {0x0600, 22, {Layout::k888, "888", 32, 0, false}},
        {0x0A00, 24, {Layout::k555, "555", 16, 0, false}},
    };
    static const Plain kPal8 = {Layout::kPal8, "8-bit palette", 8, 256, true};
    static const Plain kPal8Opaque = {Layout::kPal8, "8-bit palette", 8, 256, false};
    static const Plain kPal4[2][2] = {{{Layout::kPal4, "4-bit palette", 8, 32, false}, {Layout::kPal4, "4-bit palette", 8, 32, true}},
                                      {{Layout::kPal4, "4-bit palette", 4, 32, false}, {Layout::kPal4, "4-bit palette", 4, 32, true}}};
    const uint32_t pixelFormat = rasterFormat & kRasterPixelFormatMask;
    const uint32_t palette = rasterFormat & kRasterPaletteMask;
    if (palette != 0) {
        // The game takes the palette's kind from the raster format, whatever the D3D format says.
        if (pixelFormat != kRasterFormat8888 && pixelFormat != 0x0600) return nullptr;
        const bool alpha = pixelFormat == kRasterFormat8888;
        if (palette == 0x2000) return alpha ? &kPal8 : &kPal8Opaque;
        if (palette == 0x4000) return &kPal4[depth == 4][alpha];  // depth 4: two pixels a byte
        return nullptr;
    }
    // Older writers leave the D3D format 0; then the raster format and depth have to say 8888.
    if ((d3dFormat == kD3dA8R8G8B8 && pixelFormat == 0) ||
        (d3dFormat == 0 && pixelFormat == kRasterFormat8888 && depth == 32)) {
        return &kPlain[4].plain;
    }
    for (const auto& row : kPlain)
        if (row.pixelFormat == pixelFormat && row.d3dFormat == d3dFormat) return &row.plain;
    return nullptr;
}

uint64_t PlainLevelBytes(const Plain& f, uint32_t w, uint32_t h) {
    return (uint64_t{w} * f.bits + 7) / 8 * h;
}

uint8_t Five(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// Decodes PlainLevelBytes(f, w, h) bytes at `in` into w x h RGBA pixels.
void DecodePlain(const Plain& f, const uint8_t* in, const uint8_t* palette, uint32_t w, uint32_t h,
                 uint8_t* rgba) {
    const size_t row = static_cast<size_t>((uint64_t{w} * f.bits + 7) / 8);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* line = in + row * y;
        for (uint32_t x = 0; x < w; ++x, rgba += 4) {
            const uint32_t v16 = f.bits == 16 ? uint32_t{line[2 * x]} | uint32_t{line[2 * x + 1]} << 8 : 0;
            const uint8_t* p32 = line + 4 * x;
            uint8_t r = 0, g = 0, b = 0, a = 0xFF;
            switch (f.layout) {
                case Layout::k1555: a = (v16 >> 15) ? 0xFF : 0; [[fallthrough]];
                case Layout::k555: r = Five((v16 >> 10) & 31); g = Five((v16 >> 5) & 31); b = Five(v16 & 31); break;
                case Layout::k565:
                    r = Five(v16 >> 11);
                    g = static_cast<uint8_t>((((v16 >> 5) & 63) << 2) | (((v16 >> 5) & 63) >> 4));
                    b = Five(v16 & 31);
                    break;
                case Layout::k4444:
                    a = static_cast<uint8_t>((v16 >> 12) * 17);
                    r = static_cast<uint8_t>(((v16 >> 8) & 15) * 17);
                    g = static_cast<uint8_t>(((v16 >> 4) & 15) * 17);
                    b = static_cast<uint8_t>((v16 & 15) * 17);
                    break;
                case Layout::kLum8: r = g = b = line[x]; break;
                case Layout::k8888: a = p32[3]; [[fallthrough]];
                case Layout::k888: r = p32[2]; g = p32[1]; b = p32[0]; break;
                case Layout::kPal8:
                case Layout::kPal4: {
                    // Packed 4-bit indices hold the left pixel in the high half.
                    const uint32_t index = f.bits == 4 ? (line[x / 2] >> (x % 2 ? 0 : 4)) & 15 : line[x];
                    if (index < f.paletteEntries) {
                        r = palette[4 * index];
                        g = palette[4 * index + 1];
                        b = palette[4 * index + 2];
                        if (f.paletteAlpha) a = palette[4 * index + 3];
                    } else {
                        a = 0;  // past a 4-bit palette's 32 entries: nothing
                    }
                    break;
                }
            }
            rgba[0] = r;
            rgba[1] = g;
            rgba[2] = b;
            rgba[3] = a;
        }
    }
}


// 'DXT1' or 'PS2' when all four bytes (or three and a NUL) are printable, else the number.
std::string FourCcOrNumber(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(v >> (8 * i));
        if (c == 0 && i == 3) break;
        if (c < 0x20 || c > 0x7E) return std::to_string(v);
        s += c;
    }
    return s;
}

bool IsFourCc(uint32_t v) { return FourCcOrNumber(v) != std::to_string(v); }

std::string VersionText(uint32_t stamp) {
    uint32_t version;
    if (stamp & 0xFFFF0000u)
        version = (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
    else
        version = stamp << 8;  // stamps before 3.1 held the version itself
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", version >> 16, (version >> 12) & 0xF,
                  (version >> 8) & 0xF, version & 0xFF);
    return buf;
}

bool IsRenderWare3(uint32_t stamp) {
    if (stamp & 0xFFFF0000u) return (stamp >> 30) == 0;
    return (stamp >> 8) == 3;
}

struct Chunk {
    uint32_t type = 0;
    size_t body = 0;
    size_t end = 0;
};

class Parser {
  public:
    Parser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Dictionary(txd::Dictionary& out) {
        context_.clear();
        if (size_ < kChunkHeaderSize)
            return Fail("file is " + std::to_string(size_) +
                        " bytes, too short for a texture dictionary");
        if (U32(0) != kChunkDictionary)
            return Fail("not a texture dictionary: the file starts with chunk type " + Hex(U32(0)) +
                        ", expected 0x16");
        Chunk dict;
        if (!ChunkAt(0, size_, dict)) return false;
        for (size_t i = dict.end; i < size_; ++i)
            if (data_[i] != 0)
                return Fail(std::to_string(size_ - dict.end) +
                            " unexpected bytes after the dictionary's end at offset " +
                            std::to_string(dict.end));

        Chunk info;
        if (!Expect(dict.body, dict.end, kChunkStruct, "the dictionary's struct", info))
            return false;
        if (info.end - info.body != 4)
            return Fail("the dictionary's struct is " + std::to_string(info.end - info.body) +
                        " bytes, expected 4");
        const uint16_t count = U16(info.body);

        size_t pos = info.end;
        for (uint16_t i = 0; i < count; ++i) {
            context_ = "texture " + std::to_string(i);
            Chunk native;
            if (!ChunkAt(pos, dict.end, native)) return false;
            if (native.type != kChunkTextureNative)
                return Fail("expected a texture native chunk (0x15) at offset " +
                            std::to_string(pos) + ", found type " + Hex(native.type) +
                            " (the dictionary says it holds " + std::to_string(count) +
                            " textures)");
            Texture t;
            if (!Native(native, t)) return false;
            out.textures.push_back(std::move(t));
            pos = native.end;
        }
        context_.clear();
        Chunk ext;
        if (!Expect(pos, dict.end, kChunkExtension, "the dictionary's extension", ext))
            return false;
        if (ext.end != dict.end)
            return Fail(std::to_string(dict.end - ext.end) +
                        " unexpected bytes at the end of the dictionary");
        return true;
    }

    const std::string& error() const { return error_; }

  private:
    bool Native(const Chunk& native, Texture& t) {
        Chunk s;
        if (!Expect(native.body, native.end, kChunkStruct, "the texture's struct", s)) return false;
        if (s.end - s.body < kNativeFixedSize)
            return Fail("the texture's struct is " + std::to_string(s.end - s.body) +
                        " bytes, too short (at least " + std::to_string(kNativeFixedSize + 4) +
                        ")");
        size_t p = s.body;
        const uint32_t platform = U32(p);
        p += 8;  // platform, filter/addressing
        const uint8_t* name = data_ + p;
        size_t nameLength = 0;
        while (nameLength < kNameFieldSize && name[nameLength] != 0) ++nameLength;
        if (nameLength == kNameFieldSize)
            return Fail("the name has no terminating NUL within 32 bytes");
        t.name.assign(reinterpret_cast<const char*>(name), nameLength);
        context_ += " '" + t.name + "'";
        p += 2 * kNameFieldSize;  // name, mask
        const uint32_t rasterFormat = U32(p);
        const uint32_t d3dFormat = U32(p + 4);
        const uint16_t width = U16(p + 8);
        const uint16_t height = U16(p + 10);
        const uint8_t depth = data_[p + 12];
        const uint8_t levels = data_[p + 13];
        const uint8_t flags = data_[p + 15];
        p += 16;

        if (platform != kPlatformD3D9)
            return Fail("unsupported platform " + FourCcOrNumber(platform) +
                        " (only 9, Direct3D 9, is read)");
        Format format = Format::kArgb8888;
        if (d3dFormat == kD3dDxt1) format = Format::kDxt1;
        else if (d3dFormat == kD3dDxt3) format = Format::kDxt3;
        else if (d3dFormat == kD3dDxt5) format = Format::kDxt5;
        const bool compressed = format != Format::kArgb8888;
        const Plain* plain = compressed || (flags & kFlagCompressed) ? nullptr : PlainFormat(rasterFormat, d3dFormat, depth);
        if ((!compressed && plain == nullptr) || (compressed && (rasterFormat & kRasterPaletteMask))) {
            std::string what = IsFourCc(d3dFormat) ? FourCcOrNumber(d3dFormat)
                                                   : Hex(rasterFormat) + " (D3D format " +
                                                         std::to_string(d3dFormat) + ", depth " +
                                                         std::to_string(depth) + ")";
            return Fail("unsupported raster format " + what +
                        "; only those the game reads are: 1555, 565, 4444, 555, LUM8, 888, 8888, "
                        "8-bit and 4-bit palettes of 8888 or 888, DXT1, DXT3 and DXT5");
        }
        if (flags & kFlagCubeMap) return Fail("cube maps are not supported");
        if (width == 0 || height == 0)
            return Fail("empty size " + std::to_string(width) + "x" + std::to_string(height));
        if (levels == 0) return Fail("no mip levels");

        std::vector<uint8_t> palette;
        if (plain != nullptr && plain->paletteEntries != 0) {
            const size_t paletteBytes = size_t{4} * plain->paletteEntries;
            if (s.end - p < paletteBytes)
                return Fail("the palette of " + std::to_string(paletteBytes) +
                            " bytes lies past the texture's end");
            palette.assign(data_ + p, data_ + p + paletteBytes);
            p += paletteBytes;
        }
        for (unsigned level = 0; level < levels; ++level) {
            if (s.end - p < 4)
                return Fail("level " + std::to_string(level) +
                            "'s byte count lies past the texture's end");
            const uint32_t bytes = U32(p);
            p += 4;
            if (bytes > s.end - p)
                return Fail("level " + std::to_string(level) + " claims " + std::to_string(bytes) +
                            " bytes but only " + std::to_string(s.end - p) +
                            " remain in the texture");
            if (level == 0) {
                const uint64_t expected = plain != nullptr ? PlainLevelBytes(*plain, width, height)
                                                           : LevelBytes(format, width, height);
                if (bytes != expected)
                    return Fail("level 0 holds " + std::to_string(bytes) + " bytes, expected " +
                                std::to_string(expected) + " for " + std::to_string(width) + "x" +
                                std::to_string(height) + " " +
                                (plain != nullptr ? plain->name : FormatName(format)));
                t.width = width;
                t.height = height;
                t.format = format;
                t.rgba.resize(static_cast<size_t>(PixelBytes(width, height)));
                if (compressed) {
                    DecodeDxt(format, data_ + p, width, height, t.rgba.data());
                    t.stored.assign(data_ + p, data_ + p + bytes);
                } else {
                    DecodePlain(*plain, data_ + p, palette.data(), width, height, t.rgba.data());
                }
            }
            p += bytes;
        }
        if (p != s.end)
            return Fail(std::to_string(s.end - p) + " unexpected bytes after the pixel data");

        Chunk ext;
        if (!Expect(s.end, native.end, kChunkExtension, "the texture's extension", ext))
            return false;
        if (ext.end != native.end)
            return Fail(std::to_string(native.end - ext.end) +
                        " unexpected bytes at the end of the texture");
        return true;
    }

    // Reads the chunk header at `pos`; its body must fit before `limit`.
    bool ChunkAt(size_t pos, size_t limit, Chunk& c) {
        if (limit - pos < kChunkHeaderSize)
            return Fail("truncated: a chunk header at offset " + std::to_string(pos) +
                        " needs 12 bytes, " + std::to_string(limit - pos) + " remain");
        c.type = U32(pos);
        const uint32_t size = U32(pos + 4);
        const uint32_t stamp = U32(pos + 8);
        c.body = pos + kChunkHeaderSize;
        if (size > limit - c.body)
            return Fail("chunk " + Hex(c.type) + " at offset " + std::to_string(pos) + " claims " +
                        std::to_string(size) + " bytes but only " + std::to_string(limit - c.body) +
                        " remain (truncated or damaged)");
        if (!IsRenderWare3(stamp))
            return Fail("chunk " + Hex(c.type) + " at offset " + std::to_string(pos) +
                        " has version stamp " + Hex(stamp) + " (RenderWare " + VersionText(stamp) +
                        "), expected RenderWare 3.x");
        c.end = c.body + size;
        return true;
    }

    bool Expect(size_t pos, size_t limit, uint32_t type, const char* what, Chunk& c) {
        if (limit - pos < kChunkHeaderSize)
            return Fail(std::string(what) + " is missing at offset " + std::to_string(pos) + " (" +
                        std::to_string(limit - pos) + " bytes left in the enclosing chunk)");
        if (!ChunkAt(pos, limit, c)) return false;
        if (c.type != type)
            return Fail(std::string(what) + " at offset " + std::to_string(pos) +
                        " has chunk type " + Hex(c.type) + ", expected " + Hex(type));
        return true;
    }

    uint16_t U16(size_t p) const { return static_cast<uint16_t>(data_[p] | data_[p + 1] << 8); }
    uint32_t U32(size_t p) const {
        return data_[p] | data_[p + 1] << 8 | data_[p + 2] << 16 |
               static_cast<uint32_t>(data_[p + 3]) << 24;
    }

    bool Fail(const std::string& message) {
        error_ = context_.empty() ? message : context_ + ": " + message;
        return false;
    }

    const uint8_t* data_;
    size_t size_;
    std::string context_;
    std::string error_;
};

}  // namespace

const char* FormatName(Format f) {
    switch (f) {
        case Format::kArgb8888: return "A8R8G8B8";
        case Format::kDxt1: return "DXT1";
        case Format::kDxt3: return "DXT3";
        case Format::kDxt5: return "DXT5";
    }
    return "?";
}

Format CompressedFormatFor(const Texture& t) {
    if (t.width < 4 || t.height < 4) return Format::kArgb8888;
    return HasAlpha(t) ? Format::kDxt3 : Format::kDxt1;
}

std::string CheckTexture(const Texture& t) {
    if (t.name.empty()) return "the name is empty";
    if (t.name.find('\0') != std::string::npos) return "the name contains a NUL character";
    if (t.name.size() > kMaxNameLength)
        return "the name '" + t.name + "' is " + std::to_string(t.name.size()) +
               " characters long; at most " + std::to_string(kMaxNameLength) + " fit";
    const std::string size = std::to_string(t.width) + "x" + std::to_string(t.height);
    if (t.width == 0 || t.height == 0) return "the size " + size + " is empty";
    if (!IsPowerOfTwo(t.width) || !IsPowerOfTwo(t.height))
        return "the size " + size + " is not a power of two on each side";
    if (t.width > kMaxSide || t.height > kMaxSide)
        return "the size " + size + " is larger than the game's cards take (at most " +
               std::to_string(kMaxSide) + " on each side)";
    const uint64_t expected = PixelBytes(t.width, t.height);
    if (t.rgba.size() != expected)
        return "the pixel buffer holds " + std::to_string(t.rgba.size()) + " bytes; " + size +
               " RGBA needs " + std::to_string(expected);
    if (t.format != Format::kArgb8888) {
        if (t.width < 4 || t.height < 4)
            return std::string(FormatName(t.format)) + " needs at least 4x4 pixels, not " + size;
        // Blocks kept from a dictionary may hold DXT1's one-bit alpha; new ones never do.
        if (t.format == Format::kDxt1 && HasAlpha(t) && !StoredMatches(t))
            return "DXT1 as written here holds no alpha, and the texture is not fully opaque";
    }
    return "";
}

std::string SizeChange(const Texture& old, const Texture& now) {
    if (old.width == now.width && old.height == now.height) return "";
    const std::string sizes = old.name + " was " + std::to_string(old.width) + "x" + std::to_string(old.height) +
                              " and becomes " + std::to_string(now.width) + "x" + std::to_string(now.height);
    // Sides are powers of two: the same shape is the same factor on both.
    if (static_cast<uint32_t>(now.width) * old.height == static_cast<uint32_t>(old.width) * now.height) {
        return sizes + ": the game draws it at the same size as before, with " +
               (now.width > old.width ? "more" : "less") + " detail";
    }
    return sizes + ": the game draws it into the same box as before, so it is stretched to " +
           std::to_string(old.width) + "x" + std::to_string(old.height) + "'s shape";
}

bool StoredMatches(const Texture& t) {
    if (t.format == Format::kArgb8888 || t.stored.empty() ||
        t.stored.size() != DxtLevelBytes(t.format, t.width, t.height) ||
        t.rgba.size() != PixelBytes(t.width, t.height))
        return false;
    std::vector<uint8_t> decoded(t.rgba.size());
    DecodeDxt(t.format, t.stored.data(), t.width, t.height, decoded.data());
    return decoded == t.rgba;
}

bool Write(const Dictionary& d, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (d.textures.size() > 0xFFFF) {
        error = std::to_string(d.textures.size()) +
                " textures do not fit in one dictionary (at most 65535)";
        return false;
    }
    std::set<std::string> names;
    uint64_t total = 3 * kChunkHeaderSize + 4;  // dictionary, its struct, its extension
    for (size_t i = 0; i < d.textures.size(); ++i) {
        const Texture& t = d.textures[i];
        std::string problem = CheckTexture(t);
        if (problem.empty() && !names.insert(t.name).second) problem = "the name is used twice";
        if (!problem.empty()) {
            error = "texture " + std::to_string(i) + (t.name.empty() ? "" : " '" + t.name + "'") +
                    ": " + problem;
            return false;
        }
        total += 3 * kChunkHeaderSize + kNativeFixedSize + 4 +
                 LevelBytes(t.format, t.width, t.height);
    }
    if (total - kChunkHeaderSize > kMaxChunkSize) {
        error = "the dictionary would be " + std::to_string(total) +
                " bytes, more than the format can hold";
        return false;
    }
    try {
        out.reserve(static_cast<size_t>(total));
        const size_t dict = BeginChunk(out, kChunkDictionary);
        const size_t info = BeginChunk(out, kChunkStruct);
        Put16(out, static_cast<uint16_t>(d.textures.size()));
        Put16(out, kDeviceD3D9);
        EndChunk(out, info);
        for (const Texture& t : d.textures) WriteNative(out, t);
        EndChunk(out, BeginChunk(out, kChunkExtension));
        EndChunk(out, dict);
    } catch (const std::bad_alloc&) {
        out.clear();
        error = "out of memory writing a " + std::to_string(total) + "-byte dictionary";
        return false;
    }
    return true;
}

bool Read(const uint8_t* data, size_t size, Dictionary& out, std::string& error) {
    out = {};
    if (data == nullptr && size != 0) {
        error = "no data";
        return false;
    }
    Parser parser(data, size);
    Dictionary d;
    if (!parser.Dictionary(d)) {
        error = parser.error();
        return false;
    }
    out = std::move(d);
    return true;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        error = "cannot open '" + path + "': there is no such file";
        return false;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        error = "'" + path + "' is a folder, not a file";
        return false;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int why = errno;
        error = "cannot open '" + path + "'" + (why ? std::string(": ") + std::strerror(why) : "");
        return false;
    }
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        bytes.clear();
        error = "'" + path + "' is too large to read";
        return false;
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        bytes.clear();
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, Dictionary& out, std::string& error) {
    out = {};
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, bytes, error)) return false;
    if (!Read(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::filesystem::path target = PathFromUtf8(path);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot create '" + path + "'";
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const Dictionary& d, std::string& error) {
    std::vector<uint8_t> bytes;
    return Write(d, bytes, error) && WriteBytes(path, bytes, error);
}

const Texture* Find(const Dictionary& d, const std::string& name) {
    for (const Texture& t : d.textures)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace txd
