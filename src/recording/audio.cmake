# Audio: the track writer and its repair, import, call detection, and the
# microphone and system-audio recorders.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVU_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)

target_sources(kavu_recording PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PCMFileWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WAVRepair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioImport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeetingDetector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MicrophoneRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemAudioTap.cpp
)
target_link_libraries(kavu_recording PUBLIC PkgConfig::KAVU_FFMPEG)
