# Transcription: model files and downloads, the whisper transcriber, fragment
# and transcript merging, live transcription.
find_package(whisper REQUIRED)
find_package(ggml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Network Concurrent)

target_sources(kavu_recording PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FragmentMerging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscriptMerger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelDownloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WhisperModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WhisperText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GgmlFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WhisperTranscriber.cpp
)
target_link_libraries(kavu_recording PUBLIC whisper ggml::ggml Qt6::Network Qt6::Concurrent)
