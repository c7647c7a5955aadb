# Veldrane.asi: a freestanding PE32 DLL. No C or C++ runtime, DllMain as the
# entry point, libgcc for the compiler's own helpers, no exports.
enable_language(RC)
include(cmake/version_resource.cmake)
add_library(Veldrane MODULE ${VELDRANE_PLUGIN_SOURCES} src/core/freestanding.cpp)
veldrane_version_resource(Veldrane Veldrane.asi "Veldrane HUD plug-in for GTA San Andreas 1.0" VFT_DLL)
target_include_directories(Veldrane PRIVATE ${CMAKE_SOURCE_DIR}/src)
# Code generation flags, given to the link as well: with -flto the code is
# generated there, across all files at once (smaller: one file's helpers inline
# into another's callers). Windows keeps the stack aligned to 4 bytes only and
# the plug-in uses no SSE, so -mpreferred-stack-boundary=2 drops the code that
# would realign it to 16.
set(VELDRANE_DLL_CODE_FLAGS ${VELDRANE_PLUGIN_FLAGS}
    -Os -march=i686 -ffreestanding -fno-stack-protector -mno-stack-arg-probe
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -mpreferred-stack-boundary=2 -flto)
target_compile_options(Veldrane PRIVATE ${VELDRANE_DLL_CODE_FLAGS} -ffunction-sections)
target_link_options(Veldrane PRIVATE ${VELDRANE_DLL_CODE_FLAGS}
    -nostdlib -Wl,-e,_DllMain@12 -Wl,--exclude-all-symbols -Wl,--gc-sections -s)
target_link_libraries(Veldrane PRIVATE kernel32 user32 gcc)
set_target_properties(Veldrane PROPERTIES PREFIX "" SUFFIX ".asi" OUTPUT_NAME Veldrane
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(EXISTS ${CMAKE_SOURCE_DIR}/tools/txd/CMakeLists.txt)
    add_subdirectory(lib/txd)
    add_subdirectory(tools/txd)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/pe/fixture.cmake)
    include(tests/pe/fixture.cmake)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/winediff/probe.cmake)
    include(tests/winediff/probe.cmake)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/wine/standin.cmake)
    include(tests/wine/standin.cmake)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/copies/other_copy.cmake)
    include(tests/copies/other_copy.cmake)
    include(tests/copies/release_1_0_0.cmake)
endif()

# veldrane-preview.exe (cmake/preview_windows.cmake): a project of its own, since
# it needs the compiler with the POSIX thread model.
include(ExternalProject)
ExternalProject_Add(veldrane-preview-exe
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/preview-exe
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw-i686-posix.cmake
               -DCMAKE_BUILD_TYPE=Release -DVELDRANE_WINDOWS_PREVIEW=ON
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
