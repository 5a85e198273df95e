# Runs triplet.exe under Wine as a user would: named files, standard streams,
# pipes, a missing file, a missing directory, a directory as the source, both
# names for one file, and long names; and its companions' round trip and lint.
#   cmake -DTRIPLET=... -DDUMP=... [-DLINT=...] -DWINE=... -DEXAMPLES=... -DSCRATCH=... -P windows_run_level_test.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/a directory")
file(COPY "${EXAMPLES}/demo.src" "${EXAMPLES}/demo.code" DESTINATION "${SCRATCH}")
set(failures 0)
set(nothing "")
set(all_zero "0;0;0")
# Output is compared as hexadecimal: a variable of execute_process would turn CR LF into LF.
string(HEX "Runtime error 002 at 0000:0002.\r\n" report_002)
string(HEX "Runtime error 003 at 0000:0001.\r\n" report_003)
string(HEX "Runtime error 005 at 0000:0002.\r\n" report_005)

# check(WHAT CONDITION...): the condition's words as if() takes them.
function(check what)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${what}")
    math(EXPR failed "${failures} + 1")
    set(failures ${failed} PARENT_SCOPE)
  else()
    message(STATUS "ok: ${what}")
  endif()
endfunction()

function(hex_of path result)
  file(READ "${path}" bytes HEX)
  set(${result} "${bytes}" PARENT_SCOPE)
endfunction()

# Runs triplet.exe with ARGS; the exit status, standard output (in hexadecimal)
# and standard error land in <prefix>_status, <prefix>_out and <prefix>_err.
function(triplet prefix)
  cmake_parse_arguments(RUN "" "INPUT" "ARGS" ${ARGN})
  set(input_option)
  if(RUN_INPUT)
    set(input_option INPUT_FILE "${RUN_INPUT}")
  endif()
  execute_process(COMMAND "${WINE}" "${TRIPLET}" ${RUN_ARGS} WORKING_DIRECTORY "${SCRATCH}" ${input_option}
                  RESULT_VARIABLE status OUTPUT_FILE "${SCRATCH}/${prefix}.stdout" ERROR_VARIABLE err)
  file(READ "${SCRATCH}/${prefix}.stdout" out HEX)
  set(${prefix}_status "${status}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

hex_of("${SCRATCH}/demo.code" demo_code)

triplet(named ARGS demo.src named.code)
hex_of("${SCRATCH}/named.code" named_code)
check("named files: status 0" named_status EQUAL 0)
check("named files: the code file" named_code STREQUAL demo_code)
check("named files: nothing on standard output" named_out STREQUAL nothing)

# Standard output to a file, so that its bytes are compared exactly.
execute_process(COMMAND "${WINE}" "${TRIPLET}" WORKING_DIRECTORY "${SCRATCH}" INPUT_FILE "${SCRATCH}/demo.src"
                OUTPUT_FILE "${SCRATCH}/filter.code" RESULT_VARIABLE filter_status)
hex_of("${SCRATCH}/filter.code" filter_code)
check("standard streams: status 0" filter_status EQUAL 0)
check("standard streams: the code bytes" filter_code STREQUAL demo_code)

execute_process(COMMAND "${WINE}" "${TRIPLET}" "" piped.code WORKING_DIRECTORY "${SCRATCH}"
                INPUT_FILE "${SCRATCH}/demo.src" RESULT_VARIABLE empty_status)
hex_of("${SCRATCH}/piped.code" empty_code)
check("an empty name is standard input" empty_code STREQUAL demo_code)

# A pipe on both sides.
execute_process(COMMAND cat "${SCRATCH}/demo.src" COMMAND "${WINE}" "${TRIPLET}" COMMAND cat
                WORKING_DIRECTORY "${SCRATCH}" OUTPUT_FILE "${SCRATCH}/pipe.code" RESULTS_VARIABLE pipe_status)
hex_of("${SCRATCH}/pipe.code" pipe_code)
check("pipes: status 0" pipe_status STREQUAL all_zero)
check("pipes: the code bytes" pipe_code STREQUAL demo_code)

file(WRITE "${SCRATCH}/old.code" "data that was there")
triplet(missing ARGS missing.src old.code)
file(SIZE "${SCRATCH}/old.code" old_size)
check("a missing source: status 2" missing_status EQUAL 2)
check("a missing source: the report" missing_out STREQUAL report_002)
check("a missing source: the code file is emptied" old_size EQUAL 0)

triplet(nowhere ARGS demo.src nowhere/x.code)
check("a missing directory: status 3" nowhere_status EQUAL 3)
check("a missing directory: the report" nowhere_out STREQUAL report_003)

triplet(directory ARGS "a directory" directory.code)
check("a directory as the source: status 5" directory_status EQUAL 5)
check("a directory as the source: the report" directory_out STREQUAL report_005)

triplet(same ARGS demo.src demo.src)
hex_of("${SCRATCH}/demo.src" source_after)
file(READ "${EXAMPLES}/demo.src" source_before HEX)
check("two names for one file: status 5" same_status EQUAL 5)
check("two names for one file: the source is untouched" source_after STREQUAL source_before)

# A code name that did not exist: the create makes the very file the source
# then opens.
triplet(created ARGS fresh fresh)
file(SIZE "${SCRATCH}/fresh" fresh_size)
check("one new file as both names: status 5" created_status EQUAL 5)
check("one new file as both names: the report" created_out STREQUAL report_005)
check("one new file as both names: left empty" fresh_size EQUAL 0)

# Names over 79 bytes are used whole.
string(REPEAT "n" 150 long_name)
file(COPY_FILE "${SCRATCH}/demo.src" "${SCRATCH}/${long_name}.src")
triplet(long ARGS "${long_name}.src" "${long_name}.code")
hex_of("${SCRATCH}/${long_name}.code" long_code)
check("a name of 154 bytes: status 0" long_status EQUAL 0)
check("a name of 154 bytes: the code file" long_code STREQUAL demo_code)

file(GLOB sources "${EXAMPLES}/*.src")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME_WE)
  file(COPY "${source}" DESTINATION "${SCRATCH}")
  triplet(example ARGS "${name}.src" "${name}.out")
  hex_of("${SCRATCH}/${name}.out" got)
  hex_of("${EXAMPLES}/${name}.code" want)
  check("example ${name}" got STREQUAL want)
endforeach()

# The companions: a source recovered from standard input by triplet-dump gives
# the very code file again, and a file argument gives the same source, both
# with CR LF written as CR LF; triplet-lint finds what it should.
execute_process(COMMAND "${WINE}" "${DUMP}" --source WORKING_DIRECTORY "${SCRATCH}" INPUT_FILE "${SCRATCH}/demo.code"
                OUTPUT_FILE "${SCRATCH}/recovered.src" RESULT_VARIABLE recovered_status)
check("triplet-dump --source from standard input: status 0" recovered_status EQUAL 0)
execute_process(COMMAND "${WINE}" "${DUMP}" --source demo.code WORKING_DIRECTORY "${SCRATCH}"
                OUTPUT_FILE "${SCRATCH}/recovered-named.src" RESULT_VARIABLE named_dump_status)
hex_of("${SCRATCH}/recovered.src" recovered)
hex_of("${SCRATCH}/recovered-named.src" recovered_named)
check("triplet-dump --source of a named file: the same source" recovered_named STREQUAL recovered)
triplet(round_trip ARGS recovered.src round-trip.code)
hex_of("${SCRATCH}/round-trip.code" round_trip_code)
check("the recovered source gives the code file again" round_trip_code STREQUAL demo_code)
if(LINT)
  file(WRITE "${SCRATCH}/typo.src" "head\r\nADD 5 300\r\n")
  foreach(source IN ITEMS demo.src typo.src)
    execute_process(COMMAND "${WINE}" "${LINT}" ${source} WORKING_DIRECTORY "${SCRATCH}"
                    RESULT_VARIABLE lint_status OUTPUT_VARIABLE lint_out)
    set(lint_${source}_status "${lint_status}")
    set(lint_${source}_out "${lint_out}")
  endforeach()
  check("triplet-lint on a clean source: status 0" lint_demo.src_status EQUAL 0)
  check("triplet-lint on a typo: status 1" lint_typo.src_status EQUAL 1)
  string(FIND "${lint_typo.src_out}" "typo.src:2:1: warning: 'ADD' is no mnemonic" typo_at)
  check("triplet-lint on a typo: the finding" typo_at EQUAL 0)
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} run-level checks failed")
endif()
