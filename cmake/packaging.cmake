# packaging.cmake: the packages that `cpack` makes in a build folder.
# Included last from the top CMakeLists.txt, once every install() rule is
# known.
#
# - On Linux, a Debian package (kwsearch_VERSION_ARCH.deb) of what
#   `cmake --install` puts under /usr: the window, kwsearch-cli, the
#   desktop entry, the file managers' menu items, the icons and the manual
#   page. Its dependencies are computed from the programs' shared
#   libraries (dpkg-shlibdeps, of Debian's dpkg-dev), never listed by hand.
#   The libraries the programs load only when needed (libzip for
#   documents, ICU for other encodings than UTF-8; dlopen) are invisible
#   to dpkg-shlibdeps: their packages are added as the packages' own
#   shlibs files name them. The window's package suggests nautilus-python
#   for Nautilus's menu item.
# - In the Windows cross build, a .zip (kwsearch-VERSION-win64.zip) of one
#   folder holding kwsearch.exe, kwsearch-cli.exe, kwsearch-reader.exe
#   with poppler-data/ (its CMaps and tables) and the README; the programs
#   are linked statically and need nothing else; licenses/ holds the
#   licences of the libraries linked into them.
#
#   cd build && cpack                     # or: cpack --config build/CPackConfig.cmake
set(CPACK_PACKAGE_NAME kwsearch)
set(CPACK_PACKAGE_VENDOR "The kwsearch developers")
set(CPACK_PACKAGE_CONTACT "The kwsearch developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find the files in a folder tree whose text holds a keyword")
set(CPACK_PACKAGE_DESCRIPTION
    "kwsearch lists every file under a folder whose text holds a keyword, in the
order of a depth-first walk, for the names that match a file-name mask with
wildcards. The package holds the window (kwsearch) and the command line
(kwsearch-cli).")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # kw_loaded_library_depends: the dependency ("libzip4 (>= 1.7.3)") that the
  # shlibs file of the package holding `library` gives for its soname.
  function(kw_loaded_library_depends library out)
    set(${out} "" PARENT_SCOPE)
    find_program(KW_READELF NAMES readelf)
    find_program(KW_DPKG_QUERY NAMES dpkg-query)
    if(NOT KW_READELF OR NOT KW_DPKG_QUERY)
      return()
    endif()
    execute_process(COMMAND ${KW_READELF} -d ${library} OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "Library soname: \\[([^]]+)\\.so\\.([^]]+)\\]")
      return()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(version ${CMAKE_MATCH_2})
    file(REAL_PATH ${library} file)
    execute_process(COMMAND ${KW_DPKG_QUERY} -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:]+)")
      return()
    endif()
    execute_process(COMMAND ${KW_DPKG_QUERY} --control-show ${CMAKE_MATCH_1} shlibs
                    OUTPUT_VARIABLE shlibs ERROR_QUIET)
    if(shlibs MATCHES "(^|\n)${name} ${version} ([^\n]+)")
      set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endfunction()
  get_property(kw_loaded_libraries GLOBAL PROPERTY KW_LOADED_LIBRARIES)
  set(kw_loaded_depends)
  foreach(library IN LISTS kw_loaded_libraries)
    kw_loaded_library_depends(${library} depends)
    if(depends)
      list(APPEND kw_loaded_depends "${depends}")
    else()
      message(WARNING "No Debian package found for ${library}, loaded when needed")
    endif()
  endforeach()
  list(JOIN kw_loaded_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  if(TARGET kwsearch)
    # Nautilus shows the item "在此文件夹中查找" of the package's extension
    # only through nautilus-python; without it, kwsearch is still offered
    # for a folder through its desktop entry ("打开方式").
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3-nautilus)
  endif()
endif()

include(CPack)
