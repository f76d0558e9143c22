# Desktop pieces of the backend services: opening the browser, handing a
# kavu:// address to the running copy, crash markers and the hang watchdog.
target_sources(kavu_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UrlOpener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashMarker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HangWatchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxDiagnostics.cpp)
target_link_libraries(kavu_platform PUBLIC Qt6::Network)
