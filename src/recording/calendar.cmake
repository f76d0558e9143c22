# Calendar: the .ics source over the user's calendar folder and the service.
find_package(PkgConfig REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core)
pkg_check_modules(KAVU_LIBICAL REQUIRED IMPORTED_TARGET libical)

target_sources(kavu_recording PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CalendarSource.h
  ${CMAKE_CURRENT_LIST_DIR}/IcsCalendarSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalendarService.cpp
)
target_link_libraries(kavu_recording PUBLIC PkgConfig::KAVU_LIBICAL Qt6::Concurrent QCoro6::Core)
