# Installation: the programs, their manual pages, and the documents; the
# library with its header, CMake package and pkg-config file; and on Windows
# the ZIP of them.
if(WIN32)
  # One folder: triplet.exe beside its documents.
  set(doc_dir .)
  install(TARGETS triplet triplet-dump RUNTIME DESTINATION .)
  if(TARGET triplet-lint)
    install(TARGETS triplet-lint triplet-lsp RUNTIME DESTINATION .)
  endif()
else()
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
  # The manual pages compressed at the highest level, with no name or time
  # inside that would vary a build.
  set(compressed ${PROJECT_BINARY_DIR}/compressed)
  foreach(page IN ITEMS triplet triplet-dump triplet-lint triplet-lsp)
    add_custom_command(OUTPUT ${compressed}/${page}.1.gz
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/${page}.1
                               -DOUTPUT=${compressed}/${page}.1.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       COMMENT "Compressing ${page}.1")
    list(APPEND compressed_files ${compressed}/${page}.1.gz)
  endforeach()
  add_custom_target(triplet_compressed_docs ALL DEPENDS ${compressed_files})

  # The programs join the CMake package too, as triplet::translator and so
  # on, for the builds of other projects (triplet_add_code).
  set_target_properties(triplet PROPERTIES EXPORT_NAME translator)
  set_target_properties(triplet-dump PROPERTIES EXPORT_NAME dump)
  install(TARGETS triplet triplet-dump EXPORT tripletTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${compressed}/triplet.1.gz ${compressed}/triplet-dump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT runtime)
  if(TARGET triplet-lint)
    set_target_properties(triplet-lint PROPERTIES EXPORT_NAME lint)
    set_target_properties(triplet-lsp PROPERTIES EXPORT_NAME lsp)
    install(TARGETS triplet-lint triplet-lsp EXPORT tripletTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT runtime)
    install(FILES ${compressed}/triplet-lint.1.gz ${compressed}/triplet-lsp.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT runtime)
  endif()
endif()
# The documents, as they link to each other: the README at the top, the
# pages beside it under docs/, the examples and the editors' files.
install(FILES README.md CONTRIBUTING.md LICENSE DESTINATION ${doc_dir} COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION ${doc_dir}/docs COMPONENT runtime FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY examples/ DESTINATION ${doc_dir}/examples COMPONENT runtime
        FILES_MATCHING PATTERN "*.src" PATTERN "*.code" PATTERN "*.cpp")
install(DIRECTORY editors/ DESTINATION ${doc_dir}/editors COMPONENT runtime)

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
              cmake/tripletAddCode.cmake DESTINATION ${package_dir} COMPONENT development)

# pkg-config --cflags --libs triplet, and its variable `triplet`, the
# translator; every path is taken from where the file lies, so that the
# installed tree can move.
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
configure_file(cmake/triplet.pc.in ${PROJECT_BINARY_DIR}/triplet.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/triplet.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# Windows: a ZIP of the one folder (cpack -G ZIP). The Debian packages are
# built from debian/, by Debian's own tools, from these same install rules.
if(WIN32)
  set(CPACK_PACKAGE_NAME triplet)
  set(CPACK_PACKAGE_VENDOR "triplet developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  include(CPack)
endif()
