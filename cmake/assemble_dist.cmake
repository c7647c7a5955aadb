# Assembles dist/: what a player copies into the game folder, its zip, and a second zip
# with the modding tools.
# Called with -DDIST=... -DSOURCE=... -DART=... -DASI=... -DTXD_TOOL=... -DVERSION=... [-DEDITOR=page]
#
#   dist/Veldrane.asi, dist/Veldrane/     exactly what goes into the game folder
#   dist/Veldrane-VERSION.zip             the same, to unpack into the game folder
#   dist/tools/, dist/Veldrane-VERSION-tools.zip   veldrane-txd.exe and the licence
#   dist/preview/                         the art sheet (the preview frames come later)
file(MAKE_DIRECTORY ${DIST}/Veldrane ${DIST}/preview)
# Text a player opens in Notepad gets CRLF line ends: older Notepad shows LF-only text as
# one long line.
function(copy_crlf from to)
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${to} "${text}")
endfunction()
foreach(file Main.ini Radar.ini README.txt)
    copy_crlf(${SOURCE}/data/${file} ${DIST}/Veldrane/${file})
endforeach()
copy_crlf(${SOURCE}/LICENSE ${DIST}/Veldrane/LICENSE.txt)

# The layout editor page, beside the Radar.ini it edits.
if(EDITOR AND EXISTS "${EDITOR}")
    file(COPY "${EDITOR}" DESTINATION ${DIST}/Veldrane)
endif()

file(GLOB dictionaries ${ART}/*.txd)
file(COPY ${dictionaries} DESTINATION ${DIST}/Veldrane)
if(EXISTS ${ART}/art-sheet.png)
    file(COPY ${ART}/art-sheet.png DESTINATION ${DIST}/preview)
endif()

# Zips of an earlier version would otherwise stay beside the new ones.
file(GLOB old_zips ${DIST}/Veldrane-*.zip)
if(old_zips)
    file(REMOVE ${old_zips})
endif()
function(write_zip name)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name} --format=zip ${ARGN}
                    WORKING_DIRECTORY ${DIST} RESULT_VARIABLE zipped)
    if(NOT zipped EQUAL 0)
        message(FATAL_ERROR "could not write ${name}")
    endif()
endfunction()

if(EXISTS ${ASI})
    file(COPY ${ASI} DESTINATION ${DIST})
    write_zip(Veldrane-${VERSION}.zip Veldrane.asi Veldrane)
else()
    message(WARNING "${ASI} is missing: build the dll preset first; dist/ has no Veldrane.asi and no zip")
endif()
if(EXISTS ${TXD_TOOL})
    file(COPY ${TXD_TOOL} DESTINATION ${DIST}/tools)
    copy_crlf(${SOURCE}/LICENSE ${DIST}/tools/LICENSE.txt)
    write_zip(Veldrane-${VERSION}-tools.zip tools)
endif()
