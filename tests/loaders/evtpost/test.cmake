# The evt and post loaders' tests call the entries directly (linked) and
# through ztdLoadFile; their oracle packs the files and reads them with
# numpy under the system's Python.
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztevt ztpost ztdu ztu)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_EVTPOST_ORACLE="${CMAKE_CURRENT_LIST_DIR}/evtpost_oracle.py")
# Damaged files go through the plug-ins' fuzz target; the draw test uses
# their depth images.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../plugins/plugin_fuzz.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../plugins/plugins.cpp)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztdxf ztpoly ztlsa ztbpoly ztkvo ztbin ztdem ztdted)
