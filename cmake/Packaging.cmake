# Install rules and the Debian package. The program and each tool install themselves from their own
# folders (install(TARGETS ... RUNTIME DESTINATION bin)); this adds the manual pages, the sample
# script and the changelog, and sets up CPack:
#   cmake --install build/release --prefix /usr/local
#   cd build/release && cpack -G DEB
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/examples/KFINSTAL.SCR DESTINATION ${CMAKE_INSTALL_DATADIR}/kfinstal/examples)

find_program(KF_GZIP gzip)

# The package's maintainer is whoever makes the package: named here, or else DEBFULLNAME and
# DEBEMAIL when the package is made (cmake/CPackProject.cmake.in). There is no made-up default.
set(KF_PACKAGE_MAINTAINER "" CACHE STRING
    "The Debian package's Maintainer field, \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL> when the package is made)")
# Build trees configured before keep the old default, an address on localhost: drop it.
if(KF_PACKAGE_MAINTAINER STREQUAL "kfinstal maintainers <kfinstal@localhost>")
  set_property(CACHE KF_PACKAGE_MAINTAINER PROPERTY VALUE "")
endif()

# A text of docs/ as it is installed: the version (and maintainer) written in by ConfigureText.cmake
# at build time, and with gzip its compressed copy. Sets <name>_output to what is installed.
function(kf_configured_text name source output)
  set(outputs ${output})
  if(KF_GZIP)
    list(APPEND outputs ${output}.gz)
    set(${name}_output ${output}.gz PARENT_SCOPE)
  else()
    set(${name}_output ${output} PARENT_SCOPE)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output} -DVERSION=${PROJECT_VERSION} -DGZIP=${KF_GZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/ConfigureText.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ConfigureText.cmake
    COMMENT "Writing ${output}"
    VERBATIM)
  add_custom_target(kf_text_${name} ALL DEPENDS ${outputs})
endfunction()

# A manual page docs/NAME.SECTION, installed with the version in it; every further name given is
# installed as a link to it (man finds the page under each).
set(KF_MANPAGES "" CACHE INTERNAL "")
function(kf_manpage name section)
  set(page ${PROJECT_BINARY_DIR}/docs/${name}.${section})
  kf_configured_text(${name}_${section} ${PROJECT_SOURCE_DIR}/docs/${name}.${section} ${page})
  set(installed ${${name}_${section}_output})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  get_filename_component(installed_name ${installed} NAME)
  string(REPLACE "${name}.${section}" "" suffix "${installed_name}")
  foreach(link ${ARGN})
    set(link_file ${PROJECT_BINARY_DIR}/docs/links/${link}.${section}${suffix})
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/docs/links)
    file(CREATE_LINK ${installed_name} ${link_file} SYMBOLIC)
    install(FILES ${link_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  set(KF_MANPAGES ${KF_MANPAGES} ${page} CACHE INTERNAL "")
endfunction()

# The tools built in this tree, by their folder names (mkdemo, olnforge, ...).
set(kf_built_tools)
file(GLOB kf_tool_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
foreach(dir ${kf_tool_dirs})
  get_filename_component(tool ${dir} NAME)
  if(TARGET ${tool})
    list(APPEND kf_built_tools ${tool})
  endif()
endforeach()
set(kf_tool_pages ${kf_built_tools})
list(TRANSFORM kf_tool_pages PREPEND kfinstal-)

kf_manpage(kfinstal 1)
kf_manpage(kfinstal-script 5)
if(kf_built_tools)
  kf_manpage(kfinstal-tools 1 ${kf_tool_pages})
endif()

# A stripped install (cmake --install --strip, and the package) also drops the compiler's notes in
# .comment, as Debian's own packages do (dh_strip); the rules of the programs ran before this.
set(kf_programs kfinstal ${kf_tool_pages})
list(TRANSFORM kf_programs PREPEND "${CMAKE_INSTALL_BINDIR}/")
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program ${kf_programs})
    execute_process(COMMAND [[${CMAKE_STRIP}]] --remove-section=.comment \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${program}\")
    endif()
  endforeach()
endif()")

# What lintian says wrongly of the package: the four bytes of "comment" that the optimised
# comparison of a drawing description's keys carries in drwforge's machine code read as a word; and of
# kfinstal linked whole (KF_STATIC), the ncursesw it holds by design and, since a static PIE is a
# shared object to the file command, shared libraries it should name.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
                                                               ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides-static)
file(READ ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides kf_overrides)
if(KF_STATIC)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides-static kf_static_overrides)
  string(APPEND kf_overrides "${kf_static_overrides}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/lintian-overrides CONTENT "${kf_overrides}" @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kfinstal)

# The changelog, in Debian's format: a native package keeps it as share/doc/kfinstal/changelog.gz.
# It is signed by the package's maintainer, known only when the package is made, so the install
# step writes it.
install(CODE "set(kf_changelog [[${PROJECT_SOURCE_DIR}/docs/changelog]])
set(kf_version [[${PROJECT_VERSION}]])
set(kf_maintainer [[${KF_PACKAGE_MAINTAINER}]])
set(kf_docdir [[${CMAKE_INSTALL_DOCDIR}]])
set(kf_gzip [[${KF_GZIP}]])")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallChangelog.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kfinstal)
set(CPACK_PACKAGE_VENDOR "kfinstal")
if(KF_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KF_PACKAGE_MAINTAINER}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake.in ${PROJECT_BINARY_DIR}/CPackProject.cmake COPYONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line is the synopsis; CPack indents the rest as the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "text-mode typeface installer on a small virtual PC
kfinstal installs outline typefaces from a set of distribution diskettes,
builds a graphics application's font files from them and converts its
drawings, driven by an installation script. It runs in a terminal on a
virtual PC of its own: drive letters map to host directories, and
diskettes are directories swapped with a key. Key scripts and a screen
log let it run unattended.
The package also holds the tools that make and print the file formats
involved, a sample installation script, and kfinstal-mkdemo, which makes a
complete demo machine.")
# kfinstal-mkdemo makes the demo's outline fonts from the DejaVu fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)

# dpkg-shlibdeps (dpkg-dev) finds the libraries the binaries really link, with their versions;
# without it the list is written out: the C++ runtime, ncursesw for the terminal, FreeType for
# olnforge.
find_program(KF_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KF_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(kf_depends "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
  if(KF_TOOLS)
    string(APPEND kf_depends ", libfreetype6")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${kf_depends}")
endif()

include(CPack)

# The manual pages against --help, the tools' command lines, the install tree, the package and
# what lintian says of it (about ten seconds in all).
if(BUILD_TESTING)
  set(kf_packaging_test bash ${PROJECT_SOURCE_DIR}/tests/packaging_test.sh)
  add_test(NAME packaging.manpage
           COMMAND ${kf_packaging_test} manpage $<TARGET_FILE:kfinstal> ${PROJECT_BINARY_DIR}/docs/kfinstal.1)
  set(kf_packaging_tests packaging.manpage packaging.install packaging.deb)
  if(kf_built_tools)
    add_test(NAME packaging.tools
             COMMAND ${kf_packaging_test} tools ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
                     ${PROJECT_BINARY_DIR}/docs/kfinstal-tools.1 ${kf_built_tools})
    list(APPEND kf_packaging_tests packaging.tools)
  endif()
  add_test(NAME packaging.install
           COMMAND ${kf_packaging_test} install ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${kf_built_tools})
  add_test(NAME packaging.deb COMMAND ${kf_packaging_test} deb ${PROJECT_BINARY_DIR} ${kf_built_tools})
  # Packages are made from hardened builds (the release preset; ci builds the same way); lintian
  # rightly finds the sanitizer and debug builds unhardened.
  if(KF_HARDEN)
    add_test(NAME packaging.lintian COMMAND ${kf_packaging_test} lintian ${PROJECT_BINARY_DIR})
    list(APPEND kf_packaging_tests packaging.lintian)
  endif()
  set_tests_properties(${kf_packaging_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
  # They write the build directory's install_manifest.txt.
  set_tests_properties(packaging.install packaging.deb PROPERTIES RESOURCE_LOCK kf_install_manifest)
  if(KF_HARDEN)
    set_tests_properties(packaging.lintian PROPERTIES RESOURCE_LOCK kf_install_manifest)
  endif()
endif()
