# Read before the compilers are looked for: on a Debian machine, every package this configuration
# needs is checked at once (by .ci/deps, which knows them), so that a fresh machine fails here once
# with the whole list instead of at each find_package in turn. -DKF_CHECK_PACKAGES=OFF skips the
# check, for a dependency built from source.
option(KF_CHECK_PACKAGES "Check that the Debian packages this configuration needs are installed" ON)
find_program(KF_DPKG_QUERY dpkg-query)
if(KF_CHECK_PACKAGES AND KF_DPKG_QUERY)
  set(kf_groups build)
  if(NOT DEFINED KF_TOOLS OR KF_TOOLS)
    list(APPEND kf_groups demo)
  endif()
  if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
    list(APPEND kf_groups demo test)
  endif()
  if(KF_SANITIZE OR KF_FUZZ OR CMAKE_CXX_COMPILER MATCHES "clang")
    list(APPEND kf_groups sanitize)
  endif()
  if(KF_BENCH)
    list(APPEND kf_groups bench)
  endif()
  list(REMOVE_DUPLICATES kf_groups)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../.ci/deps --missing ${kf_groups}
                  OUTPUT_VARIABLE kf_missing OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kf_status)
  if(kf_status EQUAL 0 AND kf_missing)
    list(JOIN kf_groups " " kf_groups)
    message(FATAL_ERROR
      "These Debian packages are needed and not installed:\n"
      "  ${kf_missing}\n"
      "Install them with\n"
      "  .ci/deps --install ${kf_groups}\n"
      "(or apt-get install ${kf_missing}), then configure again. -DKF_CHECK_PACKAGES=OFF skips this check.")
  endif()
endif()
