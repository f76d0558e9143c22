kavu_add_test(platform_PasteboardTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PasteboardTest.cpp
  LIBS kavu_platform_gui kavu_summaries
  GUI)
