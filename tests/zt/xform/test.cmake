# The coordinate-system tests share the walk tests' scene helpers and
# oracle runner and the frame tests' lit quads, and run their own oracle
# script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks/walks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks ${CMAKE_CURRENT_LIST_DIR}/../frame
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_WALKS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/../walks/walks_oracle.py"
  ZT_XFORM_ORACLE="${CMAKE_CURRENT_LIST_DIR}/xform_oracle.py")
# scripts/random.sh's run of this program, at 5 scenes.
zt_add_script_test(random-xform XformRandom.* ZT_RANDOM_STEPS=5)
