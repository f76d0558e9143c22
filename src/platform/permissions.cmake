# The desktop's permissions: interface, the Linux implementation over the
# sound server and the notification service, and a fake.
target_sources(kavu_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Permissions.h
  ${CMAKE_CURRENT_LIST_DIR}/DesktopPermissions.h
  ${CMAKE_CURRENT_LIST_DIR}/DesktopPermissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakePermissions.h)
