# A link script for a Windows program that holds the game's image at the game's
# own addresses (the stand-in gta_sa.exe, the Windows preview): the program is
# linked at 0x400000, without relocations so that it is never moved, and its
# image section (.bss.hostimg, sim/platform_windows.cpp) comes first, at
# 0x401000, before the code: so the program's code and data, however large they
# grow, lie above the image. The linker's default script with one section added.
function(veldrane_host_image_first_script out)
    execute_process(COMMAND ${CMAKE_LINKER} --verbose OUTPUT_VARIABLE default_script RESULT_VARIABLE got)
    string(FIND "${default_script}" "==================================================" open)
    string(FIND "${default_script}" "==================================================" close REVERSE)
    set(text_line "  .text  __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) :")
    string(FIND "${default_script}" "${text_line}" text_at)
    if(NOT got EQUAL 0 OR open EQUAL -1 OR close LESS_EQUAL open OR text_at EQUAL -1)
        message(FATAL_ERROR "cannot read ${CMAKE_LINKER}'s default link script")
    endif()
    math(EXPR open "${open} + 51")
    math(EXPR length "${close} - ${open}")
    string(SUBSTRING "${default_script}" ${open} ${length} script)
    string(REPLACE "${text_line}"
        "  .hostimg __image_base__ + __section_alignment__ :\n  {\n    *(.bss.hostimg)\n  }\n  .text BLOCK(__section_alignment__) :"
        script "${script}")
    file(WRITE ${out} "${script}")
endfunction()
