# Platform services that need Qt Gui (the clipboard and its RTF writer, the
# share menu), in a library of their own so the core stays free of Gui.
add_library(kavu_platform_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardPasteboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfWriter.cpp)
target_include_directories(kavu_platform_gui PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kavu_platform_gui PUBLIC kavu_platform Qt6::Gui)

# The desktop's share menu through KDE's Purpose framework.
find_package(KF6Purpose REQUIRED)
target_sources(kavu_platform_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PurposeShare.cpp)
target_link_libraries(kavu_platform_gui PRIVATE KF6::Purpose)
