# Calendar: the .ics source and the calendar service.
find_package(Qt6 REQUIRED COMPONENTS Test)
kavu_add_test(recording_CalendarSourceTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalendarSourceTest.cpp LIBS kavu_recording Qt6::Test)
kavu_add_test(recording_CalendarServiceTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalendarServiceTest.cpp LIBS kavu_recording Qt6::Test)
