# Installation: the program, its manual page, and the documents a user or a
# writer of code-file readers needs; the library with its headers and CMake
# package files; and the Debian or ZIP package of them.
if(WIN32)
  # One folder: triplet.exe beside its documents.
  install(TARGETS triplet triplet-dump RUNTIME DESTINATION .)
  if(TARGET triplet-lint)
    install(TARGETS triplet-lint triplet-lsp RUNTIME DESTINATION .)
  endif()
  install(FILES README.md LICENSE docs/code-format.md DESTINATION .)
else()
  # Debian wants the manual page and the changelog compressed, at the
  # highest level, with no name or time inside that would vary a build.
  set(compressed ${PROJECT_BINARY_DIR}/compressed)
  foreach(file IN ITEMS docs/triplet.1 docs/triplet-dump.1 docs/triplet-lint.1 docs/triplet-lsp.1 packaging/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${compressed}/${name}.gz
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${file}
                               -DOUTPUT=${compressed}/${name}.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/${file} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       COMMENT "Compressing ${name}")
    list(APPEND compressed_files ${compressed}/${name}.gz)
  endforeach()
  add_custom_target(triplet_compressed_docs ALL DEPENDS ${compressed_files})

  # The programs (the package triplet), and the library for those who build
  # on it (triplet-dev); each package carries the copyright and changelog.
  install(TARGETS triplet triplet-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${compressed}/triplet.1.gz ${compressed}/triplet-dump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT runtime)
  if(TARGET triplet-lint)
    install(TARGETS triplet-lint triplet-lsp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    install(FILES ${compressed}/triplet-lint.1.gz ${compressed}/triplet-lsp.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT runtime)
  endif()
  install(FILES README.md docs/code-format.md ${compressed}/changelog.gz packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
  install(FILES ${compressed}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/triplet-dev
          COMPONENT development)
endif()

# find_package(triplet CONFIG) gives triplet::triplet.
include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/triplet)
install(TARGETS triplet_library EXPORT tripletTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY include/triplet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT tripletTargets NAMESPACE triplet:: DESTINATION ${package_dir} COMPONENT development)
configure_package_config_file(cmake/tripletConfig.cmake.in ${PROJECT_BINARY_DIR}/tripletConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tripletConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tripletConfig.cmake ${PROJECT_BINARY_DIR}/tripletConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

set(CPACK_PACKAGE_NAME triplet)
set(CPACK_PACKAGE_VENDOR "triplet developers")
set(CPACK_PACKAGE_CONTACT "triplet developers <triplet@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "triplet reads a source of instruction lines under DOS text conventions
(CR or CR LF ends a line, Ctrl-Z ends the text) and writes a code file:
the first line copied with CR LF, then one three-byte record for every
instruction line. It never rejects a line, and on the first failed file
operation it stops with a one-line report and the failure code as its
exit status. With it come triplet-lint, which says what the translator
will silently do with a source, and triplet-dump, which reads a code
file back and recovers a lost source.")
set(CPACK_PACKAGE_DESCRIPTION "${CPACK_COMPONENT_RUNTIME_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME triplet)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME triplet-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "This package holds the library beneath the triplet translator.
The translator's rules as a static C++ library, libtriplet.a, with its
header triplet/triplet.h and CMake package files (find_package(triplet)
gives triplet::triplet): sources held in memory translated into their
code files exactly as a run of triplet does, read line by line, and
each line's record. It allocates nothing that the caller does not hand it.")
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
