# Language recognition (CLD2) and sentence embeddings.
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY NAMES cld2 REQUIRED)
target_sources(kavu_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Cld2LanguageServices.cpp)
target_include_directories(kavu_platform PRIVATE ${CLD2_INCLUDE_DIR})
target_link_libraries(kavu_platform PUBLIC ${CLD2_LIBRARY})
