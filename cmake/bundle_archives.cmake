# Joins static archives into one, so that a program links the song library with one
# -lsongkit: cmake -DAR=ar -DOUTPUT=libsongkit.a -DINPUTS="a.a;b.a" -P bundle_archives.cmake
file(REMOVE ${OUTPUT})
set(script "CREATE ${OUTPUT}\n")
foreach(input IN LISTS INPUTS)
  string(APPEND script "ADDLIB ${input}\n")
endforeach()
string(APPEND script "SAVE\nEND\n")
file(WRITE ${OUTPUT}.mri "${script}")
execute_process(COMMAND ${AR} -M INPUT_FILE ${OUTPUT}.mri RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${AR} could not join ${INPUTS} into ${OUTPUT}")
endif()
