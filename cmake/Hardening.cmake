# KF_HARDEN: the hardening flags Debian builds its packages with (dpkg-buildflags with
# hardening=+all on Debian 12): checked libc calls (fortify), a strong stack protector, format
# strings checked, a position-independent executable, and relocations read-only and bound at start
# (relro, bind-now). The release and bench presets set it, so what is measured is what users run,
# and the ci preset, so the tests and the package check run it too; the sanitizer builds do not
# (fortify and ASan replace the same calls).
# Optimised builds without the sanitizers have it by default (fortify needs the optimiser).
set(kf_harden_default OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT KF_SANITIZE AND NOT KF_FUZZ)
  set(kf_harden_default ON)
endif()
option(KF_HARDEN "Build with Debian's hardening flags" ${kf_harden_default})
if(KF_HARDEN)
  if(KF_SANITIZE OR KF_FUZZ)
    message(FATAL_ERROR "KF_HARDEN does not go with KF_SANITIZE or KF_FUZZ")
  endif()
  # -U first: a compiler that defines a fortify level of its own would warn of a redefinition.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
                      -Werror=format-security -Wdate-time)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
