target_sources(kavu_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Platform.cpp)
