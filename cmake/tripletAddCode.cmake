#[=======================================================================[.rst:
tripletAddCode
--------------

Translates a project's sources into code files as part of its build.
``find_package(tripletTools)`` includes this file, and so does
``find_package(triplet)`` where the tools are installed; it needs the
translator, which the package gives as the imported executable
``triplet::translator`` (and ``triplet-lint`` as ``triplet::lint``).

.. variable:: TRIPLET_HOST_TRANSLATOR

  In a cross build (``CMAKE_CROSSCOMPILING``), the build machine's
  translator, used in place of ``triplet::translator``: where the package is
  found in a staging root of the target (``CMAKE_FIND_ROOT_PATH``), its
  programs are the target's, which the build machine may not run.
  ``TRIPLET_HOST_LINT`` names the build machine's ``triplet-lint`` for
  ``LISTING`` in the same way. Both are cache variables, empty unless set.

.. command:: triplet_add_code

  ::

    triplet_add_code(<target> SOURCES <file>...
                     [OUTPUT_DIRECTORY <dir>] [KEEP_FOLDERS] [LISTING]
                     [DEPENDS <file>...])

  Makes the custom target ``<target>``, part of the default build, with one
  command for each source: ``<file>`` becomes ``<dir>/<name>.code``, where
  ``<name>`` is the file's name without its last extension (``demo.src``
  gives ``demo.code``). ``<dir>`` is ``CMAKE_CURRENT_BINARY_DIR`` unless
  ``OUTPUT_DIRECTORY`` names another; a relative one is taken from there,
  and it may hold generator expressions (``code/$<CONFIG>``). A relative
  ``<file>`` is taken from ``CMAKE_CURRENT_SOURCE_DIR`` where it stands
  there, else from ``CMAKE_CURRENT_BINARY_DIR``, as a source that the build
  makes, as ``add_custom_command(DEPENDS)`` takes one. ``KEEP_FOLDERS``
  keeps the folders of a relative ``<file>``: ``lib/boot.src`` gives
  ``<dir>/lib/boot.code``. No two sources, of one call or of two, may give
  the same code file.

  Each command depends on its source, on the translator and on the files
  that ``DEPENDS`` names, so that a changed source remakes its own code file
  alone and a new ``triplet`` remakes them all. A translation that fails fails the build and leaves no
  code file behind: ``triplet`` writes into a file beside it, which takes
  the code file's name only once the run has succeeded.

  ``LISTING`` also writes ``<dir>/<name>.lst``, ``triplet-lint --listing``
  of the source: each line with its code offset and record. A source's
  findings do not fail the build (the listing shows none of them; run
  ``triplet-lint`` for those); a lint that cannot read the source does.

  The target's ``TRIPLET_CODE_FILES`` property lists the code files, and
  ``TRIPLET_LISTINGS`` the listings, for commands that use them. A target
  whose commands use them should also depend on ``<target>``
  (``add_dependencies(<consumer> <target>)``): as CMake warns of outputs
  that two targets name, one target alone then makes them. Each run writes
  a file of its own beside the code file all the same, so that two makes of
  one code file at once never meet.

Example::

  find_package(triplet 1 REQUIRED)
  triplet_add_code(programs SOURCES boot.src main.src LISTING)

#]=======================================================================]

# Run as a script (cmake -P), this file is one command's step: the run into
# a file beside the output, of a name no other run has, renamed to the
# output on success and removed otherwise.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  string(RANDOM LENGTH 12 _triplet_run)
  # The folder, made here: its name may be known only now ($<CONFIG>).
  get_filename_component(_triplet_folder "${TRIPLET_CODE}" DIRECTORY)
  file(MAKE_DIRECTORY "${_triplet_folder}")
  function(_triplet_run_into output)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ${_triplet_capture})
    if(NOT status IN_LIST _triplet_success)
      file(REMOVE "${output}.part-${_triplet_run}" "${output}")
      list(GET ARGN 0 program)
      message(FATAL_ERROR "${TRIPLET_SOURCE}: ${program} ended with ${status}; ${output} is not made")
    endif()
    file(RENAME "${output}.part-${_triplet_run}" "${output}")
  endfunction()

  set(_triplet_success 0)
  set(_triplet_capture)
  _triplet_run_into("${TRIPLET_CODE}" "${TRIPLET_PROGRAM}" "${TRIPLET_SOURCE}" "${TRIPLET_CODE}.part-${_triplet_run}")
  if(TRIPLET_LISTING)
    # 1 says that the source has findings, which a listing does not show: no failure.
    set(_triplet_success 0 1)
    set(_triplet_capture OUTPUT_FILE "${TRIPLET_LISTING}.part-${_triplet_run}")
    _triplet_run_into("${TRIPLET_LISTING}" "${TRIPLET_LINT}" --listing -- "${TRIPLET_SOURCE}")
  endif()
  return()
endif()

set(TRIPLET_HOST_TRANSLATOR "" CACHE FILEPATH "The build machine's triplet, which a cross build runs")
set(TRIPLET_HOST_LINT "" CACHE FILEPATH "The build machine's triplet-lint, which a cross build runs for LISTING")

# The program a step runs, and what the step depends on for it: in a cross
# build the build machine's where one is named, else the package's.
function(_triplet_tool target host program depends)
  if(CMAKE_CROSSCOMPILING AND host)
    set(${program} "${host}" PARENT_SCOPE)
    set(${depends} "${host}" PARENT_SCOPE)
  elseif(TARGET ${target})
    set(${program} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    set(${depends} ${target} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  else()
    set(${program} "" PARENT_SCOPE)
  endif()
endfunction()

# A source's or a dependency's full name: a relative one from the source
# folder where it stands there, else from the build folder, where the build
# makes it.
function(_triplet_source_path file result)
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_ABSOLUTE "${file}" AND NOT EXISTS "${path}")
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

# Claims `code` for `target`: no other source, of this call or another, may give it.
function(_triplet_claim code target source)
  get_property(claimed GLOBAL PROPERTY _TRIPLET_CODE_FILES)
  get_property(claimants GLOBAL PROPERTY _TRIPLET_CODE_CLAIMANTS)
  list(FIND claimed "${code}" index)
  if(NOT index EQUAL -1)
    list(GET claimants ${index} other)
    message(FATAL_ERROR "triplet_add_code: ${source} of ${target} gives ${code}, which ${other} gives already; "
                        "give one of them another OUTPUT_DIRECTORY")
  endif()
  set_property(GLOBAL APPEND PROPERTY _TRIPLET_CODE_FILES "${code}")
  set_property(GLOBAL APPEND PROPERTY _TRIPLET_CODE_CLAIMANTS "a source of ${target}")
endfunction()

function(triplet_add_code target)
  # This file, as the command's step: found from the function itself, so
  # that a find_package() in a function or another folder finds it too.
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  cmake_parse_arguments(PARSE_ARGV 1 arg "LISTING;KEEP_FOLDERS" "OUTPUT_DIRECTORY" "SOURCES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "triplet_add_code: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "triplet_add_code: no SOURCES for ${target}")
  endif()
  _triplet_tool(triplet::translator "${TRIPLET_HOST_TRANSLATOR}" translator translator_depends)
  if(NOT translator)
    message(FATAL_ERROR "triplet_add_code: no triplet::translator; find_package(tripletTools) gives it")
  endif()
  set(step_tools -DTRIPLET_PROGRAM=${translator})
  set(tools ${translator_depends})
  if(arg_LISTING)
    _triplet_tool(triplet::lint "${TRIPLET_HOST_LINT}" lint lint_depends)
    if(NOT lint)
      message(FATAL_ERROR "triplet_add_code: LISTING needs triplet::lint, which this package lacks")
    endif()
    list(APPEND step_tools -DTRIPLET_LINT=${lint})
    list(APPEND tools ${lint_depends})
  endif()
  set(directory "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_OUTPUT_DIRECTORY)
    get_filename_component(directory "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(extra)
  foreach(file IN LISTS arg_DEPENDS)
    _triplet_source_path("${file}" path)
    list(APPEND extra "${path}")
  endforeach()

  set(code_files)
  set(listings)
  foreach(source IN LISTS arg_SOURCES)
    _triplet_source_path("${source}" path)
    get_filename_component(name "${source}" NAME_WLE)
    set(folder "${directory}")
    if(arg_KEEP_FOLDERS AND NOT IS_ABSOLUTE "${source}")
      get_filename_component(kept "${source}" DIRECTORY)
      if(kept)
        string(APPEND folder "/${kept}")
      endif()
    endif()
    set(code "${folder}/${name}.code")
    _triplet_claim("${code}" "${target}" "${source}")
    list(APPEND code_files "${code}")
    set(outputs "${code}")
    set(step ${step_tools} "-DTRIPLET_SOURCE=${path}" "-DTRIPLET_CODE=${code}")
    if(arg_LISTING)
      set(listing "${folder}/${name}.lst")
      list(APPEND listings "${listing}")
      list(APPEND outputs "${listing}")
      list(APPEND step "-DTRIPLET_LISTING=${listing}")
    endif()
    add_custom_command(OUTPUT ${outputs}
                       COMMAND "${CMAKE_COMMAND}" ${step} -P "${script}"
                       DEPENDS "${path}" ${tools} "${script}" ${extra}
                       COMMENT "Translating ${source}"
                       VERBATIM)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${code_files} ${listings})
  set_target_properties(${target} PROPERTIES TRIPLET_CODE_FILES "${code_files}" TRIPLET_LISTINGS "${listings}")
endfunction()
