find_package(Qt6 REQUIRED COMPONENTS Test)
# Audio: track writer, repair, import, sound-server layer, call detection,
# recorders.
add_executable(kavu_writer_child ${CMAKE_CURRENT_LIST_DIR}/WriterChild.cpp)
target_include_directories(kavu_writer_child PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kavu_writer_child PRIVATE kavu_recording)

kavu_add_test(recording_PCMFileWriterTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/PCMFileWriterTest.cpp LIBS kavu_recording)
kavu_add_test(recording_WAVRepairTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/WAVRepairTest.cpp LIBS kavu_recording)
target_compile_definitions(recording_WAVRepairTest PRIVATE KAVU_WRITER_CHILD="$<TARGET_FILE:kavu_writer_child>")
add_dependencies(recording_WAVRepairTest kavu_writer_child)
kavu_add_test(recording_AudioImportTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioImportTest.cpp LIBS kavu_recording)
kavu_add_test(recording_MeetingDetectorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeetingDetectorTest.cpp LIBS kavu_recording Qt6::Test)
kavu_add_test(recording_RecordersTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordersTest.cpp LIBS kavu_recording Qt6::Test)
