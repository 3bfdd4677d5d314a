# Installation (programs, manual pages, copyright and changelog) and the
# Debian package built by CPack; included from the top-level CMakeLists.txt.
# `cmake --install` puts the programs in bin/, the gzipped pages in
# share/man/man1/ and the package documents in share/doc/quilldex/;
# `cpack -G DEB` in a build directory makes quilldex_<version>_<arch>.deb
# (see scripts/package). Files that other directories install (the archiver
# adapters in libexec/quilldex/) land in the package with them.

include(GNUInstallDirs)

install(TARGETS quilldex quillvet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Files gzipped as Debian policy asks (-9, and -n: no name or time stamp in
# the header, so equal files give equal archives). Sets <out_var> to the
# gzipped file, or to src when there is no gzip.
find_program(QX_GZIP gzip)
set(qx_gzipped_outputs)
function(qx_gzip src name out_var)
  if(NOT QX_GZIP)
    set(${out_var} ${src} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/gzipped)
  set(out ${dir}/${name}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dir}/${name}
    COMMAND ${QX_GZIP} -9 -n -f ${dir}/${name}
    DEPENDS ${src}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
  set(qx_gzipped_outputs ${qx_gzipped_outputs} ${out} PARENT_SCOPE)
endfunction()

foreach(page quilldex.1 quillvet.1)
  qx_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${page} gz)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's copyright file and its changelog (a package of its own
# sources, so changelog.gz, in Debian's changelog format). The changelog's
# newest entry names the version being packed.
set(qx_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${qx_changelog} qx_changelog_head LIMIT_COUNT 1)
if(NOT qx_changelog_head MATCHES "^quilldex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with [${qx_changelog_head}]; "
                      "its newest entry must be for version ${PROJECT_VERSION}")
endif()
qx_gzip(${qx_changelog} changelog gz)
install(FILES ${gz} ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The schema of the JSON catalogue (quilldex --json), for the programs that read it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/catalogue.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QX_GZIP)
  add_custom_target(gzipped_files ALL DEPENDS ${qx_gzipped_outputs})
endif()

# The Debian package.
set(QX_DEB_MAINTAINER "quilldex maintainers <quilldex@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilldex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QX_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bulletin-board master list of download files from FMS catalogues")
set(CPACK_PACKAGE_DESCRIPTION
    "quilldex reads a bulletin-board system's FMS file catalogues and writes\n"
    "the Master List of Download Files, one section per download directory,\n"
    "and can pack it with an archiver. quillvet checks the fixed-column\n"
    "layout of an FMS file. Both are meant for the system operator and run\n"
    "unattended, for example nightly from cron.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QX_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The archivers behind the three adapters; suggested only, as the archiver
# step is optional and jlha-utils brings a Java runtime.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip, arj, jlha-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
# A cross build names its Debian architecture (the toolchain file sets it);
# otherwise CPack asks dpkg for this machine's.
if(QX_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QX_DEB_ARCH})
endif()

# Depends: what dpkg-shlibdeps finds the programs need, worked out when cpack
# runs (cmake/deb_depends.cmake), for a cross build from the libraries of its
# cross tree. Without dpkg-shlibdeps, the libraries by name.
find_program(QX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QX_DPKG_SHLIBDEPS)
  set(CPACK_QX_SHLIBDEPS ${QX_DPKG_SHLIBDEPS})
  set(CPACK_QX_CMAKE ${CMAKE_COMMAND})
  set(CPACK_QX_PROGRAMS ${CMAKE_BINARY_DIR}/quilldex ${CMAKE_BINARY_DIR}/quillvet)
  set(CPACK_QX_SCRATCH ${CMAKE_BINARY_DIR}/shlibdeps)
  if(CMAKE_CROSSCOMPILING)
    set(CPACK_QX_HOST_ARCH ${QX_DEB_ARCH})
    set(CPACK_QX_LIBDIR ${CMAKE_FIND_ROOT_PATH}/lib)
  endif()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/deb_depends.cmake)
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
    # A cross build's programs run through its emulator.
    string(JOIN " " qx_pkg_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    add_test(NAME deb_package_installs_and_runs
             COMMAND ${CMAKE_COMMAND} -DCHECK=deb -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND} -DVERSION=${PROJECT_VERSION}
                     -DDEB_ARCH=${QX_DEB_ARCH} "-DEMULATOR=${qx_pkg_emulator}"
                     -P ${qx_pkg_test})
    set_tests_properties(deb_package_installs_and_runs PROPERTIES
                         LABELS "package" SKIP_REGULAR_EXPRESSION "SKIPPED:"
                         TIMEOUT 300)
  endif()
endif()
