# Runs the sample picture generator and compares its output with the
# committed samples/zoxel6.dat.
execute_process(COMMAND ${TOOL} ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE offsets)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_sample_pictures failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "samples/zoxel6.dat is not what tools/make_sample_pictures.cpp writes; rerun it and commit (offsets:\n${offsets})")
endif()
