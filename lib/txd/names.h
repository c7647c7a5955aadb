// Texture names as file names, and text from files made safe to print. build and extract
// use the same rule, so every dictionary build writes can be extracted on Windows and back.
#pragma once

#include <string>

#include "txd.h"

namespace txd {

// "" when `name` can be a texture name and, with ".png" added, a file name on Windows and
// Linux alike; else what is wrong. Refuses empty names and longer ones than the format holds,
// control characters, < > : " / \ | ? *, a trailing dot or blank, and the device names CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a digit or a superscript 1, 2 or 3, with or
// without an extension, in any case.
std::string FileNameProblem(const std::string& name);

// The same rule for any file name a tool writes (a dictionary's, say), of any
// length: "" when Windows keeps `fileName` as written, else what is wrong. A
// name Windows would change (it drops a trailing dot or blank: "weapon.txd."
// is weapon.txd) or cannot hold is refused, never written under another name.
std::string WindowsFileNameProblem(const std::string& fileName);

// "" when no two textures share a name, even in a different case (Windows, where the files
// would land, does not tell them apart); else a message naming both.
std::string NameClash(const Dictionary& d);

// `text` with control characters (C0, DEL, C1), line breaks and bytes that are not UTF-8
// written as \n, \r, \t or \xNN, so that a name from a file cannot steer the terminal or
// fake a line of output.
std::string Printable(const std::string& text);

}  // namespace txd
