# The intersection tests share the walk tests' helpers and the frame
# tests' lit quads, run their own oracle script (numpy) and, where
# OpenSceneGraph's development package is installed, a peer program that
# intersects the same scene with it.
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks/walks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks ${CMAKE_CURRENT_LIST_DIR}/../frame
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_link_libraries(${ZT_TEST_TARGET} PRIVATE GLU)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_WALKS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/../walks/walks_oracle.py"
  ZT_ISECT_ORACLE="${CMAKE_CURRENT_LIST_DIR}/isect_oracle.py")

find_package(OpenSceneGraph QUIET COMPONENTS osgUtil)
if(OPENSCENEGRAPH_FOUND)
  add_executable(osg_isect_peer ${CMAKE_CURRENT_LIST_DIR}/osgpeer.cxx)
  target_include_directories(osg_isect_peer SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(osg_isect_peer PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
  target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
    ZT_OSG_ISECT_PEER="$<TARGET_FILE:osg_isect_peer>")
  add_dependencies(${ZT_TEST_TARGET} osg_isect_peer)
endif()
