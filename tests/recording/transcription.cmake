# Transcription: model files and downloads, the whisper transcriber, fragment
# and transcript merging, live transcription.
kavu_add_test(recording_FragmentMergingTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FragmentMergingTest.cpp LIBS kavu_recording)
kavu_add_test(recording_TranscriptMergerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranscriptMergerTest.cpp LIBS kavu_recording)
kavu_add_test(recording_ModelDownloaderTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelDownloaderTest.cpp LIBS kavu_recording Qt6::Network)
kavu_add_test(recording_WhisperTextTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/WhisperTextTest.cpp LIBS kavu_recording)
kavu_add_test(recording_WhisperTranscriberTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/WhisperTranscriberTest.cpp LIBS kavu_recording kavu_modelgen)
