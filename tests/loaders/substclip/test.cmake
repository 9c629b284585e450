# The substclip pseudo-loader's tests: OpenSceneGraph's writer (built by
# the OpenFlight tests) makes the scene; numpy gives the proxy rectangles.
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztsubstclip ztflt ztdu ztu)
add_dependencies(${ZT_TEST_TARGET} zt_make_flt_osg ztflt)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_MAKE_FLT_OSG="$<TARGET_FILE:zt_make_flt_osg>"
  ZT_SUBSTCLIP_ORACLE="${CMAKE_CURRENT_LIST_DIR}/substclip_oracle.py")
