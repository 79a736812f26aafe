# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# linedraw_source_date_epoch(EPOCH ORIGIN SOURCE_DIR): the time a package's
# files are dated with, in seconds since 1970 UTC, and where it came from:
# SOURCE_DATE_EPOCH if it is set, else the time of the last commit of
# SOURCE_DIR when that is a git checkout, else 1980-01-01 00:00 UTC (the
# earliest time every archive format the packages use can hold). A
# SOURCE_DATE_EPOCH that is not a whole number of seconds gives an empty
# EPOCH and the reason in ORIGIN: the caller stops packaging in its own way
# (a post-build step must first take away the package it was given).
include_guard(GLOBAL)

function(linedraw_source_date_epoch out_epoch out_origin source_dir)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    string(STRIP "$ENV{SOURCE_DATE_EPOCH}" epoch)
    if(epoch MATCHES "^[0-9]+$")
      set(origin "SOURCE_DATE_EPOCH")
    else()
      set(epoch "")
      set(origin "SOURCE_DATE_EPOCH is not a whole number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
    endif()
  else()
    set(epoch 315532800)
    set(origin "no commit found, 1980-01-01")
    find_program(_linedraw_git git)
    if(_linedraw_git)
      execute_process(
        COMMAND "${_linedraw_git}" -C "${source_dir}" log -1 --format=%ct
        OUTPUT_VARIABLE commit RESULT_VARIABLE rc
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(rc EQUAL 0 AND commit MATCHES "^[0-9]+$")
        set(epoch "${commit}")
        set(origin "the last commit")
      endif()
    endif()
  endif()
  set(${out_epoch} "${epoch}" PARENT_SCOPE)
  set(${out_origin} "${origin}" PARENT_SCOPE)
endfunction()
