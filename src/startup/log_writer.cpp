#include "startup/log_writer.h"

#include "core/data_folder.h"
#include "core/log.h"
#include "core/log_file.h"
#include "patch/ini_values.h"

namespace {

// In the data folder, as start-up reaches it now.
constinit char LogPath[DataPathSize] = {};

// Opens the log for writing, never through a link. A missing log is made new:
// CREATE_NEW fails on any name that is there, a link to a missing file
// included, so nothing is ever made through a link. A name that is there is
// opened as itself, not followed, and emptied only once it is known to be no
// symbolic link or junction and a file of one name. Any other file is the
// log: the copy Windows keeps in the VirtualStore for a game in Program Files,
// a cloud file, a file on a network share or a RAM disk. Returns why the log
// cannot be written safely, or nullptr.
const char* OpenLogFile() {
    constexpr DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    LogFile = CreateFileA(LogPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, Flags, nullptr);
    if (LogFile != INVALID_HANDLE_VALUE) return nullptr;
    LogFile = CreateFileA(LogPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, Flags, nullptr);
    if (LogFile == INVALID_HANDLE_VALUE) return "it cannot be opened for writing";
    FILE_ATTRIBUTE_TAG_INFO tag;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandleEx(LogFile, FileAttributeTagInfo, &tag, sizeof tag) ||
        !GetFileInformationByHandle(LogFile, &info)) {
        return "what it is cannot be told";
    }
    // Only these two lead elsewhere; other reparse points (a cloud file's) keep the file where it is.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
        return "it is a link";
    }
    // Windows refuses to open such a file for writing; Wine run as root does not.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return "it is read-only";
    if (info.nNumberOfLinks != 1) return "the file has other names (hard links)";
    if (!SetEndOfFile(LogFile)) return "it cannot be emptied";
    return nullptr;
}

}  // namespace

void StartLog() {
    if (ReadIniInteger("Log", 1) == 0) {
        StopLog();
        return;
    }
    DataPathNow("Veldrane.log", LogPath);
    NameLogFile(LogPath);
    // Others may read it while the game runs; nobody else writes it.
    const char* unsafe = LogPath[0] != '\0' ? OpenLogFile() : "its path is too long";
    if (unsafe != nullptr) {
        if (LogFile != INVALID_HANDLE_VALUE) CloseHandle(LogFile);
        LogFile = INVALID_HANDLE_VALUE;
        SkipLog(unsafe);
    }
    if (LogFile != INVALID_HANDLE_VALUE) LogFlusher = FlushLog;
}
