# add_plugin_resources(<target> <declaration sources...>)
#
# Compiles a plug-in's resource declarations into its library. The declaration
# sources define `pmres::ResourceSet PluginResourceDeclarations()`
# (<rescomp/Declarations.h>). They are built with rescomp_main into the
# executable <target>_rescomp, which checks the set and writes
# ${CMAKE_CURRENT_BINARY_DIR}/<target>.pmres at build time. An assembly file
# puts that blob into the section .pagehost.resources of <target>: not
# allocated, so it is never loaded, only read from the file by the host.
#
# The declaration sources see <target>'s include directories and compile
# definitions (for its ID headers); add more to <target>_rescomp if needed.
function(add_plugin_resources target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "add_plugin_resources: no target named ${target}")
  endif()
  if(ARGC LESS 2)
    message(FATAL_ERROR "add_plugin_resources(${target}): no declaration sources given")
  endif()
  get_target_property(done ${target} PLUGIN_RESOURCES_ADDED)
  if(done)
    # The linker would concatenate the two blobs into one section.
    message(FATAL_ERROR "add_plugin_resources(${target}): called twice; give all declaration sources at once")
  endif()
  set_target_properties(${target} PROPERTIES PLUGIN_RESOURCES_ADDED TRUE)

  set(compiler ${target}_rescomp)
  add_executable(${compiler} ${ARGN})
  target_link_libraries(${compiler} PRIVATE rescomp_main)
  target_include_directories(${compiler} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${compiler} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  melodex_warnings(${compiler})

  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${target}.pmres)
  add_custom_command(
    OUTPUT ${blob}
    COMMAND ${compiler} --output ${blob}
    DEPENDS ${compiler}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)

  # Preprocessed assembly (.S), so that the compile flags every source gets
  # (definitions, include folders, dependency files) are of use, not unused.
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S)
  file(CONFIGURE OUTPUT ${asm} CONTENT [[
/* The resources of @target@, read by the host from the file; not loaded. */
    .section .pagehost.resources,"",@progbits
    .p2align 3
    .incbin "@blob@"
    .section .note.GNU-stack,"",@progbits
]] @ONLY)
  set_source_files_properties(${asm} PROPERTIES
    LANGUAGE ASM
    OBJECT_DEPENDS ${blob})
  # Listing the blob as a source attaches its custom command to the target.
  target_sources(${target} PRIVATE ${asm} ${blob})
endfunction()
