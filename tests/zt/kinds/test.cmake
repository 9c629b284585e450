# The tests of the choosing, decal, turning, text and blending nodes share
# the walk tests' scene helpers and the frame tests' lit quads, the text tests' font, and run
# their own oracle script (numpy).
target_sources(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks/walks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/frametest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display/xtools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/text/textfixture.cpp)
target_include_directories(${ZT_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../walks ${CMAKE_CURRENT_LIST_DIR}/../frame
  ${CMAKE_CURRENT_LIST_DIR}/../../qv/display ${CMAKE_CURRENT_LIST_DIR}/../../qv/text)
target_compile_definitions(${ZT_TEST_TARGET} PRIVATE
  ZT_LIBZT_PATH="$<TARGET_FILE:zt>"
  ZT_WALKS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/../walks/walks_oracle.py"
  ZT_KINDS_ORACLE="${CMAKE_CURRENT_LIST_DIR}/kinds_oracle.py")
# scripts/random.sh's run of this program, at 100 steps.
zt_add_script_test(random-morph MorphRecords.PlainArraysAfterSmallBlocksAreNeverCounted
                   ZT_RANDOM_STEPS=100)
