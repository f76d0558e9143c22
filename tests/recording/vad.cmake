# Voice activity: the real Silero model that scripts/setup converts, on
# generated speech; skipped when setup could not fetch it.
kavu_add_test(recording_VoiceActivityTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceActivityTest.cpp LIBS kavu_recording kavu_modelgen)
