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

# zt_versioned_library(<target>): a library that applications link: a
# version and SONAME from the project's (libqv.so.0 and so on), and every
# symbol it calls found in a library it names (the link fails otherwise).
function(zt_versioned_library target)
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR})
  if(ZT_NO_UNDEFINED)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# zt_add_loader_library(<target> <output name> <source>...): a library the
# toolkit opens or that its loaders call (the database-utility and utility
# libraries, the OpenFlight loader, a plug-in). It is built into the folder
# of libzt.so and names libzt (and through it libqv) as a needed library.
# Only what the sources mark with ZTDLLEXPORT is exported.
function(zt_add_loader_library target output)
  add_library(${target} SHARED ${ARGN})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${ZT_INCLUDE_DIR}>
                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fvisibility=hidden
                         -fno-semantic-interposition)
  target_link_libraries(${target} PUBLIC zt)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output}
                        LIBRARY_OUTPUT_DIRECTORY ${ZT_LIBRARY_DIR})
endfunction()

# zt_add_plugin(<ext> <source>...): the loader plug-in libzt<ext>.so, which
# exports ztdLoadFile_<ext>. It is opened by that name, so its SONAME
# carries no version; it is installed beside libztdu, where the lookup
# finds it, and the example viewer is built with every plug-in.
function(zt_add_plugin ext)
  zt_add_loader_library(zt${ext} zt${ext} ${ARGN})
  if(ZT_NO_UNDEFINED)
    target_link_options(zt${ext} PRIVATE LINKER:--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZT_PLUGIN_TARGETS zt${ext})
  # Its installed run path in the build tree too (see ZtInstall.cmake).
  set_target_properties(zt${ext} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS zt${ext} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
