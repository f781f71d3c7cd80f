# cmake -DSCDOC=scdoc -DGZIP=gzip -DIN=page.1.scd -DOUT=page.1 -P manual_page.cmake:
# the manual page's roff from its scdoc source, and OUT.gz beside it, compressed
# without a name or a time stamp so the same source gives the same bytes.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.new
  RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "${IN}: ${error}")
endif()
file(RENAME ${OUT}.new ${OUT})
execute_process(COMMAND ${GZIP} -9 -n -c ${OUT} OUTPUT_FILE ${OUT}.gz.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.gz.new)
  message(FATAL_ERROR "${OUT}: gzip failed")
endif()
file(RENAME ${OUT}.gz.new ${OUT}.gz)
