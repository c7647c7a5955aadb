# veldrane-preview.exe: the HUD preview as a Windows program. The same program as
# the Linux preview, from the same sources: the simulated Windows layer and host
# (their Windows API functions named sim_NAME, see src/core/platform.h), the PE
# loader that binds Veldrane.asi's imports to them, the scripted session on the
# virtual clock, and the renderer. Built by the product build as a project of its
# own (cmake/product.cmake), with the POSIX thread model for the layer's threads.
enable_language(RC)
include(cmake/version_resource.cmake)
add_compile_definitions(VELDRANE_SIM_WINDOWS)
# Host code enters the hooks with any 4-byte aligned ESP; x87 only, as the game.
add_compile_options(-mno-sse -mfpmath=387 -mincoming-stack-boundary=2)

add_subdirectory(lib/txd)
# The library's txd::ReadFile and txd::WriteFile, as the files that include the
# simulated Windows API after it spell them.
target_compile_definitions(txd PRIVATE ReadFile=sim_ReadFile WriteFile=sim_WriteFile)

# The plug-in's own Radar.ini reading and tables, for the preview's warnings.
add_library(veldrane_plugin STATIC ${VELDRANE_PLUGIN_SOURCES})
target_include_directories(veldrane_plugin PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_compile_options(veldrane_plugin PRIVATE ${VELDRANE_PLUGIN_FLAGS})

add_executable(veldrane-preview
    sim/platform_windows.cpp sim/memory_windows.cpp sim/memory_calls.cpp
    sim/threads.cpp sim/process.cpp sim/files.cpp sim/host_routines.cpp sim/trampoline.cpp
    sim/pe_loader.cpp sim/shipped_dll.cpp sim/asi_order.cpp sim/asi_loader.cpp sim/modules.cpp sim/named_objects.cpp sim/host_code.cpp sim/host_state.cpp
    tools/preview/session/script.cpp tools/preview/session/session.cpp tools/preview/session/session_run.cpp tools/preview/session/printable.cpp
    tools/preview/session/game_folder.cpp tools/preview/session/widescreen_standin.cpp
    tools/preview/render.cpp tools/preview/host_radar.cpp tools/preview/preview_checks.cpp
    tools/preview/preview_main.cpp tools/preview/preview_windows.cpp tools/preview/preview.rc)
target_include_directories(veldrane-preview PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_SOURCE_DIR}/tools/preview ${CMAKE_SOURCE_DIR}/tools/preview/session)
target_include_directories(veldrane-preview SYSTEM PRIVATE ${VELDRANE_STB_INCLUDE})
target_compile_options(veldrane-preview PRIVATE -Wall -Wextra)
veldrane_version_resource(veldrane-preview veldrane-preview.exe "Veldrane HUD preview" VFT_APP)

# The host image lies at the host's own addresses, from 0x401000, before the code.
include(cmake/host_image_first.cmake)
veldrane_host_image_first_script(${CMAKE_BINARY_DIR}/preview.ld)
target_link_options(veldrane-preview PRIVATE -static -s -Wl,-T,${CMAKE_BINARY_DIR}/preview.ld
    -Wl,--image-base,0x400000 -Wl,--disable-dynamicbase -Wl,--disable-reloc-section -Wl,--gc-sections)
target_link_libraries(veldrane-preview PRIVATE veldrane_plugin txd txd_png)
