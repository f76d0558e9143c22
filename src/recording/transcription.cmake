# Transcription: model files and downloads, the whisper transcriber, fragment
# and transcript merging, live transcription.
target_sources(kavu_recording PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Diarization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FragmentMerging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscriptMerger.cpp
)
