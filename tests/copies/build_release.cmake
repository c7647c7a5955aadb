# cmake -DGIT= -DSOURCE= -DCOMMIT= -DWORK= -DOUTPUT= -P build_release.cmake
# Veldrane.asi of an earlier commit: its tree taken out of the repository with
# git archive (no checkout, so the working tree is never touched), configured
# with that tree's own dll preset, and only the plug-in built.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "building Veldrane from ${COMMIT} failed at: ${ARGN}\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/source)
run(${GIT} -c safe.directory=* -C ${SOURCE} archive --format=tar -o ${WORK}/source.tar ${COMMIT})
run(${CMAKE_COMMAND} -E chdir ${WORK}/source ${CMAKE_COMMAND} -E tar xf ${WORK}/source.tar)
run(${CMAKE_COMMAND} -E chdir ${WORK}/source ${CMAKE_COMMAND} --preset dll)
run(${CMAKE_COMMAND} --build ${WORK}/source/build/dll --target Veldrane)
file(COPY_FILE ${WORK}/source/build/dll/Veldrane.asi ${OUTPUT})
