// Text handed from the page's C++ to its script inside JSON: names, keys,
// texts and warnings only (numbers cross as binary doubles, never as text).
#pragma once

#include <cstdio>
#include <string>

// `text` as a JSON string: quotes and backslashes escaped, control characters
// and bytes above 126 as \u00XX; with `ansi`, bytes 0x80 to 0x9F as the
// characters Windows-1252 gives them (see AppendJsonAnsiString).
inline void AppendJsonText(std::string& out, const std::string& text, bool ansi) {
    static const unsigned short Page1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", ansi && c >= 0x80 && c < 0xA0 ? Page1252[c - 0x80] : c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

inline void AppendJsonString(std::string& out, const std::string& text) { AppendJsonText(out, text, false); }

// Text of a player's file as Windows reads it, in the ANSI code page of the
// players the plug-in is made for, Windows-1252 (Western European): bytes 0x80
// to 0x9F are the page's own characters (0x80 the euro sign), the rest of the
// upper half Latin-1. The five bytes the page leaves undefined stay controls.
inline void AppendJsonAnsiString(std::string& out, const std::string& text) { AppendJsonText(out, text, true); }
