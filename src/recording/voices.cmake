# Speakers: the diarizer with its engine, the voice library and voice
# recognition.
find_package(PkgConfig REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Concurrent)
pkg_check_modules(KAVU_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

target_sources(kavu_recording PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DiarizationKit/Diarization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiarizationKit/WavSamples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiarizationKit/VoiceFeatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiarizationKit/SpeakerSegmenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiarizationKit/Diarizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpeakerDiarization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VoiceLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VoiceRecognition.cpp
)
target_link_libraries(kavu_recording PUBLIC PkgConfig::KAVU_FFTW3F Qt6::Concurrent)
