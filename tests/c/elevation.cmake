# The elevation plug-ins' entries are called directly as well as through
# ztdLoadFile.
target_link_libraries(c_elevation PRIVATE ztdem ztdted)
