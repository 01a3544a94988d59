# Where the installed files go under the prefix, and the same layout in the
# build tree. The programs find their plug-ins and data relative to their own
# folder (the paths below, compiled in), so the build tree, an installed tree
# and a moved copy of either all work alike, and none looks into another.
include(GNUInstallDirs)
foreach(dir BINDIR LIBDIR DATAROOTDIR DATADIR MANDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} (${CMAKE_INSTALL_${dir}}) must be relative to the prefix: "
      "the installed programs find their files relative to their own folder")
  endif()
endforeach()

# Plug-ins of the host, its desktop front end (a library it loads for a window),
# and what the programs share (sample library, example scripts).
set(MELODEX_INSTALL_HOSTLIBDIR lib/pagehost)
set(MELODEX_INSTALL_PLUGINDIR ${MELODEX_INSTALL_HOSTLIBDIR}/plugins)
set(MELODEX_DESKTOP_LIBRARY libpagehost-desktop.so)
set(MELODEX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/melodex)

# From the programs' folder to the plug-ins and the data: compiled into the programs.
file(RELATIVE_PATH MELODEX_PLUGINS_FROM_PROGRAMS /${CMAKE_INSTALL_BINDIR} /${MELODEX_INSTALL_PLUGINDIR})
file(RELATIVE_PATH MELODEX_DATA_FROM_PROGRAMS /${CMAKE_INSTALL_BINDIR} /${MELODEX_INSTALL_DATADIR})
file(RELATIVE_PATH MELODEX_DESKTOP_FROM_PROGRAMS /${CMAKE_INSTALL_BINDIR}
  /${MELODEX_INSTALL_HOSTLIBDIR}/${MELODEX_DESKTOP_LIBRARY})

# Installed programs and plug-ins load the installed shared libraries, wherever the tree is.
file(RELATIVE_PATH libs_from_programs /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH libs_from_plugins /${MELODEX_INSTALL_PLUGINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH libs_from_host_libraries /${MELODEX_INSTALL_HOSTLIBDIR} /${CMAKE_INSTALL_LIBDIR})
string(REGEX REPLACE "/$" "" libs_from_plugins "${libs_from_plugins}")
string(REGEX REPLACE "/$" "" libs_from_host_libraries "${libs_from_host_libraries}")
set(MELODEX_PROGRAM_INSTALL_RPATH "$ORIGIN/${libs_from_programs}")
set(MELODEX_PLUGIN_INSTALL_RPATH "$ORIGIN/${libs_from_plugins}")
set(MELODEX_HOST_LIBRARY_INSTALL_RPATH "$ORIGIN/${libs_from_host_libraries}")

# The build tree is laid out as an installed tree, with the build folder as its prefix.
# Its folders go into run paths, where a ':' would split one into two relative entries.
if(CMAKE_BINARY_DIR MATCHES ":")
  message(FATAL_ERROR "The build folder ${CMAKE_BINARY_DIR} has a ':' in its path, "
    "which would split the run paths of its programs; build in another folder")
endif()
set(MELODEX_PROGRAM_DIR ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
set(MELODEX_LIBRARY_DIR ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(MELODEX_HOST_LIBRARY_DIR ${CMAKE_BINARY_DIR}/${MELODEX_INSTALL_HOSTLIBDIR})
set(MELODEX_PLUGIN_DIR ${CMAKE_BINARY_DIR}/${MELODEX_INSTALL_PLUGINDIR})
set(MELODEX_DATA_DIR ${CMAKE_BINARY_DIR}/${MELODEX_INSTALL_DATADIR})
file(MAKE_DIRECTORY ${MELODEX_PLUGIN_DIR} ${MELODEX_DATA_DIR})

# The program and its desktop library pass C++ objects to each other, so each
# refuses the other from a different build.
set(MELODEX_DESKTOP_BUILD "${PROJECT_VERSION} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE}")
if(MELODEX_SANITIZE)
  string(APPEND MELODEX_DESKTOP_BUILD " sanitized")
endif()

# The plug-ins' resources are a section that is never loaded. llvm-strip, which
# CMake takes for clang, removes every such section; binutils' strip keeps it.
# So stripping on install (cmake --install --strip, the package) uses binutils'.
if(CMAKE_STRIP MATCHES "llvm-strip[^/]*$")
  find_program(MELODEX_BINUTILS_STRIP NAMES strip REQUIRED)
  set(CMAKE_STRIP ${MELODEX_BINUTILS_STRIP})
endif()
