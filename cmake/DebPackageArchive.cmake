# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# CPack post-build script of the Debian package. CPack dates the .deb's ar
# members with SOURCE_DATE_EPOCH (cmake/DebPackageEpoch.cmake), but gives
# them the modes its temporary files got from the packager's umask.
# strip-nondeterminism's ar normalizer (off unless asked for) writes fixed
# ones (0644), the same time and owner 0, as dpkg-deb itself does. A
# failure leaves no package behind that looks finished: CPack goes on to
# copy the package out after a script's error.
function(linedraw_deb_failed text)
  foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${_package}")
  endforeach()
  message(FATAL_ERROR "${text}")
endfunction()

if(NOT CPACK_LINEDRAW_STRIP_NONDETERMINISM)
  linedraw_deb_failed(
    "Making the reproducible Debian package needs strip-nondeterminism, which was not "
    "found when this build was configured. Install the Debian package "
    "strip-nondeterminism (scripts/install-deps.sh test does) and configure again.")
endif()
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  linedraw_deb_failed("SOURCE_DATE_EPOCH was not set for packaging; "
                      "CPACK_PROJECT_CONFIG_FILE sets it")
endif()

foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_LINEDRAW_STRIP_NONDETERMINISM}" --type ar --normalizers=+ar
            --timestamp "$ENV{SOURCE_DATE_EPOCH}" "${_package}"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    linedraw_deb_failed("Could not make ${_package} reproducible")
  endif()
endforeach()
