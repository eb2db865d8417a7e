# cross_build.cmake: what a cross build (see mingw-w64-x86_64.cmake) needs
# in place of the host's packages. Included from the top CMakeLists.txt.
#
# - CLI11 is header-only, but its package points at the host's /usr/include,
#   where the host's C library headers would shadow the cross compiler's.
#   Only its CLI/ folder is offered, through a package of our own.
# - GoogleTest is compiled from Debian's sources with the cross compiler.
#   (How its programs become tests under Wine: see unit_tests.cmake.)
# - libzip and expat, for the documents' text (KW_DOCUMENTS), PCRE2, for
#   patterns, Poppler with FreeType, for the reader process's PDFs
#   (KW_PDF, with poppler-data's folder installed beside the programs by
#   reader/CMakeLists.txt), and libarchive with liblzma, libbz2 and
#   libzstd, for its archives (KW_ARCHIVES), are static libraries built from Debian's
#   sources by scripts/windows-libraries
#   into the build folder's libraries/ (KW_WINDOWS_LIBRARIES); zlib is
#   Debian's libz-mingw-w64-dev, its static libz.a (the package's import
#   library names a zlib1.dll that it does not ship).

set(KW_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's header folder")
set(KW_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")

set(kw_cross_dir ${CMAKE_BINARY_DIR}/cross)
file(MAKE_DIRECTORY ${kw_cross_dir}/include)
file(CREATE_LINK ${KW_CLI11_HEADERS} ${kw_cross_dir}/include/CLI SYMBOLIC)
file(WRITE ${kw_cross_dir}/CLI11Config.cmake
  "if(NOT TARGET CLI11::CLI11)\n"
  "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
  "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${kw_cross_dir}/include)\n"
  "endif()\n")
set(CLI11_DIR ${kw_cross_dir} CACHE PATH "CLI11 for the cross compiler" FORCE)

set(KW_WINDOWS_LIBRARIES ${CMAKE_BINARY_DIR}/libraries CACHE PATH
    "The static libraries that scripts/windows-libraries builds")
if(NOT EXISTS ${KW_WINDOWS_LIBRARIES}/built-from)
  message(FATAL_ERROR "No libraries for Windows in ${KW_WINDOWS_LIBRARIES}: "
                      "run scripts/windows-libraries ${CMAKE_BINARY_DIR} first")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${KW_WINDOWS_LIBRARIES})
# pkg-config, which CMake's FindEXPAT asks for hints, sees those only.
set(ENV{PKG_CONFIG_LIBDIR} ${KW_WINDOWS_LIBRARIES}/lib/pkgconfig)
install(FILES ${KW_WINDOWS_LIBRARIES}/licenses/pcre2.txt DESTINATION licenses)
if(KW_DOCUMENTS)
  set(ZLIB_USE_STATIC_LIBS ON)
  # Their licences ask that their notices go with the programs.
  install(FILES ${KW_WINDOWS_LIBRARIES}/licenses/libzip.txt
                ${KW_WINDOWS_LIBRARIES}/licenses/expat.txt DESTINATION licenses)
endif()
if(KW_ARCHIVES)
  install(FILES ${KW_WINDOWS_LIBRARIES}/licenses/libarchive.txt
                ${KW_WINDOWS_LIBRARIES}/licenses/liblzma.txt
                ${KW_WINDOWS_LIBRARIES}/licenses/libbz2.txt
                ${KW_WINDOWS_LIBRARIES}/licenses/libzstd.txt DESTINATION licenses)
endif()
if(KW_PDF)
  install(FILES ${KW_WINDOWS_LIBRARIES}/licenses/freetype.txt
                ${KW_WINDOWS_LIBRARIES}/licenses/poppler.txt
                ${KW_WINDOWS_LIBRARIES}/licenses/poppler-data.txt DESTINATION licenses)
endif()

if(KW_BUILD_TESTS)
  # GoogleTest keeps its own warning settings, not the project's.
  get_property(kw_saved_options DIRECTORY PROPERTY COMPILE_OPTIONS)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KW_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS ${kw_saved_options})
  # GoogleTest names its targets GTest::gtest, GTest::gtest_main and so on,
  # as its installed package does.
endif()
