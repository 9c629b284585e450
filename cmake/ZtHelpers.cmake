# Shared build helpers. Every library and test folder gathers its own
# sources by glob, so adding a file never means editing a shared list.

# zt_glob_sources(<var> <dir>...): every .cpp/.c below the given folders.
function(zt_glob_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${dir}/*.cpp ${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# zt_glob_subsystems(<var> <subsystem>...): every .cpp/.c below the named
# subsystem folders of the current source folder (a library's own).
function(zt_glob_subsystems var)
  set(dirs)
  foreach(s ${ARGN})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  zt_glob_sources(found ${dirs})
  set(${var} ${found} PARENT_SCOPE)
endfunction()
