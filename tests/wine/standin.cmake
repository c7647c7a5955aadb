# The stand-in gta_sa.exe for the Wine tests: the simulated host's own sources
# built for Windows. Linked at the host's base (0x400000, without relocations,
# so it is never moved), its host image an uninitialised section placed first,
# at 0x401000, so that the file stays small and the code lies above the image
# however it grows; then padded to the two sizes the plug-in accepts.
add_executable(veldrane-standin
    ${CMAKE_SOURCE_DIR}/sim/platform_windows.cpp
    ${CMAKE_SOURCE_DIR}/tests/wine/standin.cpp
    ${CMAKE_SOURCE_DIR}/sim/asi_order.cpp
    ${CMAKE_SOURCE_DIR}/sim/host_routines.cpp
    ${CMAKE_SOURCE_DIR}/sim/host_code.cpp
    ${CMAKE_SOURCE_DIR}/sim/trampoline.cpp
    ${CMAKE_SOURCE_DIR}/sim/host_state.cpp
    ${CMAKE_SOURCE_DIR}/tools/preview/session/script.cpp
    ${CMAKE_SOURCE_DIR}/tools/preview/session/session.cpp
    ${CMAKE_SOURCE_DIR}/tools/preview/session/printable.cpp
    ${CMAKE_SOURCE_DIR}/tools/preview/session/widescreen_standin.cpp
    ${CMAKE_SOURCE_DIR}/tests/e2e/stress_driver.cpp)
target_include_directories(veldrane-standin PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src
    ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_SOURCE_DIR}/tools/preview/session)
# Host code enters the routines with any 4-byte aligned ESP; x87 only, as the game.
target_compile_options(veldrane-standin PRIVATE -mno-sse -mfpmath=387 -mincoming-stack-boundary=2 -Wall -Wextra)
target_compile_definitions(veldrane-standin PRIVATE VELDRANE_HOST_IMAGE_FIRST)
include(${CMAKE_SOURCE_DIR}/cmake/host_image_first.cmake)
veldrane_host_image_first_script(${CMAKE_BINARY_DIR}/standin.ld)
target_link_options(veldrane-standin PRIVATE -static -s -Wl,-T,${CMAKE_BINARY_DIR}/standin.ld
    -Wl,--image-base,0x400000 -Wl,--disable-dynamicbase -Wl,--disable-reloc-section -Wl,--gc-sections)
target_link_libraries(veldrane-standin PRIVATE txd)
set_target_properties(veldrane-standin PROPERTIES OUTPUT_NAME standin RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine)
add_custom_command(TARGET veldrane-standin POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSTANDIN=$<TARGET_FILE:veldrane-standin> -DOBJDUMP=${CMAKE_OBJDUMP}
            -P ${CMAKE_SOURCE_DIR}/tests/wine/standin_layout.cmake
    COMMAND ${CMAKE_COMMAND} -DSTANDIN=$<TARGET_FILE:veldrane-standin> -DOUT=${CMAKE_BINARY_DIR}/wine
            -P ${CMAKE_SOURCE_DIR}/tests/wine/pad_standin.cmake
    COMMENT "Padding the stand-in gta_sa.exe to the sizes of the game's executables")
