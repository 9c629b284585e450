# The pseudo-loaders: their entries linked and reached through ztdLoadFile,
# their file-name parsers from the plug-ins' common code, a test plug-in
# (ext zttgraph) that serves graphs the tests build, OpenSceneGraph's
# writer for the files they wrap, and numpy for what they should give.
set(zt_pseudo_plugins rot trans scale doublerot doubletrans doublescale lodfix vct proc)
foreach(ext ${zt_pseudo_plugins})
  target_link_libraries(${ZT_TEST_TARGET} PRIVATE zt${ext})
  add_dependencies(${ZT_TEST_TARGET} zt${ext})
endforeach()
target_link_libraries(${ZT_TEST_TARGET} PRIVATE ztplugin_common ztflt ztdu ztu)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/loaders/plugins)
set(t ${ZT_TEST_TARGET}_zttgraph)
add_library(${t} SHARED ${CMAKE_SOURCE_DIR}/tests/loaders/dbutil/plugin/plugin.c)
target_compile_definitions(${t} PRIVATE ZT_TEST_EXT=zttgraph)
set_target_properties(${t} PROPERTIES OUTPUT_NAME ztzttgraph LIBRARY_OUTPUT_DIRECTORY ${ZT_LIBRARY_DIR})
add_dependencies(${ZT_TEST_TARGET} ${t})
if(NOT TARGET zt_make_flt_lods_osg)
  find_library(ZT_OSG_LIB osg REQUIRED)
  find_library(ZT_OSGDB_LIB osgDB REQUIRED)
  add_executable(zt_make_flt_lods_osg ${CMAKE_SOURCE_DIR}/tests/data/make_flt_lods_osg.cpp)
  target_link_libraries(zt_make_flt_lods_osg PRIVATE ${ZT_OSG_LIB} ${ZT_OSGDB_LIB})
endif()
add_dependencies(${ZT_TEST_TARGET} zt_make_flt_osg zt_make_flt_lods_osg)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_MAKE_FLT_OSG="$<TARGET_FILE:zt_make_flt_osg>"
  ZT_MAKE_FLT_LODS_OSG="$<TARGET_FILE:zt_make_flt_lods_osg>"
  ZT_PSEUDO_ORACLE="${CMAKE_CURRENT_LIST_DIR}/pseudo_oracle.py"
  ZT_ELEVATION_ORACLE="${CMAKE_CURRENT_LIST_DIR}/../terrain/elevation_oracle.py")
# The names' table wraps a DTED cell (GDAL's, through the elevation
# oracle) and a drawing (ezdxf's).
add_dependencies(${ZT_TEST_TARGET} ztdted ztdxf)
# proc's frames: the frame tests' window.
target_sources(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/zt/frame/frametest.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/zt/frame)
