# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# CPack pre-build script of the Debian package: the folders CPack installed
# into were made with the packager's umask, and the package carries their
# modes; dpkg would create them so on the user's system. They become 0755,
# as every folder of a Debian package is. The files keep the modes the
# install rules gave them (0755 for the program, 0644 for the rest).
file(GLOB_RECURSE _folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_path IN LISTS _folders)
  if(IS_DIRECTORY "${_path}" AND NOT IS_SYMLINK "${_path}")
    file(CHMOD "${_path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
