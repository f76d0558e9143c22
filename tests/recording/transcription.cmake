# Transcription: model files and downloads, the whisper transcriber, fragment
# and transcript merging, live transcription.
kavu_add_test(recording_FragmentMergingTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FragmentMergingTest.cpp LIBS kavu_recording)
kavu_add_test(recording_TranscriptMergerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranscriptMergerTest.cpp LIBS kavu_recording)
