# PCM buffers and the sound-server layer (PulseAudio client API, which
# PulseAudio and PipeWire both serve): interface, the Linux implementation
# and a fake for tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
find_package(Qt6 REQUIRED COMPONENTS Concurrent)

target_sources(kavu_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PcmBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseAudioServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulsePlayback.cpp
)
target_link_libraries(kavu_platform PUBLIC PkgConfig::PULSE PRIVATE PkgConfig::PULSE_SIMPLE Qt6::Concurrent)
