# Included by the mingw (DLL) build: Veldrane-1.0.0.asi, the real 1.0.0, the
# release before copies named themselves in mappings. It is built from this
# repository's own history, the last commit of 1.0.0, with that commit's own
# dll preset, so the tests meet exactly the bytes that release's sources make.
# Needs git and a clone that holds the commit (not a shallow one); without
# them the file is not made, and the tests that need it fail saying so. A
# clone owned by another user (as CI may check it out) is read all the same.
set(VELDRANE_RELEASE_1_0_0_COMMIT 7acaa408e3cb42128297a51abefbb94dea5c04fa)
set(VELDRANE_RELEASE_1_0_0 ${CMAKE_BINARY_DIR}/Veldrane-1.0.0.asi)
find_program(VELDRANE_GIT git)
set(release_found 1)
if(VELDRANE_GIT)
    execute_process(COMMAND ${VELDRANE_GIT} -c safe.directory=* -C ${CMAKE_SOURCE_DIR} cat-file -e ${VELDRANE_RELEASE_1_0_0_COMMIT}^{commit}
                    RESULT_VARIABLE release_found OUTPUT_QUIET ERROR_QUIET)
endif()
if(release_found EQUAL 0)
    add_custom_command(OUTPUT ${VELDRANE_RELEASE_1_0_0}
        COMMAND ${CMAKE_COMMAND} -DGIT=${VELDRANE_GIT} -DSOURCE=${CMAKE_SOURCE_DIR}
                -DCOMMIT=${VELDRANE_RELEASE_1_0_0_COMMIT} -DWORK=${CMAKE_BINARY_DIR}/release-1.0.0
                -DOUTPUT=${VELDRANE_RELEASE_1_0_0} -P ${CMAKE_CURRENT_LIST_DIR}/build_release.cmake
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/build_release.cmake
        COMMENT "Building Veldrane 1.0.0 from commit ${VELDRANE_RELEASE_1_0_0_COMMIT}")
    add_custom_target(release_1_0_0 ALL DEPENDS ${VELDRANE_RELEASE_1_0_0})
else()
    message(WARNING "Veldrane-1.0.0.asi is not built: commit ${VELDRANE_RELEASE_1_0_0_COMMIT} is not in this clone "
                    "or git is missing (a shallow clone? git fetch --unshallow); the tests of an older copy will fail")
endif()
