# Desktop pieces of the backend services: opening the browser.
target_sources(kavu_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UrlOpener.cpp)
