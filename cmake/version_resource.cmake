# Gives a Windows target the version block of cmake/version.rc.in, so that the
# file's Properties and any PE reader show what it is and which version.
#   veldrane_version_resource(TARGET FILE_NAME DESCRIPTION VFT_DLL|VFT_APP)
function(veldrane_version_resource target file description type)
    set(VR_FILE ${file})
    set(VR_DESCRIPTION ${description})
    set(VR_TYPE ${type})
    set(rc ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
