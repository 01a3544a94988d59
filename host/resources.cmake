# Reading a plug-in library's resources from its file, and their JSON dump.
# Included from host/CMakeLists.txt.
add_library(pagehost-resources STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/ResourceReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ResourceJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Bitmap.cpp
)
target_include_directories(pagehost-resources PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(pagehost-resources
  PUBLIC pmresources nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::LIBELF
)
melodex_warnings(pagehost-resources)
