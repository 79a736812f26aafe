# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The resource step of the builds without a Windows resource section (X11 and
# web): what windres does for the Windows executable, on one script,
# cmake/embed_resources.py.
#
# linedraw_add_resources(TARGET ICON ICO NAME=FILE... [AFTER MAKER...])
#   The files become TARGET's resource records; ICO's 16 to 64 pixel images
#   (read by Pillow) become the resource MAINICON, the window icon. An ELF
#   executable keeps the records in its section "linedraw_rsrc"; a WebAssembly
#   module in its custom section of that name, added after the link.
#   MAKER names the targets that write generated FILEs: every step here that
#   reads one waits for them, so that no two targets of a parallel Makefile
#   build write the same file at once.
include_guard(GLOBAL)

# The step reads the icon with Pillow.
include("${CMAKE_CURRENT_LIST_DIR}/PythonWith.cmake")
linedraw_python_with(LINEDRAW_BUILD_PYTHON "import PIL.IcoImagePlugin"
                     "the resource step (it reads the icon)" python3-pil)

set(LINEDRAW_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_resources.py")

if(EMSCRIPTEN)
  find_program(LINEDRAW_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED
               NO_CMAKE_FIND_ROOT_PATH)
endif()

function(linedraw_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ICON" "AFTER")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  set(pairs ${arg_UNPARSED_ARGUMENTS})
  set(depends)
  foreach(pair IN LISTS pairs)
    string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
    list(APPEND depends "${file}")
  endforeach()
  if(arg_ICON)
    add_custom_command(
      OUTPUT "${dir}/icon.bin"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${LINEDRAW_BUILD_PYTHON}" "${LINEDRAW_EMBED_SCRIPT}" icon "${arg_ICON}" "${dir}/icon.bin"
      DEPENDS "${arg_ICON}" "${LINEDRAW_EMBED_SCRIPT}"
      COMMENT "Converting ${arg_ICON} into the window icon"
      VERBATIM)
    list(APPEND pairs "MAINICON=${dir}/icon.bin")
    list(APPEND depends "${dir}/icon.bin")
  endif()
  if(EMSCRIPTEN)
    add_custom_command(
      OUTPUT "${dir}/resources.bin"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${LINEDRAW_BUILD_PYTHON}" "${LINEDRAW_EMBED_SCRIPT}" records "${dir}/resources.bin" ${pairs}
      DEPENDS ${depends} "${LINEDRAW_EMBED_SCRIPT}"
      COMMENT "Collecting the resources of ${target}"
      VERBATIM)
    add_custom_target(${target}_resources DEPENDS "${dir}/resources.bin")
    if(arg_AFTER)
      add_dependencies(${target}_resources ${arg_AFTER})
    endif()
    add_dependencies(${target} ${target}_resources)
    # New resources relink the module, and each link gets the section anew.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${dir}/resources.bin")
    add_custom_command(
      TARGET ${target} POST_BUILD
      COMMAND "${LINEDRAW_OBJCOPY}" --add-section "linedraw_rsrc=${dir}/resources.bin"
              "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.wasm"
      COMMENT "Adding the resources to ${target}'s module"
      VERBATIM)
  else()
    add_custom_command(
      OUTPUT "${dir}/resources.cpp"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${LINEDRAW_BUILD_PYTHON}" "${LINEDRAW_EMBED_SCRIPT}" source "${dir}/resources.cpp" ${pairs}
      DEPENDS ${depends} "${LINEDRAW_EMBED_SCRIPT}"
      COMMENT "Embedding the resources of ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE "${dir}/resources.cpp")
    if(arg_AFTER)
      add_dependencies(${target} ${arg_AFTER})
    endif()
  endif()
endfunction()
