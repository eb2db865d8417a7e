# packaging.cmake: the packages that `cpack` makes in a build folder.
# Included last from the top CMakeLists.txt, once every install() rule is
# known.
#
# - On Linux, a Debian package (kwsearch_VERSION_ARCH.deb) of what
#   `cmake --install` puts under /usr: the window, kwsearch-cli, the
#   desktop entry, the icons and the manual page. Its dependencies are
#   computed from the programs' shared libraries (dpkg-shlibdeps, of
#   Debian's dpkg-dev), never listed by hand.
# - In the Windows cross build, a .zip (kwsearch-VERSION-win64.zip) of one
#   folder holding kwsearch.exe, kwsearch-cli.exe and the README; both
#   programs are linked statically and need nothing else; licenses/ holds
#   the licences of libzip and expat, linked into them.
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
endif()

include(CPack)
