# The layout editor: one self-contained page, "Layout editor.html", built with
# Debian's emscripten from the plug-in's own layout reading, the simulated
# layer's profile reading and the preview's radar drawing and warnings.
# Included from dist.cmake (it needs the generated art). Sets VELDRANE_EDITOR_PAGE
# when em++ is there.
#
# To add a source file, add it to the list below.
set(VELDRANE_EDITOR_SOURCES
    src/patch/ini_values.cpp
    src/patch/radar_layout.cpp
    src/patch/patch.cpp
    src/core/log.cpp
    src/core/files.cpp
    src/core/data_paths.cpp
    src/core/overlay_state.cpp
    sim/files.cpp
    sim/host_code.cpp
    sim/host_state.cpp
    tools/preview/session/printable.cpp
    tools/preview/host_radar.cpp
    tools/preview/render.cpp
    tools/preview/preview_checks.cpp
    lib/txd/txd.cpp
    lib/txd/dxt.cpp
    lib/txd/names.cpp
    lib/txd/png.cpp
    lib/txd/stb_impl.cpp
    tools/editor/profile_edit.cpp
    tools/editor/layout_file.cpp
    tools/editor/platform_wasm.cpp
    tools/editor/memory_wasm.cpp
    tools/editor/editor_api.cpp
    # The whole HUD: the plug-in's texture loading, workers and draw hooks over
    # the simulated host's routines, and re-skinning.
    src/textures/textures.cpp
    src/hooks/draw_steps.cpp
    src/hooks/status_draw_hook.cpp
    src/hooks/ammo_text_hook.cpp
    src/workers/about_thread.cpp
    src/workers/damage_thread.cpp
    src/workers/hud_state_thread.cpp
    src/workers/money_thread.cpp
    src/workers/phone_thread.cpp
    src/workers/wanted_thread.cpp
    src/workers/weapon_thread.cpp
    src/workers/ring_segment_thread.cpp
    src/workers/vitals_thread.cpp
    sim/host_routines.cpp
    tools/editor/fibre_clock.cpp
    tools/editor/hud_studio.cpp
    tools/editor/timeline_api.cpp
    # Sessions: the preview's script language, played on the page's clock.
    tools/preview/session/script.cpp
    tools/editor/session_play.cpp
    tools/editor/playback_api.cpp
    tools/editor/hud_overlaps.cpp
    tools/editor/weapon_choices.cpp
    tools/editor/studio_api.cpp
    tools/editor/shipped_pack.cpp
    # The screen the player has: the preview's stand-ins for the widescreen fix,
    # and the plug-in's watcher, which lets the black ring follow the radar.
    tools/preview/session/widescreen_standin.cpp
    src/log_and_watch/neighbour_watch.cpp
    src/log_and_watch/log_and_watch_thread.cpp
    sim/modules.cpp
    sim/asi_order.cpp
    tools/editor/screen_fix.cpp)
set(VELDRANE_EDITOR_INCLUDES src . tools/preview tools/preview/session lib/txd tools/editor)

find_program(VELDRANE_EMXX em++ DOC "emscripten's C++ compiler, for the layout editor page")
if(NOT VELDRANE_EMXX)
    message(WARNING "em++ not found (install emscripten): the layout editor page is not built")
    return()
endif()

find_program(VELDRANE_GZIP gzip REQUIRED)
find_program(VELDRANE_TAR tar REQUIRED)
set(_editor_dir ${CMAKE_BINARY_DIR}/editor)
# Debian's emscripten runs its tools with the system's Node.js, which finds acorn here.
set(_em ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${VELDRANE_EMXX})
set(_flags -std=c++20 -O2 -Wno-ignored-attributes -isystem ${VELDRANE_STB_INCLUDE}
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
foreach(dir ${VELDRANE_EDITOR_INCLUDES})
    list(APPEND _flags -I${CMAKE_SOURCE_DIR}/${dir})
endforeach()
set(_objects)
foreach(source ${VELDRANE_EDITOR_SOURCES})
    string(MAKE_C_IDENTIFIER ${source} _name)
    set(_object ${_editor_dir}/${_name}.o)
    add_custom_command(OUTPUT ${_object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_editor_dir}
        COMMAND ${_em} ${_flags} -MD -MF ${_object}.d -c ${CMAKE_SOURCE_DIR}/${source} -o ${_object}
        DEPENDS ${CMAKE_SOURCE_DIR}/${source}
        DEPFILE ${_object}.d
        COMMENT "em++ ${source}" VERBATIM)
    list(APPEND _objects ${_object})
endforeach()

# What the page holds besides the code: the shipped layout, the six dictionaries
# and the preview's font, which the HUD's texts are drawn with.
set(_shipped ${_editor_dir}/shipped)
set(_shipped_txds)
foreach(name health armour wanted misc weapon about)
    list(APPEND _shipped_txds ${VELDRANE_ART}/${name}.txd)
endforeach()
set(VELDRANE_EDITOR_PAGE "${_editor_dir}/Layout editor.html")
# The page's markup, style and scripts (tools/editor/page/README.md).
file(GLOB _page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/editor/page/*)
add_custom_command(OUTPUT ${VELDRANE_EDITOR_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_shipped}
    COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_SOURCE_DIR}/data/Radar.ini -DTO=${_shipped}/Radar.ini
            -P ${CMAKE_SOURCE_DIR}/tools/editor/copy_crlf.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${_shipped_txds} ${VELDRANE_PREVIEW_FONT} ${_shipped}
    # Packed and compressed: the DXT blocks and the font shrink to a fifth or less.
    # Debian's gzip, as stb's inflate (in the page) reads its output; CMake's own
    # gzip writer makes streams stb refuses.
    # GNU tar with every header field fixed (time in UTC, owner, mode, order), so the
    # page is the same bytes whatever the clock, time zone, umask or user.
    COMMAND ${VELDRANE_TAR} -C ${_shipped} --format=ustar --mtime=@946684800 --owner=0 --group=0
            --numeric-owner --mode=u=rw,go=r -cf ${_editor_dir}/shipped.tar
            Radar.ini health.txd armour.txd wanted.txd misc.txd weapon.txd about.txd DejaVuSans-Bold.ttf
    COMMAND ${VELDRANE_GZIP} -9 -n -f ${_editor_dir}/shipped.tar
    COMMAND ${_em} -O2 ${_objects} -o ${_editor_dir}/editor.js -sSINGLE_FILE=1 -sENVIRONMENT=web -sFILESYSTEM=1
            # The host image lies at 0x400000..0xC20000 of linear memory, below the module's own data.
            -sGLOBAL_BASE=16777216 -sINITIAL_MEMORY=67108864 -sALLOW_MEMORY_GROWTH=1
            -sEXPORTED_FUNCTIONS=_malloc,_free -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8
            --embed-file ${_editor_dir}/shipped.tar.gz@/shipped.tar.gz
            # The workers' fibres: Asyncify unwinds only the calls that can reach a
            # Sleep, which all are direct but a script's through its stage's virtual
            # calls (session::PlayOn, which the link inlines into studio::PlayTo,
            # and its Apply), and dynCall_vi, through which the runtime enters a
            # new fibre.
            -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_STACK_SIZE=16384
            -sASYNCIFY_ADD=dynCall_vi,*studio*PlayTo*,*session*Apply*
    COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/tools/editor/page -DSCRIPT=${_editor_dir}/editor.js
            -DOUT=${VELDRANE_EDITOR_PAGE} -P ${CMAKE_SOURCE_DIR}/tools/editor/assemble_page.cmake
    DEPENDS ${_objects} ${_page_files} ${CMAKE_SOURCE_DIR}/tools/editor/assemble_page.cmake
            ${CMAKE_SOURCE_DIR}/data/Radar.ini
            ${_shipped_txds} ${VELDRANE_PREVIEW_FONT}
    COMMENT "Linking the layout editor page" VERBATIM)
add_custom_target(layout_editor ALL DEPENDS ${VELDRANE_EDITOR_PAGE})
add_dependencies(layout_editor art)
