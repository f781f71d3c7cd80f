# cmake -DFROM=DIR -DTO=DIR -P copy_stage.cmake: copies the data a build staged
# (DIR/data and the music beside it) into another build's staging folder.
file(COPY ${FROM}/data DESTINATION ${TO})
file(GLOB music ${FROM}/*.mp3)
file(COPY ${music} DESTINATION ${TO})
file(TOUCH ${TO}/data/.generated)
