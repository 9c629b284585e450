# The feature tokens are read from the query header itself, so that a
# token declared later is queried too: featurequery_tokens.h lists each
# ZTQFTR_ name the header defines, written again when the header changes.
set(zt_header ${CMAKE_SOURCE_DIR}/include/ztQuery.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zt_header})
file(STRINGS ${zt_header} zt_lines REGEX "^[ \t]*#[ \t]*define[ \t]+ZTQFTR_[A-Za-z0-9_]+")
set(ZT_FEATURE_TOKENS "")
foreach(zt_line ${zt_lines})
  string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+(ZTQFTR_[A-Za-z0-9_]+).*" "\\1" zt_name
         "${zt_line}")
  string(APPEND ZT_FEATURE_TOKENS "    {\"${zt_name}\", ${zt_name}},\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/c/featurequery_tokens.h
     CONTENT "/* Written by tests/c/featurequery.cmake from include/ztQuery.h. */\n\
static const struct {\n    const char *name;\n    int token;\n} tokens[] = {\n\
@ZT_FEATURE_TOKENS@};\n" @ONLY)
target_include_directories(c_featurequery PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/c)
