# Voice activity: the real Silero model that scripts/setup converts, on
# generated speech, and the converter itself; skipped when setup could not
# fetch the model.
kavu_add_test(recording_VoiceActivityTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceActivityTest.cpp LIBS kavu_recording kavu_modelgen)
kavu_add_test(recording_SileroConverterTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SileroConverterTest.cpp LIBS kavu_recording)
target_compile_definitions(recording_SileroConverterTest PRIVATE
  KAVU_SILERO_CONVERTER="${CMAKE_SOURCE_DIR}/tools/silero-vad/convert.py")
