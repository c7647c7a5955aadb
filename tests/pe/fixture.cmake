# Included by the mingw (DLL) build. Builds fixture_dll.dll, the small
# freestanding DLL that the sim build's PE loader tests map and run. It lands
# in the same output folder as the including directory's targets.
if(NOT CMAKE_C_COMPILER_LOADED)
  enable_language(C)
endif()

add_library(pe_fixture SHARED ${CMAKE_CURRENT_LIST_DIR}/fixture_dll.c)
set_target_properties(pe_fixture PROPERTIES
  OUTPUT_NAME fixture_dll
  PREFIX ""
  SUFFIX ".dll")
# No CRT and no unwind tables: its only imports are the two the tests provide.
target_compile_options(pe_fixture PRIVATE
  -O2 -ffreestanding -fno-stack-protector -fno-asynchronous-unwind-tables)
# Fixed ImageBase so the tests' "preferred base" is predictable; -s drops the
# COFF symbol table, so the truncation test walks only headers and sections.
target_link_options(pe_fixture PRIVATE
  -nostdlib -s
  -Wl,-e,_DllMain@12
  -Wl,--exclude-all-symbols
  -Wl,--image-base,0x10000000)
target_link_libraries(pe_fixture PRIVATE kernel32 user32)
