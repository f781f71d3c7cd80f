# cmake -DFROM=DIR -DTO=DIR -P copy_stage.cmake: copies the data a build staged
# (DIR/data, the music beside it and the icon) into another build's staging folder.
file(COPY ${FROM}/data DESTINATION ${TO})
if(EXISTS ${FROM}/icon)
  file(COPY ${FROM}/icon DESTINATION ${TO})
endif()
file(GLOB music ${FROM}/*.mp3)
file(COPY ${music} DESTINATION ${TO})
file(TOUCH ${TO}/data/.generated)
