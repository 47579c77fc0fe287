# Install rules and the Debian package. The program and each tool install themselves from their own
# folders (install(TARGETS ... RUNTIME DESTINATION bin)); this adds the manual page and the sample
# script, and sets up CPack:
#   cmake --install build/release --prefix /usr/local
#   cd build/release && cpack -G DEB
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/examples/KFINSTAL.SCR DESTINATION ${CMAKE_INSTALL_DATADIR}/kfinstal/examples)

# Debian wants manual pages compressed with gzip -9n (no name or time stamp, so the package is
# reproducible); man reads either form.
set(kf_manpage ${PROJECT_SOURCE_DIR}/docs/kfinstal.1)
find_program(KF_GZIP gzip)
if(KF_GZIP)
  set(kf_manpage_gz ${PROJECT_BINARY_DIR}/docs/kfinstal.1.gz)
  add_custom_command(
    OUTPUT ${kf_manpage_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${KF_GZIP} ${kf_manpage} ${kf_manpage_gz}
    DEPENDS ${kf_manpage}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(kf_manpage ALL DEPENDS ${kf_manpage_gz})
  install(FILES ${kf_manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${kf_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The script authors' reference, man 5 kfinstal-script, compressed the same way.
set(kf_script_page ${PROJECT_SOURCE_DIR}/docs/kfinstal-script.5)
if(KF_GZIP)
  set(kf_script_page_gz ${PROJECT_BINARY_DIR}/docs/kfinstal-script.5.gz)
  add_custom_command(
    OUTPUT ${kf_script_page_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${KF_GZIP} ${kf_script_page} ${kf_script_page_gz}
    DEPENDS ${kf_script_page}
    COMMENT "Compressing the script reference"
    VERBATIM)
  add_custom_target(kf_script_page ALL DEPENDS ${kf_script_page_gz})
  install(FILES ${kf_script_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
else()
  install(FILES ${kf_script_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
endif()

set(KF_PACKAGE_MAINTAINER "kfinstal maintainers <kfinstal@localhost>"
    CACHE STRING "The Debian package's Maintainer field: a name and an e-mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kfinstal)
set(CPACK_PACKAGE_VENDOR "kfinstal")
set(CPACK_PACKAGE_CONTACT "${KF_PACKAGE_MAINTAINER}")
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
involved, a sample installation script, and mkdemo, which makes a complete
demo machine.")
# mkdemo makes the demo's outline fonts from the DejaVu fonts.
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

# The manual page against --help, the install tree and the package (about two seconds in all).
if(BUILD_TESTING)
  set(kf_built_tools)
  file(GLOB kf_tool_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
  foreach(dir ${kf_tool_dirs})
    get_filename_component(tool ${dir} NAME)
    if(TARGET ${tool})
      list(APPEND kf_built_tools ${tool})
    endif()
  endforeach()
  set(kf_packaging_test bash ${PROJECT_SOURCE_DIR}/tests/packaging_test.sh)
  add_test(NAME packaging.manpage COMMAND ${kf_packaging_test} manpage $<TARGET_FILE:kfinstal> ${kf_manpage})
  add_test(NAME packaging.tools COMMAND ${kf_packaging_test} tools ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${kf_built_tools})
  add_test(NAME packaging.install
           COMMAND ${kf_packaging_test} install ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${kf_built_tools})
  add_test(NAME packaging.deb COMMAND ${kf_packaging_test} deb ${PROJECT_BINARY_DIR} ${kf_built_tools})
  set_tests_properties(packaging.manpage packaging.tools packaging.install packaging.deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  # Both write the build directory's install_manifest.txt.
  set_tests_properties(packaging.install packaging.deb PROPERTIES RESOURCE_LOCK kf_install_manifest)
endif()
