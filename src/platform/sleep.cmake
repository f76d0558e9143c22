# Sleep and wake: logind on the system bus.
target_sources(kavu_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SleepWatcher.h
  ${CMAKE_CURRENT_LIST_DIR}/FakeSleepWatcher.h
  ${CMAKE_CURRENT_LIST_DIR}/LogindSleepWatcher.h
  ${CMAKE_CURRENT_LIST_DIR}/LogindSleepWatcher.cpp)
target_link_libraries(kavu_platform PUBLIC Qt6::DBus)
