# The plug-ins' tests call the entries directly (linked) and through
# ztdLoadFile (opened from the library folder); their oracle scripts run
# ezdxf and numpy under the system's Python.
set(zt_plugins dxf poly lsa bpoly kvo bin evt post dem dted)
foreach(ext ${zt_plugins})
  target_link_libraries(${ZT_TEST_TARGET} PRIVATE zt${ext})
endforeach()
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdu ztu)
# Loaded only through ztdLoadFile: built with the test all the same.
add_dependencies(${ZT_TEST_TARGET} ztflt ztrot ztscale)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_DXF_ORACLE="${CMAKE_CURRENT_LIST_DIR}/dxf_oracle.py"
  ZT_FORMATS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/formats_oracle.py")
# The helpers the plug-ins share, for their own tests (with the libraries
# they call).
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztplugin_common ztdu ztu)
