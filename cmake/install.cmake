# Installation: the programs, their manual pages, and the documents; the
# library with its header, CMake package and pkg-config file; and on Windows
# the ZIP of them.
if(WIN32)
  # One folder: triplet.exe beside its documents.
  set(doc_dir .)
  install(TARGETS triplet triplet-dump RUNTIME DESTINATION .)
  foreach(companion IN ITEMS triplet-lint triplet-lsp)
    if(TARGET ${companion})
      install(TARGETS ${companion} RUNTIME DESTINATION .)
    endif()
  endforeach()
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

  # The programs make the CMake package tripletTools, as triplet::translator
  # and so on, for the builds of other projects (triplet_add_code).
  set_target_properties(triplet PROPERTIES EXPORT_NAME translator)
  set_target_properties(triplet-dump PROPERTIES EXPORT_NAME dump)
  install(TARGETS triplet triplet-dump EXPORT tripletToolsTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${compressed}/triplet.1.gz ${compressed}/triplet-dump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT runtime)
  foreach(name IN ITEMS lint lsp)
    set(companion triplet-${name})
    if(TARGET ${companion})
      set_target_properties(${companion} PROPERTIES EXPORT_NAME ${name})
      install(TARGETS ${companion} EXPORT tripletToolsTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
              COMPONENT runtime)
      install(FILES ${compressed}/${companion}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
    endif()
  endforeach()
endif()
# The documents, as they link to each other: the README at the top, the
# pages beside it under docs/, the examples and the editors' files. The
# guide for those who work on the source tree (CONTRIBUTING.md) stays there.
install(FILES README.md LICENSE DESTINATION ${doc_dir} COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION ${doc_dir}/docs COMPONENT runtime FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY examples/ DESTINATION ${doc_dir}/examples COMPONENT runtime
        FILES_MATCHING PATTERN "*.src" PATTERN "*.code" PATTERN "*.cpp")
install(DIRECTORY editors/ DESTINATION ${doc_dir}/editors COMPONENT runtime)

# Two CMake packages, so that the library of one architecture and the tools
# of another can be installed side by side: triplet, under the library's
# folder, gives triplet::triplet (and the tools where they are installed);
# tripletTools, under share/cmake, the programs and triplet_add_code().
# Their files are made under installed/, a folder that find_package() never
# searches, so that the build tree is not taken for an installation.
include(CMakePackageConfigHelpers)
if(NOT WIN32)
  set(tools_dir ${CMAKE_INSTALL_DATADIR}/cmake/tripletTools)
  install(EXPORT tripletToolsTargets NAMESPACE triplet:: DESTINATION ${tools_dir} COMPONENT runtime)
  configure_package_config_file(cmake/tripletToolsConfig.cmake.in ${PROJECT_BINARY_DIR}/installed/tripletToolsConfig.cmake
                                INSTALL_DESTINATION ${tools_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/installed/tripletToolsConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${PROJECT_BINARY_DIR}/installed/tripletToolsConfig.cmake ${PROJECT_BINARY_DIR}/installed/tripletToolsConfigVersion.cmake
                cmake/tripletAddCode.cmake DESTINATION ${tools_dir} COMPONENT runtime)
endif()
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/triplet)
install(TARGETS triplet_library EXPORT tripletTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY include/triplet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT tripletTargets NAMESPACE triplet:: DESTINATION ${package_dir} COMPONENT development)
configure_package_config_file(cmake/tripletConfig.cmake.in ${PROJECT_BINARY_DIR}/installed/tripletConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/installed/tripletConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/installed/tripletConfig.cmake ${PROJECT_BINARY_DIR}/installed/tripletConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

# pkg-config --cflags --libs triplet, and its variable `triplet`, the
# translator. Every path is the prefix's, as the installation names it
# (cmake --install --prefix too), in its plain form, so that pkg-config
# leaves out the system's folders as it does for every package; a moved
# tree is read with --define-variable=prefix=. The ZIP for Windows is
# unpacked anywhere: there the prefix is taken from where the file lies.
if(WIN32)
  file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
  set(pkgconfig_prefix "\${pcfiledir}/${pkgconfig_to_prefix}")
else()
  set(pkgconfig_prefix "@TRIPLET_INSTALLED_PREFIX@")
endif()
configure_file(cmake/triplet.pc.in ${PROJECT_BINARY_DIR}/triplet.pc.in @ONLY)
install(CODE "
  get_filename_component(TRIPLET_INSTALLED_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${PROJECT_BINARY_DIR}/triplet.pc.in\" \"${PROJECT_BINARY_DIR}/installed/triplet.pc\" @ONLY)"
  COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/installed/triplet.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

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
