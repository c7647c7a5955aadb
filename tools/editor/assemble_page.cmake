# Makes the one page that opens from disk: page/page.html with the folder's style
# and scripts put in, and then the compiled module's script (the WebAssembly inside
# it as base64). Called with -DPAGE=tools/editor/page -DSCRIPT=editor.js -DOUT=page.
#
# The page's own scripts are joined, in this order, inside one function, so that
# they share its names and leave the window only what start.js gives it. Each
# part uses only what comes before it while the page loads; what runs later
# (start(), the handlers) may use any part.
cmake_minimum_required(VERSION 3.25)
set(styles page.css studio.css)
set(scripts common.js history.js screen.js layout.js files.js studio.js playback.js start.js)

# A file put in the folder and not in the lists above would be left out unseen.
file(GLOB present RELATIVE ${PAGE} ${PAGE}/*.js ${PAGE}/*.css)
foreach(name ${present})
    if(NOT name IN_LIST styles AND NOT name IN_LIST scripts)
        message(FATAL_ERROR "${PAGE}/${name} is in neither list of tools/editor/assemble_page.cmake")
    endif()
endforeach()

# Text that would end the page's style or script early.
function(refuse_closing FILE TEXT TAG)
    string(TOLOWER "${TEXT}" lower)
    string(FIND "${lower}" "</${TAG}" closing)
    if(NOT closing EQUAL -1)
        message(FATAL_ERROR "${FILE} holds </${TAG}, which would end the page's ${TAG} early")
    endif()
endfunction()

# The folder's files of a list, one after another, each named where it begins.
function(join_files OUT TAG)
    set(joined "")
    foreach(name ${ARGN})
        file(READ ${PAGE}/${name} text)
        refuse_closing(${PAGE}/${name} "${text}" ${TAG})
        string(APPEND joined "/* page/${name} */\n${text}\n")
    endforeach()
    set(${OUT} "${joined}" PARENT_SCOPE)
endfunction()
join_files(style style ${styles})
join_files(own script ${scripts})

file(READ ${SCRIPT} script)
refuse_closing(${SCRIPT} "${script}" script)
# emcc has been seen to write the script without the module inside it (the page
# would then try to fetch it, which it may not): refuse such a script.
string(FIND "${script}" "data:application/octet-stream;base64," embedded)
if(embedded EQUAL -1)
    message(FATAL_ERROR "${SCRIPT} does not hold the WebAssembly module; link it again")
endif()

file(READ ${PAGE}/page.html page)
string(REPLACE "{{{ STYLE }}}" "<style>\n${style}</style>" page "${page}")
string(REPLACE "{{{ SCRIPTS }}}"
       "<script>\n(function () {\n\"use strict\";\n${own}})();\n</script>\n<script>\n${script}\n</script>" page "${page}")
file(WRITE ${OUT} "${page}")
