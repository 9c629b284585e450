# The entries and post's converter functions are called directly.
target_link_libraries(c_evtpost PRIVATE ztevt ztpost)
