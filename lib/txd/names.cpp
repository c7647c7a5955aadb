#include "names.h"

#include <cstdio>
#include <map>

namespace txd {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string s) {
    for (char& c : s) c = Lower(c);
    return s;
}

// Microsoft's "Naming Files, Paths, and Namespaces" (learn.microsoft.com/windows/win32/fileio/
// naming-a-file) reserves these, and COM and LPT with a digit 1-9 or a superscript 1-3 (which
// Windows reads as digits); CreateFile's "Consoles" section adds CONIN$ and CONOUT$.
bool IsDeviceName(const std::string& name) {
    // Windows ignores everything from the first dot, and blanks before it.
    std::string base = LowerAscii(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (base == device) return true;
    if (base.compare(0, 3, "com") != 0 && base.compare(0, 3, "lpt") != 0) return false;
    const std::string number = base.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "¹" || number == "²" || number == "³";
}

// Length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls, e.g. the one-byte CSI
    return n;
}

}  // namespace

std::string FileNameProblem(const std::string& name) {
    if (name.size() > kMaxNameLength)
        return "the name is " + std::to_string(name.size()) + " characters long; at most " +
               std::to_string(kMaxNameLength) + " fit";
    return WindowsFileNameProblem(name);
}

std::string WindowsFileNameProblem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return "the name holds a control character";
        if (std::string("<>:\"/\\|?*").find(c) != std::string::npos)
            return std::string("the name holds '") + c + "', which Windows file names cannot";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "the name ends in a dot or a blank, which Windows drops from file names";
    if (IsDeviceName(name)) return "the name is a Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9, COM¹-³, LPT¹-³)";
    return "";
}

std::string NameClash(const Dictionary& d) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < d.textures.size(); ++i) {
        const std::string& name = d.textures[i].name;
        const auto [it, fresh] = seen.emplace(LowerAscii(name), i);
        if (fresh) continue;
        const std::string& first = d.textures[it->second].name;
        return "textures " + std::to_string(it->second) + " '" + first + "' and " + std::to_string(i) +
               " '" + name + "' " + (first == name ? "have the same name" : "differ only in case");
    }
    return "";
}

std::string Printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text, i);
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 1 && c >= 0x20 && c != 0x7F) {
            out += text[i];
        } else if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        }
        ++i;
    }
    return out;
}

}  // namespace txd
