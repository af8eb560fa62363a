# The Debian package of an install to /usr: cpack, or the package preset's last step, writes
# bubblesort_<version>_<arch>.deb into the build tree. The site is in it when the tree builds
# the site too (BUBBLESORT_SITE, as the package preset does).

# The package's program is built with the flags Debian's own packages are, as dpkg-buildflags
# gives them with every hardening feature on (fortified functions, the stack protector, a
# read-only relocation table bound at start); the package preset asks for them. They go before
# the build type's own, whose optimisation stays.
option(BUBBLESORT_DEBIAN_FLAGS "Build with the flags of dpkg-buildflags, hardening=+all" OFF)
if(BUBBLESORT_DEBIAN_FLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
  message(STATUS "Debian's build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME bubblesort)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bubblesort)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT
    "Seed d5556a51 maintainers <maintainers@users.noreply.c-seed-d5556a51.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bubble sort that counts its compares and swaps, for a class")
# Lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A console program for people learning algorithms: it asks for N, sorts a\n"
  "descending, a random and an ascending list of N integers with a plain bubble\n"
  "sort, prints every pass with the running counts of compares and swaps, and\n"
  "asks what the counts say about growth in N.\n"
  "\n"
  "bubblesort-growth runs it for doubling N and shows how the counts grow.\n"
  "bubblesort-class serves the page, in which the same program, built to\n"
  "WebAssembly, makes and replays runs in each student's browser, to a room.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
# The lab needs gnuplot only for --plot, and says what to install when it is missing.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gnuplot-nox)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
