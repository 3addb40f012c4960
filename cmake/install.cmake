# What `cmake --install` puts where, and the Debian packages that `make package` builds
# (CPack): the three programs, their manual pages and the example songs; and the song
# library for other programs, with its headers, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS songsim songtest sngtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Every page in man/ is installed; its file name ends in its section.
file(GLOB manPages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(page IN LISTS manPages)
  string(REGEX MATCH "[1-9]$" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT tools)
endforeach()

# The songs play from any folder through the installed programs: `cd` into a copy.
file(GLOB exampleFiles CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.sng ${PROJECT_SOURCE_DIR}/examples/*.txt)
install(FILES ${exampleFiles} DESTINATION ${CMAKE_INSTALL_DATADIR}/sng/examples COMPONENT tools)

# The packages, the library's version.h and `sngtool --version` all take project()'s version.
set(sngVersion ${PROJECT_VERSION})

# The library is one archive: the song operations and the engines under them.
set(songkitArchive ${CMAKE_BINARY_DIR}/songkit-install/libsongkit.a)
add_custom_command(OUTPUT ${songkitArchive}
  COMMAND ${CMAKE_COMMAND} -DAR=${CMAKE_AR} -DOUTPUT=${songkitArchive}
          "-DINPUTS=$<TARGET_FILE:songkit>;$<TARGET_FILE:simulator>;$<TARGET_FILE:interpreter>;$<TARGET_FILE:core>"
          -P ${CMAKE_CURRENT_LIST_DIR}/bundle_archives.cmake
  DEPENDS songkit simulator interpreter core ${CMAKE_CURRENT_LIST_DIR}/bundle_archives.cmake
  VERBATIM)
add_custom_target(songkit_archive ALL DEPENDS ${songkitArchive})

# Installs the library into `libDir` (relative to the prefix) as install COMPONENT
# `component`: the archive, the headers, and a CMake package and a pkg-config file that
# find the rest from where they lie. Further arguments go to each install(), such as
# EXCLUDE_FROM_ALL.
function(sng_install_library libDir component)
  set(configDir ${libDir}/cmake/songkit)
  set(pkgConfigDir ${libDir}/pkgconfig)
  file(RELATIVE_PATH SONGKIT_PREFIX_FROM_CONFIG /prefix/${configDir} /prefix)
  file(RELATIVE_PATH SONGKIT_PREFIX_FROM_PKGCONFIG /prefix/${pkgConfigDir} /prefix)
  string(REGEX REPLACE "/$" "" SONGKIT_PREFIX_FROM_CONFIG ${SONGKIT_PREFIX_FROM_CONFIG})
  string(REGEX REPLACE "/$" "" SONGKIT_PREFIX_FROM_PKGCONFIG ${SONGKIT_PREFIX_FROM_PKGCONFIG})
  set(SONGKIT_LIBDIR ${libDir})
  set(made ${CMAKE_BINARY_DIR}/songkit-install/${component})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/songkitConfig.cmake.in ${made}/songkitConfig.cmake @ONLY)
  write_basic_package_version_file(${made}/songkitConfigVersion.cmake
    VERSION ${sngVersion} COMPATIBILITY SameMinorVersion)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/songkit.pc.in ${made}/songkit.pc @ONLY)

  install(FILES ${songkitArchive} DESTINATION ${libDir} COMPONENT ${component} ${ARGN})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/songkit/include/songkit ${SONGKIT_GENERATED_INCLUDE}/songkit
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${component} ${ARGN})
  install(FILES ${made}/songkitConfig.cmake ${made}/songkitConfigVersion.cmake
          DESTINATION ${configDir} COMPONENT ${component} ${ARGN})
  install(FILES ${made}/songkit.pc DESTINATION ${pkgConfigDir} COMPONENT ${component} ${ARGN})
endfunction()

# `cmake --install` puts the library in PREFIX/lib (GNUInstallDirs' libdir: lib, or
# Debian's lib/TRIPLET when the prefix is /usr).
sng_install_library(${CMAKE_INSTALL_LIBDIR} library)

# The Python module, where Debian's python3 finds it under the prefix: /usr/lib/python3/
# dist-packages for the prefix /usr (for another prefix, PYTHONPATH=PREFIX/lib/python3/
# dist-packages), with its type stubs beside it.
set(SNG_PYTHON_DIR lib/python3/dist-packages)
if(SNG_PYTHON_MODULE)
  foreach(component IN ITEMS python python-debian)
    set(onlyForPackage)
    if(component STREQUAL "python-debian")
      set(onlyForPackage EXCLUDE_FROM_ALL)
    endif()
    install(TARGETS songkit_python LIBRARY DESTINATION ${SNG_PYTHON_DIR} COMPONENT ${component} ${onlyForPackage})
    install(FILES ${PROJECT_SOURCE_DIR}/python/songkit.pyi DESTINATION ${SNG_PYTHON_DIR}
            COMPONENT ${component} ${onlyForPackage})
  endforeach()
endif()

# The Debian packages. `make package` runs CPack on this build tree, whatever prefix it
# was configured for, and makes two packages from install components, three with the
# Python module:
#   sng-tools       component tools (the programs, pages and examples) and tools-debian
#   libsongkit-dev  component library-debian: the library in Debian's multiarch libdir
#                   /usr/lib/TRIPLET (where lintian wants a pkg-config file of an
#                   architecture), headers in /usr/include; nothing it needs at run time
#   python3-songkit component python-debian: the module and its stubs in
#                   /usr/lib/python3/dist-packages, for the python3 it is built for
# Each also holds /usr/share/doc/PACKAGE/copyright and changelog.gz (packaging/). The
# *-debian components are EXCLUDE_FROM_ALL: only CPack installs them, never `cmake --install`.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(debianLibDir lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(debianLibDir lib)
endif()
sng_install_library(${debianLibDir} library-debian EXCLUDE_FROM_ALL)
set(debianComponentsAndPackages "tools-debian sng-tools" "library-debian libsongkit-dev")
if(SNG_PYTHON_MODULE)
  list(APPEND debianComponentsAndPackages "python-debian python3-songkit")
endif()
foreach(componentAndPackage IN LISTS debianComponentsAndPackages)
  separate_arguments(componentAndPackage)
  list(GET componentAndPackage 0 component)
  list(GET componentAndPackage 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The project's own address: the Maintainer of both packages, as in packaging/changelog
# and packaging/copyright; a fixed value, never the builder's (no git config, no cache).
set(SNG_PACKAGE_MAINTAINER "Seed 134a674c maintainers <maintainers@users.noreply.c-seed-134a674c.example>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sng)
set(CPACK_PACKAGE_VERSION ${sngVersion})
set(CPACK_PACKAGE_CONTACT ${SNG_PACKAGE_MAINTAINER})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools tools-debian library-debian)
if(SNG_PYTHON_MODULE)
  list(APPEND CPACK_COMPONENTS_ALL python-debian)
  set(CPACK_COMPONENT_PYTHON-DEBIAN_GROUP python)
endif()
set(CPACK_COMPONENT_TOOLS_GROUP tools)
set(CPACK_COMPONENT_TOOLS-DEBIAN_GROUP tools)
set(CPACK_COMPONENT_LIBRARY-DEBIAN_GROUP devel)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
# Debian's package "sng" is another program; this one is named after what it holds.
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME sng-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
# The first line is the synopsis; lintian wants the lines below 80 columns.
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "reference tools for a keyboard arranger's song files (.sng)
songsim simulates how a song file plays on a 48-tick clock with 16 note slots,
and songtest interprets it into MIDI channel messages with repeats; both trace
every step, line by line. sngtool turns song files into text and back, writes
Standard MIDI Files of them and builds songs from them, checks a song for every
problem before it plays, draws its piano roll, writes either program's trace,
and renders it to a WAV file with fluidsynth. With manual pages and two example
songs.")
set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME libsongkit-dev)
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVEL_DESCRIPTION "song library of the .sng tools, for C++20 programs (static archive)
songkit is the library under sngtool: the operations on a keyboard arranger's
song files (.sng), on bytes in memory with results as values. A song to its
text and back, Standard MIDI Files out and in, every problem of a song, piano
rolls, and the traces of the programs songsim and songtest.
This package holds the static archive libsongkit.a with the engines under it,
the headers, a CMake package (find_package(songkit CONFIG) gives the target
songkit::songkit) and a pkg-config file (songkit).")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-songkit)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "song library of the .sng tools for Python 3
songkit is the library under sngtool as a Python module: the operations on
a keyboard arranger's song files (.sng) in-process, each answer equal to what
the sngtool command of the same name writes. A song to its text and back,
Standard MIDI Files out and in, every problem of a song, its piano roll and
its notes as a numpy array, and the traces of the programs songsim and
songtest. Calls release Python's global lock while the library works.")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Depends from the libraries the programs link (dpkg-shlibdeps, in dpkg-dev), after the
# SoundFont that sngtool render plays with unless told another and fluidsynth, which it
# opens to render (libfluidsynth.so.3 is Debian's libfluidsynth3); the library's package
# has no program, so it depends on nothing; the Python module's on the libraries it links
# and the python3 it is built for.
string(REGEX REPLACE "^(lib[a-z0-9]+)\\.so\\.([0-9]+)$" "\\1\\2" fluidsynthPackage "${SNG_FLUIDSYNTH_SONAME}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "timgm6mb-soundfont, ${fluidsynthPackage} (>= ${SNG_FLUIDSYNTH_VERSION})")
# The module is built for one version of python3, as dh_python3 says it; its notes are numpy arrays.
if(SNG_PYTHON_MODULE)
  math(EXPR pythonNextMinor "${SNG_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${SNG_PYTHON_VERSION_MAJOR}.${SNG_PYTHON_VERSION_MINOR}~), python3 (<< ${SNG_PYTHON_VERSION_MAJOR}.${pythonNextMinor}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Before packing, the staged files are made as Debian keeps them: manual pages and
# changelogs gzipped, programs and the archive stripped (see the script).
set(CPACK_SNG_STRIP ${CMAKE_STRIP})
set(CPACK_SNG_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
include(CPack)
