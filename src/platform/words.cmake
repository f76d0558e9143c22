# Word-vector models (none ship on Linux).
target_sources(kavu_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NoWordEmbeddings.cpp)
