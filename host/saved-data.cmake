# The saved-data file's format and the host's memory stream: pure code on
# memory, so that the fuzz build can take it alone. Included from
# host/CMakeLists.txt and fuzz/CMakeLists.txt.
find_package(ZLIB REQUIRED)

add_library(pagehost-saveddata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/MemoryStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SavedDataFormat.cpp
)
target_include_directories(pagehost-saveddata PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/include
  ${CMAKE_CURRENT_LIST_DIR}/../sdk/include
)
target_link_libraries(pagehost-saveddata PRIVATE ZLIB::ZLIB)
melodex_warnings(pagehost-saveddata)
