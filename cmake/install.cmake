# What `cmake --install` puts where, and the Debian package that `make package` builds
# (CPack): the three programs, their manual pages and the example songs.
include(GNUInstallDirs)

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

# The package takes its version from `sngtool --version`, so the two never differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/sngtool/commands.h versionLine REGEX "kVersion = \"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" sngVersion "${versionLine}")
if(NOT sngVersion)
  message(FATAL_ERROR "no kVersion in sngtool/commands.h for the package version")
endif()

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
before it plays, and draws its piano roll. With manual pages and two example songs.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Depends from the libraries the programs link (dpkg-shlibdeps, in dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian keeps manual pages gzipped; the staged pages are compressed before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip_man_pages.cmake)
include(CPack)
