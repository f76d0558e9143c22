kavu_add_test(platform_LanguageServicesTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LanguageServicesTest.cpp
  LIBS kavu_platform)
