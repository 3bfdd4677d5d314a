# Checks of what an operator installs, run by CTest as `cmake -P`:
#   -DCHECK=man  both manual pages format without a warning and fit 80 columns;
#   -DCHECK=deb  the Debian package of this build has the right control fields
#                and files, lintian finds no error or warning in it, and the
#                programs unpacked from it run.
# Also needs -DSOURCE_DIR, -DBUILD_DIR, and for deb -DCPACK and -DVERSION;
# a cross build gives -DDEB_ARCH (the package's architecture, else this
# machine's) and -DEMULATOR (the command words that run its programs here).
# A check whose tools are missing prints "SKIPPED:" (the test is then skipped).

cmake_minimum_required(VERSION 3.20)

# Each failed check is reported and counted; the script fails at the end.
set_property(GLOBAL PROPERTY qx_failures 0)
function(fail what)
  message(SEND_ERROR "FAILED: ${what}")
  get_property(n GLOBAL PROPERTY qx_failures)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY qx_failures ${n})
endfunction()
function(expect_equal actual expected what)
  if(NOT "${actual}" STREQUAL "${expected}")
    fail("${what}: got [${actual}], expected [${expected}]")
  endif()
endfunction()
function(expect_match text regex what)
  if(NOT "${text}" MATCHES "${regex}")
    fail("${what}: no match for ${regex} in:\n${text}")
  endif()
endfunction()
function(expect_no_match text regex what)
  if("${text}" MATCHES "${regex}")
    fail("${what}: [${CMAKE_MATCH_0}] found in:\n${text}")
  endif()
endfunction()
function(expect_contains text part what)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    fail("${what}: [${part}] not found in:\n${text}")
  endif()
endfunction()

# Formats a page (plain or gzipped) as an operator's man would; sets
# <prefix>_out, <prefix>_err and <prefix>_rc.
function(format_page page locale prefix)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} MANWIDTH=80 MANPAGER=cat PAGER=cat
            ${MAN} --warnings -l ${page}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_rc "${rc}" PARENT_SCOPE)
endfunction()

# Runs a program; sets run_out, run_err, run_rc.
function(run_program dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
  set(run_rc "${rc}" PARENT_SCOPE)
endfunction()

find_program(MAN man)

if(CHECK STREQUAL "man")
  if(NOT MAN)
    message("SKIPPED: man is not installed")
    return()
  endif()
  # In the C locale a page is plain ASCII, one byte per column, so 81
  # characters without a line end are an example that overflows 80 columns.
  string(REPEAT "[^\n]" 81 too_wide)
  foreach(name quilldex quillvet)
    set(page ${SOURCE_DIR}/man/${name}.1)
    string(TOUPPER ${name} upper)
    foreach(locale C.UTF-8 C)
      format_page(${page} ${locale} fmt)
      expect_equal("${fmt_rc}" 0 "man -l ${name}.1 (${locale}) exit status")
      expect_equal("${fmt_err}" "" "man --warnings -l ${name}.1 (${locale}) warnings")
      expect_match("${fmt_out}" "^${upper}\\(1\\)" "${name}.1 (${locale}) title")
      foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO")
        expect_match("${fmt_out}" "\n${section}\n" "${name}.1 (${locale}) section ${section}")
      endforeach()
    endforeach()
    if(fmt_out MATCHES "${too_wide}")
      fail("${name}.1 has a line wider than 80 columns: ${CMAKE_MATCH_0}")
    endif()
  endforeach()

elseif(CHECK STREQUAL "deb")
  find_program(DPKG_DEB dpkg-deb)
  if(NOT DPKG_DEB OR NOT CPACK)
    message("SKIPPED: dpkg-deb or cpack is not installed")
    return()
  endif()
  if(NOT DEB_ARCH)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE DEB_ARCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
  set(scratch ${BUILD_DIR}/package-test)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch}/root)

  execute_process(COMMAND ${CPACK} -G DEB -B ${scratch}/out --config ${BUILD_DIR}/CPackConfig.cmake
                  WORKING_DIRECTORY ${BUILD_DIR}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
  endif()
  file(GLOB debs ${scratch}/out/*.deb)
  list(LENGTH debs ndebs)
  if(NOT ndebs EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${scratch}/out, found: ${debs}")
  endif()
  get_filename_component(debname ${debs} NAME)
  expect_equal("${debname}" "quilldex_${VERSION}_${DEB_ARCH}.deb" "package file name")

  execute_process(COMMAND ${DPKG_DEB} -f ${debs} Package Version Architecture Maintainer Depends
                          Suggests Section Priority Description
                  OUTPUT_VARIABLE control RESULT_VARIABLE rc)
  expect_equal("${rc}" 0 "dpkg-deb -f exit status")
  expect_match("${control}" "Package: quilldex\n" "Package field")
  expect_match("${control}" "Version: ${VERSION}\n" "Version field")
  expect_match("${control}" "Architecture: ${DEB_ARCH}\n" "Architecture field")
  expect_match("${control}" "Maintainer: [^\n]+<[^\n]+>\n" "Maintainer field")
  expect_match("${control}" "Suggests: zip, arj, jlha-utils\n" "Suggests field: the adapters' archivers")
  expect_match("${control}" "Section: utils\nPriority: optional\n" "Section and Priority fields")
  expect_match("${control}" "Description: [^\n]+\n [^\n]+" "Description field")
  # The target's own package names: no cross-tree package, no qualifier.
  if(control MATCHES "Depends: ([^\n]*)\n")
    set(depends "${CMAKE_MATCH_1}")
    foreach(lib libc6 libstdc[+][+]6 libgcc-s1)
      expect_match("${depends}" "(^|, )${lib}( |,|$)" "Depends field")
    endforeach()
    expect_no_match("${depends}" "-cross|:[a-z]" "Depends field")
  else()
    fail("no Depends field in:\n${control}")
  endif()

  execute_process(COMMAND ${DPKG_DEB} -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  expect_equal("${rc}" 0 "dpkg-deb -c exit status")
  foreach(f bin/quilldex bin/quillvet)
    expect_match("${listing}" "-rwxr-xr-x root/root [^\n]* \\./usr/${f}\n" "the package holds /usr/${f}")
  endforeach()
  foreach(f man/man1/quilldex.1.gz man/man1/quillvet.1.gz doc/quilldex/copyright
            doc/quilldex/changelog.gz doc/quilldex/catalogue.schema.json)
    expect_match("${listing}" "-rw-r--r-- root/root [^\n]* \\./usr/share/${f}\n"
                 "the package holds /usr/share/${f}")
  endforeach()
  # The archiver adapters, in a directory of their own.
  foreach(adapter pkzip lha arj)
    expect_match("${listing}" "-rwxr-xr-x root/root [^\n]* \\./usr/libexec/quilldex/${adapter}\n"
                 "the package holds /usr/libexec/quilldex/${adapter}")
  endforeach()

  # What Debian's own checker finds: no error, no warning.
  find_program(LINTIAN lintian)
  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${debs}
                    OUTPUT_VARIABLE lint ERROR_VARIABLE lint_err RESULT_VARIABLE rc)
    expect_equal("${rc}" 0 "lintian ${debname}: exit status (output: ${lint})")
    expect_no_match("${lint}" "(^|\n)[EW]: [^\n]*" "lintian ${debname}")
  else()
    message("lintian is not installed: ${debname} is not linted")
  endif()

  execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${scratch}/root RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed (${rc})")
  endif()
  set(bin ${scratch}/root/usr/bin)

  # The changelog names this version in its newest entry.
  execute_process(COMMAND gzip -dc ${scratch}/root/usr/share/doc/quilldex/changelog.gz
                  OUTPUT_VARIABLE changelog RESULT_VARIABLE rc)
  expect_equal("${rc}" 0 "gzip -dc changelog.gz exit status")
  expect_match("${changelog}" "^quilldex \\(${VERSION}\\) " "changelog.gz newest entry")

  # A clean FMS file of 56-character lines with CR LF ends, and the same
  # with a bad size and date in its last entry.
  set(l1 "GAMES12.ZIP       345  01-15-93 Assorted card games  GAM")
  set(l2 "  for two to four players                               ")
  set(l3 "CHESS.ZIP        1234  02-01-93 Chess problems       GAM")
  set(bad "CHESS.ZIP       12 34  1-15-93  Chess problems       GAM")
  file(WRITE ${scratch}/clean.fms "${l1}\r\n${l2}\r\n${l3}\r\n")
  file(WRITE ${scratch}/bad.fms "${l1}\r\n${l2}\r\n${bad}\r\n")

  run_program(${scratch} ${emulator} ${bin}/quillvet clean.fms)
  expect_equal("${run_rc}" 0 "installed quillvet, clean file: exit status")
  expect_equal("${run_out}" "QUILLVET version 1.10\n\nfile CLEAN.FMS checks okay.\n"
               "installed quillvet, clean file: output")

  run_program(${scratch} ${emulator} ${bin}/quillvet bad.fms)
  expect_equal("${run_rc}" 255 "installed quillvet, bad file: exit status")
  expect_contains("${run_out}"
                  "ERROR in line #3 of bad.fms:\n    error in filesize format\n    error in date format\n${bad}\n"
                  "installed quillvet, bad file: report")

  # The archiver adapters run from the directory they are installed in.
  foreach(adapter pkzip lha arj)
    run_program(${scratch} ${scratch}/root/usr/libexec/quilldex/${adapter})
    expect_equal("${run_rc}" 2 "installed ${adapter} adapter without arguments: exit status")
    expect_match("${run_err}" "^usage: ${adapter} " "installed ${adapter} adapter: usage")
  endforeach()

  # Line 9 naming PKZIP by its DOS name runs the adapter installed beside the
  # program, with nothing of that name on PATH.
  if(EXISTS /usr/bin/zip)
    set(board ${scratch}/board)
    file(WRITE ${board}/FILES.FMS "${l1}\r\n${l2}\r\n${l3}\r\n")
    file(WRITE ${board}/DIRS.TXT "\"GAMES\" \"GAM\" \"Games\"\r\n")
    file(WRITE ${board}/QUILLDEX.CFG
         "FILES.FMS\r\nDIRS.TXT\r\nMASTER.TXT\r\nBoard\r\nA\r\nN\r\n\r\n\r\nPKZIP\r\n")
    run_program(${board} ${CMAKE_COMMAND} -E env PATH=/usr/bin:/bin TERM=dumb ${emulator}
                ${bin}/quilldex)
    expect_equal("${run_rc}" 0 "installed quilldex, line 9 PKZIP: exit status (${run_err})")
    file(GLOB made RELATIVE ${board} ${board}/*)
    list(SORT made)
    expect_equal("${made}" "DIRS.TXT;FILES.FMS;MASTER.ZIP;QUILLDEX.CFG"
                 "installed quilldex, line 9 PKZIP: the files left")
  endif()

  run_program(${scratch} ${emulator} ${bin}/quilldex a b)
  expect_equal("${run_rc}" 1 "installed quilldex, two arguments: exit status")
  expect_equal("${run_err}" "\nInvalid command line\n\nUsage: QUILLDEX <config file>\n"
               "installed quilldex, two arguments: standard error")
  expect_equal("${run_out}" "" "installed quilldex, two arguments: standard output")

  # The installed pages open with man and show the usage lines the programs print.
  if(MAN)
    foreach(pair "quilldex;Usage: QUILLDEX <config file>" "quillvet;Usage: QUILLVET <FMS filename>")
      list(GET pair 0 name)
      list(GET pair 1 usage)
      format_page(${scratch}/root/usr/share/man/man1/${name}.1.gz C page)
      expect_equal("${page_rc}" 0 "man -l on the installed ${name}.1.gz: exit status")
      expect_equal("${page_err}" "" "man -l on the installed ${name}.1.gz: warnings")
      expect_contains("${page_out}" "${usage}" "installed ${name}.1.gz")
    endforeach()
  endif()

else()
  message(FATAL_ERROR "CHECK must be man or deb, not '${CHECK}'")
endif()

get_property(failures GLOBAL PROPERTY qx_failures)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
if(CHECK STREQUAL "deb")
  file(REMOVE_RECURSE ${scratch})
endif()
