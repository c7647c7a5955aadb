# The simulator build: the plug-in's sources compiled for i386 Linux, the
# simulated Windows layer and host, the tools, and every test, run under
# qemu-i386 by CTest.
# Host code enters the hooks with any 4-byte aligned ESP; x87 only, as the product.
add_compile_options(-mno-sse -mfpmath=387 -mincoming-stack-boundary=2)
# 32-bit stat and readdir fail on the 64-bit inode numbers of the build machine.
add_compile_definitions(_FILE_OFFSET_BITS=64)
# The plug-in's host accessors count their reads for the benchmarks (never in the DLL).
add_compile_definitions(VELDRANE_COUNT_HOST_READS)
set(VELDRANE_SIM_TESTS ON)
set(VELDRANE_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
enable_testing()
include(GoogleTest)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_subdirectory(lib/txd)
add_subdirectory(tools/txd)

add_library(veldrane_sim STATIC
    sim/threads.cpp sim/process.cpp sim/memory.cpp sim/memory_calls.cpp sim/files.cpp sim/host_routines.cpp sim/trampoline.cpp
    sim/platform_linux.cpp sim/pe_loader.cpp sim/shipped_dll.cpp sim/asi_order.cpp sim/asi_loader.cpp sim/modules.cpp sim/named_objects.cpp sim/host_code.cpp sim/host_state.cpp)
target_include_directories(veldrane_sim PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(veldrane_sim PUBLIC txd Threads::Threads)
target_compile_options(veldrane_sim PRIVATE -Wall -Wextra)

add_library(veldrane_plugin STATIC ${VELDRANE_PLUGIN_SOURCES})
target_include_directories(veldrane_plugin PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(veldrane_plugin PRIVATE ${VELDRANE_PLUGIN_FLAGS})
target_link_libraries(veldrane_plugin PUBLIC veldrane_sim)

add_library(pe_loader ALIAS veldrane_sim)

foreach(tool artgen preview)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tools/${tool}/CMakeLists.txt)
        add_subdirectory(tools/${tool})
    endif()
endforeach()

if(TARGET veldrane-artgen)
    include(cmake/dist.cmake)
endif()

add_subdirectory(tests)
add_subdirectory(bench)
