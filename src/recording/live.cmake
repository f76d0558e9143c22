# Live transcription: text of each track while the call runs.
target_sources(kavu_recording PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LiveTranscriber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WhisperLiveRecognizer.cpp
)
