// Fuzz target for the texture dictionary reader (clang, libFuzzer, native x86-64).
// Any bytes must give either an error message or textures that each hold exactly
// width x height RGBA pixels; AddressSanitizer and UBSan catch any read outside
// the input. What was read must also write back (uncompressed, when its names and
// sizes are writable) and read back to the same pixels.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "txd.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    fprintf(stderr, "txd_read_fuzz: %s: %s\n", what, detail.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    txd::Dictionary d;
    std::string error;
    if (!txd::Read(data, size, d, error)) {
        if (error.empty()) Finding("refused without a message", "");
        if (!d.textures.empty()) Finding("refused but kept textures", error);
        return 0;
    }
    size_t pixels = 0;
    for (const txd::Texture& t : d.textures) {
        if (t.width == 0 || t.height == 0 || t.rgba.size() != size_t{4} * t.width * t.height)
            Finding("texture size and pixels disagree", t.name);
        if (t.name.size() > txd::kMaxNameLength) Finding("name too long", t.name);
        pixels += t.rgba.size();
    }
    if (pixels > 8 * size) Finding("pixels beyond eight times the input", std::to_string(pixels));

    for (txd::Texture& t : d.textures) t.format = txd::Format::kArgb8888;
    std::vector<uint8_t> written;
    if (!txd::Write(d, written, error)) return 0;
    txd::Dictionary back;
    if (!txd::Read(written.data(), written.size(), back, error)) Finding("own output unreadable", error);
    if (back.textures.size() != d.textures.size()) Finding("texture count changed", "");
    for (size_t i = 0; i < d.textures.size(); ++i)
        if (back.textures[i].name != d.textures[i].name || back.textures[i].rgba != d.textures[i].rgba)
            Finding("texture changed on writing back", d.textures[i].name);
    return 0;
}
