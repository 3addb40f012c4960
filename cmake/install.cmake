# What `cmake --install` puts where, and the Debian package that `make package` builds
# (CPack): the three programs, their manual pages and the example songs; and the song
# library for other programs, with its headers, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS songsim songtest sngtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every page in man/ is installed; its file name ends in its section.
file(GLOB manPages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(page IN LISTS manPages)
  string(REGEX MATCH "[1-9]$" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The songs play from any folder through the installed programs: `cd` into a copy.
file(GLOB exampleFiles CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.sng ${PROJECT_SOURCE_DIR}/examples/*.txt)
install(FILES ${exampleFiles} DESTINATION ${CMAKE_INSTALL_DATADIR}/sng/examples)

# The package takes its version from the library's, which `sngtool --version` prints, so they never differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/songkit/include/songkit/version.h versionLine REGEX "kVersion = \"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" sngVersion "${versionLine}")
if(NOT sngVersion)
  message(FATAL_ERROR "no kVersion in songkit/include/songkit/version.h for the package version")
endif()

# The library is one archive: the song operations and the engines under them.
set(songkitArchive ${CMAKE_BINARY_DIR}/songkit-install/libsongkit.a)
add_custom_command(OUTPUT ${songkitArchive}
  COMMAND ${CMAKE_COMMAND} -DAR=${CMAKE_AR} -DOUTPUT=${songkitArchive}
          "-DINPUTS=$<TARGET_FILE:songkit>;$<TARGET_FILE:simulator>;$<TARGET_FILE:interpreter>;$<TARGET_FILE:core>"
          -P ${CMAKE_CURRENT_LIST_DIR}/bundle_archives.cmake
  DEPENDS songkit simulator interpreter core ${CMAKE_CURRENT_LIST_DIR}/bundle_archives.cmake
  VERBATIM)
add_custom_target(songkit_archive ALL DEPENDS ${songkitArchive})
install(FILES ${songkitArchive} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/songkit/include/songkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The CMake package and the pkg-config file find the rest from where they lie.
set(songkitConfigDir ${CMAKE_INSTALL_LIBDIR}/cmake/songkit)
set(pkgConfigDir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH SONGKIT_PREFIX_FROM_CONFIG /prefix/${songkitConfigDir} /prefix)
file(RELATIVE_PATH SONGKIT_PREFIX_FROM_PKGCONFIG /prefix/${pkgConfigDir} /prefix)
string(REGEX REPLACE "/$" "" SONGKIT_PREFIX_FROM_CONFIG ${SONGKIT_PREFIX_FROM_CONFIG})
string(REGEX REPLACE "/$" "" SONGKIT_PREFIX_FROM_PKGCONFIG ${SONGKIT_PREFIX_FROM_PKGCONFIG})
configure_file(${CMAKE_CURRENT_LIST_DIR}/songkitConfig.cmake.in ${CMAKE_BINARY_DIR}/songkit-install/songkitConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/songkit-install/songkitConfigVersion.cmake
  VERSION ${sngVersion} COMPATIBILITY SameMinorVersion)
configure_file(${CMAKE_CURRENT_LIST_DIR}/songkit.pc.in ${CMAKE_BINARY_DIR}/songkit-install/songkit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/songkit-install/songkitConfig.cmake
              ${CMAKE_BINARY_DIR}/songkit-install/songkitConfigVersion.cmake
        DESTINATION ${songkitConfigDir})
install(FILES ${CMAKE_BINARY_DIR}/songkit-install/songkit.pc DESTINATION ${pkgConfigDir})

set(SNG_PACKAGE_MAINTAINER "Seed 134a674c maintainers <maintainers@users.noreply.c-seed-134a674c.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
# Debian's package "sng" is another program; this one is named after what it holds.
set(CPACK_PACKAGE_NAME sng-tools)
set(CPACK_PACKAGE_VERSION ${sngVersion})
set(CPACK_PACKAGE_CONTACT ${SNG_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reference tools for a keyboard arranger's song files (.sng)")
set(CPACK_PACKAGE_DESCRIPTION "songsim simulates how a song file plays on a 48-tick clock with 16 note slots,
and songtest interprets it into MIDI channel messages with repeats; both trace
every step, line by line. sngtool turns song files into text and back, writes
Standard MIDI Files of them and builds songs from them, checks a song for every problem
before it plays, draws its piano roll, and renders it to a WAV file with fluidsynth.
With manual pages and two example songs.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Depends from the libraries the programs link (dpkg-shlibdeps, in dpkg-dev), after the
# SoundFont that sngtool render plays with unless told another.
set(CPACK_DEBIAN_PACKAGE_DEPENDS timgm6mb-soundfont)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian keeps manual pages gzipped; the staged pages are compressed before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip_man_pages.cmake)
include(CPack)
