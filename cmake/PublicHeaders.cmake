# cmake -P: writes the headers that hosts include, as they are installed under include/vuzazuz.
#
# The public headers are those the roots include, and those these include, and so on: nothing else
# of the source tree (no driver, no widgetset internals, no front end). In the source tree they
# include each other by their paths from the tree's root ("platform/rtl/Classes.h"); installed, they
# do so as <vuzazuz/platform/rtl/Classes.h>, so that a host needs only the prefix's include directory.
# A public header that includes a client library's or Qt's header, or a header that is not there,
# fails the build: what a host includes must compile with the library's package alone.
#
# -DSOURCE_DIR=  the source tree
# -DCORE_ROOTS=  root headers of Vuzazuz::vuzazuz (paths from SOURCE_DIR, '|'-separated)
# -DCORE_DIR=    where its headers go (a directory that holds vuzazuz/...)
# -DQT_ROOTS= -DQT_DIR=  the same for Vuzazuz::qt: its headers that the core's do not hold already
# -DSTAMP=       touched when done

cmake_minimum_required(VERSION 3.25)

# Where a header of the source tree is installed, below include/.
function(installed_name path out)
  string(REGEX REPLACE "^include/vuzazuz/" "" name "${path}")
  set(${out} "vuzazuz/${name}" PARENT_SCOPE)
endfunction()

# Appends to the list `closure` every header that the roots bring in, the roots included.
function(collect_headers roots allowed_system)
  set(pending ${roots})
  set(found ${closure})
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    if(NOT EXISTS "${SOURCE_DIR}/${header}")
      message(FATAL_ERROR "public header ${header} is not in the source tree")
    endif()
    list(APPEND found "${header}")
    file(READ "${SOURCE_DIR}/${header}" text)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*<[^>]+>" system_includes "${text}")
    foreach(include IN LISTS system_includes)
      string(REGEX REPLACE ".*<([^>]+)>" "\\1" name "${include}")
      if(name MATCHES "^(libpq-fe\\.h|sqlite3\\.h|CLI/|nlohmann/)" OR
         (NOT allowed_system AND name MATCHES "^Q[A-Za-z]+$|^Qt"))
        message(FATAL_ERROR "public header ${header} includes <${name}>: hosts would need that library's headers")
      endif()
    endforeach()
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" name "${include}")
      if(NOT EXISTS "${SOURCE_DIR}/${name}")
        message(FATAL_ERROR "public header ${header} includes \"${name}\", which is no header of the source tree")
      endif()
      list(APPEND pending "${name}")
    endforeach()
  endwhile()
  set(closure ${found} PARENT_SCOPE)
endfunction()

# Writes each header of the list below dir, its includes of the tree's headers as installed.
function(write_headers headers dir)
  file(REMOVE_RECURSE "${dir}")
  foreach(header IN LISTS headers)
    file(READ "${SOURCE_DIR}/${header}" text)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
    list(REMOVE_DUPLICATES includes)
    foreach(include IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" name "${include}")
      installed_name("${name}" installed)
      string(REPLACE "${include}" "#include <${installed}>" text "${text}")
    endforeach()
    installed_name("${header}" installed)
    file(WRITE "${dir}/${installed}" "${text}")
  endforeach()
endfunction()

string(REPLACE "|" ";" CORE_ROOTS "${CORE_ROOTS}")
set(closure)
collect_headers("${CORE_ROOTS}" FALSE)
set(core ${closure})
write_headers("${core}" "${CORE_DIR}")
if(QT_DIR)
  collect_headers("${QT_ROOTS}" TRUE)
  set(qt ${closure})
  list(REMOVE_ITEM qt ${core})
  write_headers("${qt}" "${QT_DIR}")
endif()
file(TOUCH "${STAMP}")
