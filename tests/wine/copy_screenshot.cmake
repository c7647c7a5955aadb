# Puts the Wine tests' screenshots of the plug-in's messages (the version
# message for a wrong-size gta_sa.exe and for another executable that runs)
# beside the preview frames, when the Wine tests have made them.
file(GLOB shots ${SHOTS}/*-message.png)
foreach(shot ${shots})
    get_filename_component(name ${shot} NAME)
    file(COPY_FILE ${shot} ${OUT}/${name})
endforeach()
