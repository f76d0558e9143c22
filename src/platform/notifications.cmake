# Desktop notifications over the session bus.
find_package(QCoro6 REQUIRED COMPONENTS Core DBus)
target_sources(kavu_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DBusNotifications.h
  ${CMAKE_CURRENT_LIST_DIR}/DBusNotifications.cpp)
target_link_libraries(kavu_platform PUBLIC Qt6::DBus QCoro6::Core QCoro6::DBus)
