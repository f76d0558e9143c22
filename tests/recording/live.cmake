# Live transcription: buffering, give-up and order with a fake recogniser;
# whisper.cpp windows on a generated model.
kavu_add_test(recording_LiveTranscriberTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveTranscriberTest.cpp LIBS kavu_recording kavu_modelgen)
