# stb (Debian libstb-dev) ships as headers under the host's /usr/include. A
# cross compiler must not see the rest of that folder, so only the headers a
# target needs are copied into the build tree. Sets VELDRANE_STB_INCLUDE.
find_path(VELDRANE_STB_DIR stb/stb_image.h
    PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH
    DOC "folder holding stb/stb_image.h, stb_image_write.h, stb_truetype.h and stb_dxt.h")
if(NOT VELDRANE_STB_DIR)
    message(FATAL_ERROR "stb headers not found (install libstb-dev or set VELDRANE_STB_DIR)")
endif()
set(VELDRANE_STB_INCLUDE ${CMAKE_BINARY_DIR}/stb_include)
foreach(header stb_dxt.h stb_image.h stb_image_write.h stb_truetype.h)
    configure_file(${VELDRANE_STB_DIR}/stb/${header} ${VELDRANE_STB_INCLUDE}/stb/${header} COPYONLY)
endforeach()
