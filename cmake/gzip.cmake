# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip.cmake: gzip at level 9 with no
# name or time in the header, so that the same input gives the same bytes.
# Where gzip itself is missing, CMake compresses (its header holds a time).
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
find_program(GZIP gzip)
if(GZIP)
  execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
else()
  file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS "${INPUT}" FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
endif()
