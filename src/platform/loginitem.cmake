# Starting at login: an XDG autostart entry.
target_sources(kavu_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AutostartLoginItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopIntegration.cpp)
