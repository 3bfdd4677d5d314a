# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): sets the
# Depends field of the Debian package to what dpkg-shlibdeps finds the
# programs need. In a cross build dpkg-shlibdeps reads the cross tree's
# libraries, whose shlibs name the target's packages with an architecture
# qualifier (libc6:arm64) or as the cross package itself
# (libgcc-s1-arm64-cross); on the target they are plain libc6 and libgcc-s1.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(scratch ${CPACK_QX_SCRATCH})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/debian)
file(WRITE ${scratch}/debian/control "Source: quilldex\n\nPackage: quilldex\nArchitecture: any\n")

set(args -O)
set(env)
if(CPACK_QX_HOST_ARCH)
  set(env ${CPACK_QX_CMAKE} -E env DEB_HOST_ARCH=${CPACK_QX_HOST_ARCH})
  list(APPEND args -l${CPACK_QX_LIBDIR})
endif()
foreach(program IN LISTS CPACK_QX_PROGRAMS)
  list(APPEND args -e ${program})
endforeach()
execute_process(COMMAND ${env} ${CPACK_QX_SHLIBDEPS} ${args}
                WORKING_DIRECTORY ${scratch}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${scratch})
if(NOT rc EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}):\n${out}\n${err}")
endif()
set(depends "${CMAKE_MATCH_1}")
if(CPACK_QX_HOST_ARCH)
  string(REPLACE ":${CPACK_QX_HOST_ARCH}" "" depends "${depends}")
  string(REPLACE "-${CPACK_QX_HOST_ARCH}-cross" "" depends "${depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
