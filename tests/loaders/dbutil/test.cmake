# Test plug-ins for the lookup, each in the folder of one lookup step: the
# folder of libztdu.so, folders the test names through ZTPATH or the file
# search list, one only the dynamic loader's search reaches, and one the
# test makes its current folder.
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu ztu)
set(plugins ${CMAKE_CURRENT_BINARY_DIR}/plugins)
function(zt_test_plugin ext dir)
  set(t ${ZT_TEST_TARGET}_${ext})
  add_library(${t} SHARED ${CMAKE_CURRENT_LIST_DIR}/plugin/plugin.c)
  target_compile_definitions(${t} PRIVATE ZT_TEST_EXT=${ext} ${ARGN})
  set_target_properties(${t} PROPERTIES OUTPUT_NAME zt${ext} LIBRARY_OUTPUT_DIRECTORY ${dir})
  add_dependencies(${ZT_TEST_TARGET} ${t})
endfunction()
zt_test_plugin(zttest ${ZT_LIBRARY_DIR})
zt_test_plugin(zttpath ${plugins}/path)
zt_test_plugin(zttlist ${plugins}/list)
zt_test_plugin(zttsys ${plugins}/sys)
zt_test_plugin(ZTTCAP ${plugins}/path)
zt_test_plugin(zttcwd ${plugins}/cwd)
zt_test_plugin(zttunres ${plugins}/path ZT_TEST_UNRESOLVED)
zt_test_plugin(zttnoentry ${plugins}/path ZT_TEST_NO_ENTRY)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_TEST_PLUGINS="${plugins}"
  ZT_TEST_LIBRARY_DIR="${ZT_LIBRARY_DIR}"
  ZT_TEST_BUILDER_ORACLE="${CMAKE_CURRENT_LIST_DIR}/builder_oracle.py")
