// The Windows API as the plug-in uses it. The product build takes the real
// <windows.h>; the simulator build declares the same functions with the same
// signatures and calling convention, implemented by the simulated Windows layer.
//
// The simulator built for Windows (VELDRANE_SIM_WINDOWS, the Windows preview)
// takes its types from <windows.h> and gives each simulated function its own
// name, sim_NAME, so that it cannot clash with the system's: the plug-in's
// sources and the simulated layer then call and define sim_Sleep where they
// say Sleep. A file that must reach the system itself defines
// VELDRANE_REAL_WINDOWS_API before including this header.
#pragma once

#include <stdint.h>
#include <stddef.h>

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#if defined(VELDRANE_SIM_WINDOWS) && !defined(VELDRANE_REAL_WINDOWS_API)
#define VELDRANE_SIMULATED_API_DECLARATIONS
#define VirtualProtect sim_VirtualProtect
#define VirtualAlloc sim_VirtualAlloc
#define CreateThread sim_CreateThread
#define SuspendThread sim_SuspendThread
#define CloseHandle sim_CloseHandle
#define Sleep sim_Sleep
#define GetLocalTime sim_GetLocalTime
#define ExitProcess sim_ExitProcess
#define GetFullPathNameA sim_GetFullPathNameA
#define GetFullPathNameW sim_GetFullPathNameW
#define FindFirstFileA sim_FindFirstFileA
#define FindClose sim_FindClose
#define CreateFileA sim_CreateFileA
#define GetFileSize sim_GetFileSize
#define GetFileInformationByHandle sim_GetFileInformationByHandle
#define SetEndOfFile sim_SetEndOfFile
#define GetFinalPathNameByHandleW sim_GetFinalPathNameByHandleW
#define GetFileInformationByHandleEx sim_GetFileInformationByHandleEx
#define ReadFile sim_ReadFile
#define SetFilePointer sim_SetFilePointer
#define WriteFile sim_WriteFile
#define GetModuleHandleExA sim_GetModuleHandleExA
#define GetModuleFileNameA sim_GetModuleFileNameA
#define GetModuleFileNameW sim_GetModuleFileNameW
#define GetPrivateProfileStringA sim_GetPrivateProfileStringA
#define GetPrivateProfileStringW sim_GetPrivateProfileStringW
#define WideCharToMultiByte sim_WideCharToMultiByte
#define OutputDebugStringA sim_OutputDebugStringA
#define CreateEventA sim_CreateEventA
#define SetEvent sim_SetEvent
#define WaitForSingleObject sim_WaitForSingleObject
#define VirtualQuery sim_VirtualQuery
#define MessageBoxA sim_MessageBoxA
#define GetLastError sim_GetLastError
#define SetLastError sim_SetLastError
#define GetCurrentProcessId sim_GetCurrentProcessId
#define CreateFileMappingA sim_CreateFileMappingA
#define OpenFileMappingA sim_OpenFileMappingA
#define MapViewOfFile sim_MapViewOfFile
#endif

#else
#define VELDRANE_SIMULATED_API_DECLARATIONS

#define WINAPI __attribute__((stdcall))

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// 32 bits, as on Windows, also in a native 64-bit test build.
#if defined(__LP64__)
typedef unsigned int DWORD;
typedef int LONG;
#else
typedef unsigned long DWORD;
typedef long LONG;
#endif
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef void* HWND;
typedef void* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
// UTF-16 as on Windows; not wchar_t, which is 32 bits here.
typedef uint16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef size_t SIZE_T;
typedef unsigned long ULONG_PTR;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

#define MAX_PATH 260
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA layout");

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52, "BY_HANDLE_FILE_INFORMATION layout");

// GetFileInformationByHandleEx's classes; only the reparse tag's is simulated.
enum FILE_INFO_BY_HANDLE_CLASS { FileAttributeTagInfo = 9 };
struct FILE_ATTRIBUTE_TAG_INFO {
    DWORD FileAttributes;
    DWORD ReparseTag;
};

#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE_WRITECOPY 0x80
#define PAGE_GUARD 0x100
#define MEM_COMMIT 0x1000
#define MEM_RESERVE 0x2000
#define MEM_FREE 0x10000
#define MEM_PRIVATE 0x20000
#define MEM_IMAGE 0x1000000

struct MEMORY_BASIC_INFORMATION {
    LPVOID BaseAddress;
    LPVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
typedef MEMORY_BASIC_INFORMATION* PMEMORY_BASIC_INFORMATION;

#define INFINITE 0xFFFFFFFFUL
#define WAIT_OBJECT_0 0x0UL
#define WAIT_TIMEOUT 0x102UL
#define WAIT_FAILED 0xFFFFFFFFUL

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define FILE_SHARE_DELETE 0x4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define IO_REPARSE_TAG_MOUNT_POINT 0xA0000003UL
#define IO_REPARSE_TAG_SYMLINK 0xA000000CUL
#define FILE_MAP_WRITE 0x2
#define FILE_MAP_READ 0x4
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_ALREADY_EXISTS 183
#define CP_ACP 0
#define WC_NO_BEST_FIT_CHARS 0x400
#define FILE_BEGIN 0
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4

#define MB_OK 0x0
#define MB_ICONMASK 0xF0
#define IDOK 1

#endif

#if defined(VELDRANE_SIMULATED_API_DECLARATIONS)
extern "C" {
BOOL WINAPI VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, LPDWORD lpflOldProtect);
LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength);
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
DWORD WINAPI SuspendThread(HANDLE hThread);
BOOL WINAPI CloseHandle(HANDLE hObject);
void WINAPI Sleep(DWORD dwMilliseconds);
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
void WINAPI ExitProcess(unsigned int uExitCode);
DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
BOOL WINAPI SetEndOfFile(HANDLE hFile);
DWORD WINAPI GetFinalPathNameByHandleW(HANDLE hFile, LPWSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags);
BOOL WINAPI GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                         LPVOID lpFileInformation, DWORD dwBufferSize);
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPVOID lpOverlapped);
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL WINAPI WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPVOID lpOverlapped);
BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
int WINAPI WideCharToMultiByte(unsigned int CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, unsigned int uType);
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);
DWORD WINAPI GetCurrentProcessId();
HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
}

#endif

// Symbol names as the assembler sees them: the Windows toolchain prefixes C names
// with an underscore, ELF does not. Used by the hand-written hook stubs.
#if defined(_WIN32)
#define VELDRANE_ASM_NAME(name) "_" #name
#else
#define VELDRANE_ASM_NAME(name) #name
#endif
