# Included by the mingw (DLL) build: the differential probe for Wine. Linked
# statically so that it needs no runtime DLL beside it.
add_executable(winediff_probe ${CMAKE_CURRENT_LIST_DIR}/probe.cpp ${CMAKE_CURRENT_LIST_DIR}/probe_windows.cpp)
target_include_directories(winediff_probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(winediff_probe PRIVATE -Wall -Wextra)
target_link_options(winediff_probe PRIVATE -static -s)
set_target_properties(winediff_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
