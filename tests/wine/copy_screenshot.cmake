# Puts the Wine test's screenshot of the wrong-version message beside the
# preview frames, when the Wine tests have made one.
if(EXISTS ${SHOT})
    file(COPY_FILE ${SHOT} ${OUT})
endif()
