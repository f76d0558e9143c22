# Speakers: the voice library, voice recognition and the diarizer.
kavu_add_test(recording_VoiceLibraryTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceLibraryTest.cpp LIBS kavu_recording Qt6::Test)
kavu_add_test(recording_VoiceRecognitionTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceRecognitionTest.cpp LIBS kavu_recording)
kavu_add_test(recording_DiarizerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiarizerTest.cpp LIBS kavu_recording)
