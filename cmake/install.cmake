# Installation: the program, its manual page, and the documents a user or a
# writer of code-file readers needs; the library with its headers and CMake
# package files; and the Debian or ZIP package of them.
if(WIN32)
  # One folder: triplet.exe beside its documents.
  install(TARGETS triplet triplet-dump RUNTIME DESTINATION .)
  if(TARGET triplet-lint)
    install(TARGETS triplet-lint RUNTIME DESTINATION .)
  endif()
  install(FILES README.md LICENSE docs/code-format.md DESTINATION .)
else()
  # Debian wants the manual page and the changelog compressed, at the
  # highest level, with no name or time inside that would vary a build.
  set(compressed ${PROJECT_BINARY_DIR}/compressed)
  foreach(file IN ITEMS docs/triplet.1 docs/triplet-dump.1 docs/triplet-lint.1 packaging/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${compressed}/${name}.gz
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${file}
                               -DOUTPUT=${compressed}/${name}.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/${file} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       COMMENT "Compressing ${name}")
    list(APPEND compressed_files ${compressed}/${name}.gz)
  endforeach()
  add_custom_target(triplet_compressed_docs ALL DEPENDS ${compressed_files})

  install(TARGETS triplet triplet-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${compressed}/triplet.1.gz ${compressed}/triplet-dump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(TARGET triplet-lint)
    install(TARGETS triplet-lint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${compressed}/triplet-lint.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES README.md docs/code-format.md ${compressed}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# find_package(triplet CONFIG) gives triplet::triplet.
include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/triplet)
install(TARGETS triplet_library EXPORT tripletTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/triplet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tripletTargets NAMESPACE triplet:: DESTINATION ${package_dir})
configure_package_config_file(cmake/tripletConfig.cmake.in ${PROJECT_BINARY_DIR}/tripletConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tripletConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tripletConfig.cmake ${PROJECT_BINARY_DIR}/tripletConfigVersion.cmake
        DESTINATION ${package_dir})

set(CPACK_PACKAGE_NAME triplet)
set(CPACK_PACKAGE_VENDOR "triplet developers")
set(CPACK_PACKAGE_CONTACT "triplet developers <triplet@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "triplet reads a source of instruction lines under DOS text conventions
(CR or CR LF ends a line, Ctrl-Z ends the text) and writes a code file:
the first line copied with CR LF, then one three-byte record for every
instruction line. It never rejects a line, and on the first failed file
operation it stops with a one-line report and the failure code as its
exit status.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
