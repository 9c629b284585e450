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
