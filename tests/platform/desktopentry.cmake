kavu_add_test(platform_DesktopEntryTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopEntryTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DesktopIntegrationTest.cpp
  LIBS kavu_platform)
