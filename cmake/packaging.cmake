# Installation (programs and manual pages) and the Debian package built by
# CPack; included from the top-level CMakeLists.txt. `cmake --install` puts
# the programs in bin/ and the gzipped pages in share/man/man1/; `cpack -G DEB`
# in a build directory makes quilldex_<version>_<arch>.deb (see scripts/package).

include(GNUInstallDirs)

install(TARGETS quilldex quillvet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, gzipped as Debian policy asks (-n: no name or time stamp in
# the header, so equal pages give equal files).
set(QX_MAN_PAGES quilldex.1 quillvet.1)
find_program(QX_GZIP gzip)
set(qx_man_outputs)
foreach(page IN LISTS QX_MAN_PAGES)
  set(src ${PROJECT_SOURCE_DIR}/man/${page})
  if(QX_GZIP)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${src} ${CMAKE_BINARY_DIR}/man/${page}
      COMMAND ${QX_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/man/${page}
      DEPENDS ${src}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
    list(APPEND qx_man_outputs ${out})
  else()
    list(APPEND qx_man_outputs ${src})
  endif()
endforeach()
if(QX_GZIP)
  add_custom_target(man_pages ALL DEPENDS ${qx_man_outputs})
endif()
install(FILES ${qx_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package.
set(QX_PACKAGE_MAINTAINER "quilldex maintainers <quilldex@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilldex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bulletin-board master list of download files from FMS catalogues")
set(CPACK_PACKAGE_DESCRIPTION
    "quilldex reads a bulletin-board system's FMS file catalogues and writes\n"
    "the Master List of Download Files, one section per download directory,\n"
    "and can pack it with an archiver. quillvet checks the fixed-column\n"
    "layout of an FMS file. Both are meant for the system operator and run\n"
    "unattended, for example nightly from cron.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
find_program(QX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)

if(QX_TESTS)
  # The manual pages format without a warning; the package installs and its
  # programs run (slower: it packs this build, labelled "package").
  set(qx_pkg_test ${PROJECT_SOURCE_DIR}/tests/package_test.cmake)
  if(EXISTS ${qx_pkg_test})
    add_test(NAME man_pages_format_cleanly
             COMMAND ${CMAKE_COMMAND} -DCHECK=man -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DBUILD_DIR=${CMAKE_BINARY_DIR} -P ${qx_pkg_test})
    set_tests_properties(man_pages_format_cleanly PROPERTIES
                         LABELS "package" SKIP_REGULAR_EXPRESSION "SKIPPED:")
    add_test(NAME deb_package_installs_and_runs
             COMMAND ${CMAKE_COMMAND} -DCHECK=deb -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND} -DVERSION=${PROJECT_VERSION}
                     -P ${qx_pkg_test})
    set_tests_properties(deb_package_installs_and_runs PROPERTIES
                         LABELS "package" SKIP_REGULAR_EXPRESSION "SKIPPED:"
                         TIMEOUT 300)
  endif()
endif()
